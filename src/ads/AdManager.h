#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ads/AdService.h"
#include "base/Event.h"
#include "records/data/SaveKeys.h"
#include "shell/DeviceKind.h"
#include "shell/SingletonComponent.h"

// Places the advertisements that screens ask for through AdEvent: it creates the advertising service's
// objects, sizes and positions them on the screen in pixels, and removes them again. No other part of the
// app talks to the advertising service.
class AdManager : public SingletonComponent<AdManager> {
  public:
    // The live advertisement objects; empty at start. A requested layout stays in its property whether or
    // not it could be placed, until it is removed.
    std::unique_ptr<ILayoutAd> TopBannerAdLayout;
    std::unique_ptr<ILayoutAd> BottomBannerAdLayout;
    std::unique_ptr<ILayoutAd> CenterAdLayout;  // the rectangle
    std::unique_ptr<IInterstitialAd> InterstitialAdLayout;
    std::unique_ptr<IAd> VideoReward;  // no screen asks for one: never created

    // The advertising service, set by the scene before the component is created; none means the null
    // service (nothing is shown).
    std::unique_ptr<IAdService> service;

    // The identifiers of the running platform (the iPhone values on the iPhone platform, else the Android
    // ones): build settings, see src/ads/CMakeLists.txt.
    static bool IsIos();
    static std::string AppId();
    static std::string SlotID_Rectangle();
    static std::string SlotID_Banner_Top();
    static std::string SlotID_Banner_Bottom();
    static std::string SlotID_Interstitial();
    static std::string SlotID_VideoReward();

    // What the service is initialised with: the platform's application id, the custom-layout and
    // video-reward formats, and test advertisements in every environment but Production.
    static AdConfig Configuration(Const::Environment environment, bool isIos);

    void ShowTopBanner();
    void ShowBottomBanner();
    void ShowCenterBanner();
    void ShowInterstitial();
    void RemoveTopBannerAd();
    void RemoveBottomBannerAd();
    void RemoveCenterAd();
    void RemoveInterstitialAd();
    // The top, bottom and centre layouts, in that order; the interstitial stays.
    void RemoveAll();

    // The geometry of a custom layout, in screen pixels.
    enum class Position { Top, Center, Bottom };
    // The width to ask for: a share of the screen width by the screen's proportions (float product,
    // truncated).
    static int RequestedWidth(Position position, const DeviceKind& screen);
    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };
    // Where a loaded advertisement of that size goes; `safeAreaMinY` is the smallest y of the screen's
    // safe area.
    static Point PlacedAt(Position position, const DeviceKind& screen, int safeAreaMinY, int adWidth,
                          int adHeight);

  protected:
    void OnCreateInstance() override;
    void OnDestroy() override;

  private:
    void ShowLayout(std::unique_ptr<ILayoutAd>& property, Position position, const std::string& slotId,
                    const char* what);
    static void RemoveLayout(std::unique_ptr<ILayoutAd>& property);

    std::vector<std::pair<const base::AppField<platform::Event<>>*, platform::Event<>::Id>> subscriptions_;
};

// The callback receiver each advertisement gets: it writes one log line per callback and changes nothing.
class Listener : public IAdListener {
  public:
    // `what` names the advertisement in the log ("bottom banner 20102").
    explicit Listener(std::string what) : what_(std::move(what)) {}

    void OnLoaded() override;
    void OnError(int code) override;
    void OnClicked() override;
    void OnClosed() override;
    void OnStarted() override;
    void OnPaused() override;
    void OnResumed() override;
    void OnViewedThrough() override;
    void OnReplayed() override;
    void OnImageImpression() override;

  private:
    void Note(const char* event) const;
    std::string what_;
};
