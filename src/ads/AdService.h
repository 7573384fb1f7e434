#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Node;
}

// The advertising service as the advertising placement (AdManager) sees it: a few plain interfaces, so that
// the house advertisements drawn by the engine, a phone's vendor SDK or nothing at all can stand behind
// them (docs/advertising.md). Sizes and positions are screen pixels, with the origin at the top left.

enum class AdFormat { CustomLayout, Interstitial, VideoReward };

// What the service is initialised with.
struct AdConfig {
    std::string appId;              // the advertising application id
    std::vector<AdFormat> formats;  // the formats the app will ask for
    bool isTest = false;            // test advertisements only (every build but Production)
};

// Error codes a service reports through IAdListener::OnError (a vendor adapter maps its own onto these
// or passes them through above 100).
namespace AdError {
inline constexpr int NotInitialized = 1;  // asked before Initialize
inline constexpr int UnknownSlot = 2;     // no such slot id (an empty id included)
inline constexpr int WrongFormat = 3;     // the slot serves another format
}  // namespace AdError

// The callback receiver of one advertisement. A service calls it on the frame thread.
class IAdListener {
  public:
    virtual ~IAdListener() = default;
    virtual void OnLoaded() = 0;
    virtual void OnError(int code) = 0;
    virtual void OnClicked() = 0;
    virtual void OnClosed() = 0;
    virtual void OnStarted() = 0;
    virtual void OnPaused() = 0;
    virtual void OnResumed() = 0;
    virtual void OnViewedThrough() = 0;
    virtual void OnReplayed() = 0;
    virtual void OnImageImpression() = 0;
};

// One advertisement object of the service.
class IAd {
  public:
    virtual ~IAd() = default;
    // The advertisement owns its listener; set it before Load.
    virtual void SetListener(std::unique_ptr<IAdListener> listener) = 0;
    // Asks for a creative. It may be ready before Load returns (IsLoaded is then true at once) or arrive
    // later, which the listener hears of.
    virtual void Load() = 0;
    virtual bool IsLoaded() const = 0;
};

// A custom-layout advertisement (banner or rectangle) of a slot, at a requested width.
class ILayoutAd : public IAd {
  public:
    virtual int Width() const = 0;   // pixels; known once loaded
    virtual int Height() const = 0;  // pixels; known once loaded
    // Puts the loaded advertisement on the screen with its top left corner at (x, y).
    virtual void AddToScreen(int x, int y) = 0;
    // Takes it off the screen again (nothing if it was never added).
    virtual void Remove() = 0;
};

// A full-screen interstitial of a slot.
class IInterstitialAd : public IAd {
  public:
    // Shows the loaded interstitial over everything until the player closes it.
    virtual void Show() = 0;
    // Takes it away for good, shown or not.
    virtual void Dispose() = 0;
};

class IAdService {
  public:
    virtual ~IAdService() = default;
    // Once, before anything else; `host` is the scene object the service may draw under.
    virtual void Initialize(const AdConfig& config, platform::Node& host) = 0;
    virtual std::unique_ptr<ILayoutAd> CreateLayoutAd(const std::string& slotId, int width) = 0;
    virtual std::unique_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& slotId) = 0;
};
