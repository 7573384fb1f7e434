/*
 * Answers what the app asks about its phone or desktop and carries out requests that leave it.
 * Settings left empty are filled in once, at construction, from the system locale and environment.
 * Addresses pass through OpenUrl, which checks, logs and records them before handing them to the
 * opener; OpenMail builds a mailto address and takes the same path. Quit and reload requests are
 * just flags for the frame loop to read.
 */
#include "platform/Device.h"

#include <SDL.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "BuildInfo.h"

namespace platform {

namespace {

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string PreferredLanguage() {
    std::string language = "en";
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        // The list ends with an entry whose language is null, so the first entry can be read even
        // when the list is empty.
        if (locales[0].language) language = LowerAscii(locales[0].language);
        SDL_free(locales);
    }
    return language;
}

std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome) {
    // A variable set to an empty string counts as unset. With XDG_DATA_HOME=/data the result is
    // /data/moonfold; without it and with HOME=/home/u, it is /home/u/.local/share/moonfold.
    if (const char* v = std::getenv(variable); v && *v) return std::filesystem::path(v) / "moonfold";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / fallbackBelowHome / "moonfold";
}

[[maybe_unused]] bool OnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        // With no colon left, find gives npos and substr takes the whole rest as the last folder.
        // For "/usr/bin::/bin" the loop tries /usr/bin, skips the empty entry and then tries /bin.
        const std::filesystem::path dir(std::string(rest.substr(0, colon)));
        if (!dir.empty() && access((dir / program).c_str(), X_OK) == 0) return true;
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return false;
}

// SDL hands the address to the system (xdg-open on Linux, without a shell). On Linux it cannot tell when
// xdg-open is missing, so that is looked for first.
bool SystemOpener(const std::string& url) {
#if defined(__linux__) && !defined(__ANDROID__)
    if (!OnPath("xdg-open")) {
        spdlog::warn("cannot open {}: no xdg-open on PATH", url);
        return false;
    }
#endif
    if (SDL_OpenURL(url.c_str()) != 0) {
        spdlog::warn("cannot open {}: {}", url, SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace

std::optional<Device::Profile> Device::Profile::Named(std::string_view name) {
    if (name == "iphone-x") return Profile{"iphone-x", 1125, 2436, {0, 0, 132, 102}, Platform::IPhone};
    if (name == "android") return Profile{"android", 1080, 2400, {}, Platform::Android};
    if (name == "tablet") return Profile{"tablet", 1536, 2048, {}, Platform::IPhone};
    if (name == "desktop") return Profile{"desktop", 750, 1334, {}, Platform::Desktop};
    return std::nullopt;
}

std::vector<std::string> Device::Profile::Names() {
    return {"desktop", "iphone-x", "android", "tablet"};
}

// The cache default reads dataFolder_, so that member must stay declared before cacheFolder_:
// members are initialised in the order of their declaration.
Device::Device(Settings settings)
    : profile_(std::move(settings.profile)),
      language_(settings.language.empty() ? PreferredLanguage() : LowerAscii(settings.language)),
      dataFolder_(settings.dataFolder.empty() ? XdgFolder("XDG_DATA_HOME", ".local/share")
                                              : settings.dataFolder),
      // Below the data folder, so that each profile (a second player on one machine) has its own.
      cacheFolder_(settings.cacheFolder.empty() ? dataFolder_ / "cache" : settings.cacheFolder),
      opener_(settings.launchOpener ? Opener(SystemOpener) : Opener()) {}

Device::PixelRect Device::SafeArea() const {
    const Padding& in = profile_.safeInsets;
    // The origin is at the lower left, so y is the bottom inset and the top one only shortens the
    // height. A 1000 pixel wide screen with insets of 40 left and 60 right gives x 40 and width
    // 900.
    return {static_cast<int>(in.left), static_cast<int>(in.bottom),
            profile_.width - static_cast<int>(in.left + in.right),
            profile_.height - static_cast<int>(in.top + in.bottom)};
}

void Device::SetScreenSize(int width, int height) {
    if (profile_.platform != Platform::Desktop) return;
    profile_.width = width;
    profile_.height = height;
}

std::string_view Device::PlatformName() const {
    switch (profile_.platform) {
        case Platform::IPhone:
            return "iPhone";
        case Platform::Android:
            return "Android";
        case Platform::Desktop:
            return "Linux";
    }
    return "Linux";
}

std::string_view Device::Version() const {
    return BuildInfo::Version;
}

const std::filesystem::path& Device::DataFolder() const {
    // A failure to create the folder is not reported here; the caller gets the path all the same
    // and meets the error when it uses the folder.
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder_, ignored);
    return dataFolder_;
}

const std::filesystem::path& Device::CacheFolder() const {
    std::error_code ignored;
    std::filesystem::create_directories(cacheFolder_, ignored);
    return cacheFolder_;
}

bool Device::OpenUrl(std::string_view url) {
    const std::string lower = LowerAscii(url.substr(0, std::min<std::size_t>(url.size(), 8)));
    const bool allowed =
        lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("mailto:");
    const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
        // Without the cast, bytes of UTF-8 text would be negative where char is signed, fall below
        // 0x20 and be refused.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ' ';
    });
    if (!allowed || !clean) {
        spdlog::warn("refused to open '{}': only http, https and mailto addresses without spaces are opened",
                     url);
        return false;
    }
    std::string address(url);
    spdlog::info("open url: {}", address);
    // Recorded before the opener runs, so an address that then fails to open is still listed.
    openedUrls_.push_back(address);
    return !opener_ || opener_(address);
}

bool Device::OpenMail(std::string_view address, std::string_view subject, std::string_view body) {
    std::string url = "mailto:" + PercentEncode(address);
    // Encoding keeps the text from being read as part of the address: a subject "A&B" becomes
    // "A%26B" and can't start a new field. Spaces become %20, which OpenUrl needs, since it
    // refuses plain ones.
    url += "?subject=" + PercentEncode(subject);
    url += "&body=" + PercentEncode(body);
    return OpenUrl(url);
}

void Device::PlaySystemSound(int id) {
    spdlog::debug("system sound {}", id);
    systemSounds_.push_back(id);
}

bool Device::TakeReloadRequest() {
    const bool requested = reloadRequested_;
    // Reading clears the flag, so several requests made before one call lead to a single rebuild.
    reloadRequested_ = false;
    return requested;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // '@' is kept besides the unreserved characters, so a mail address stays readable in a
        // mailto address.
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '@') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first, then the low four: byte 0x0A becomes "%0A", and the
            // two UTF-8 bytes C3 A9 become "%C3%A9".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

}  // namespace platform
