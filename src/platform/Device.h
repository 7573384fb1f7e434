#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace platform {

// The phone (or desktop) the app runs on: screen, safe area, platform, language, version, folders, and the
// services that leave the app (opening a web page or a mail, a system sound, quitting, reloading the scene).
class Device {
  public:
    enum class Platform { Desktop, IPhone, Android };

    // A screen to run on or to simulate (`--device NAME`).
    struct Profile {
        std::string name;
        int width = 750;  // pixels
        int height = 1334;
        Padding safeInsets;  // pixels the notch and rounded corners take from each edge
        Platform platform = Platform::Desktop;

        // "iphone-x", "android", "tablet" or "desktop"; nothing for an unknown name.
        static std::optional<Profile> Named(std::string_view name);
        static std::vector<std::string> Names();
    };

    struct Settings {
        Profile profile;
        std::string language;               // "" for the system's preferred language
        std::filesystem::path dataFolder;   // "" for $XDG_DATA_HOME/moonfold
        std::filesystem::path cacheFolder;  // "" for "cache" in the data folder
        bool launchOpener = true;           // false: URLs are only logged and recorded (tests, tools)
    };

    explicit Device(Settings settings);

    int ScreenWidth() const { return profile_.width; }
    int ScreenHeight() const { return profile_.height; }
    // The part of the screen free of notches, in pixels with the origin at the lower left.
    struct PixelRect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    PixelRect SafeArea() const;
    Padding SafeInsets() const { return profile_.safeInsets; }
    const Profile& GetProfile() const { return profile_; }
    // A desktop window was resized (simulated phones keep their size).
    void SetScreenSize(int width, int height);

    Platform GetPlatform() const { return profile_.platform; }
    // "iPhone", "Android" or "Linux".
    std::string_view PlatformName() const;
    // Two-letter language code, lower case ("ja", "en", ...).
    const std::string& SystemLanguage() const { return language_; }
    // The app's version, fixed when the build was configured.
    std::string_view Version() const;

    // Folders, created on first use.
    const std::filesystem::path& DataFolder() const;
    const std::filesystem::path& CacheFolder() const;

    // Opens a web page (http, https) or a mail (mailto) through SDL_OpenURL; anything else is refused.
    // Returns whether the address was accepted and something opened it. Every accepted address is logged
    // and kept in OpenedUrls().
    bool OpenUrl(std::string_view url);
    // What hands an accepted address to the system; answers whether anything took it. Without an opener
    // (launchOpener false) addresses are only recorded and count as opened.
    using Opener = std::function<bool(const std::string& url)>;
    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    // Opens a mail to `address` with subject and body (percent-encoded into a mailto address).
    bool OpenMail(std::string_view address, std::string_view subject, std::string_view body);
    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }

    // A numbered system sound (the haptic tick on the iPhone platform); recorded everywhere, heard nowhere
    // here.
    void PlaySystemSound(int id);
    const std::vector<int>& SystemSoundsPlayed() const { return systemSounds_; }

    // Asks the frame loop to end after this frame.
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    // Asks the frame loop to rebuild the scene after this frame.
    void ReloadScene() { reloadRequested_ = true; }
    bool TakeReloadRequest();

  private:
    Profile profile_;
    std::string language_;
    mutable std::filesystem::path dataFolder_;
    mutable std::filesystem::path cacheFolder_;
    mutable bool foldersMade_ = false;
    Opener opener_;
    std::vector<std::string> openedUrls_;
    std::vector<int> systemSounds_;
    bool quitRequested_ = false;
    bool reloadRequested_ = false;
};

// Percent-encodes UTF-8 for a URL component (RFC 3986 unreserved characters stay).
std::string PercentEncode(std::string_view text);

}  // namespace platform
