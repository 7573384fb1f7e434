/*
 * Turns requests raised through AdEvent into objects of the advertising service, sized and placed
 * in pixels. OnCreateInstance subscribes to the events and initialises the service; after that a
 * show request runs through ShowLayout or ShowInterstitial, which create an object, load it and
 * display it if it is ready at once. The advertisement pointers are the shared state: a filled
 * layout pointer turns away further requests for its place until a Remove method empties it.
 * OnDestroy ends the subscriptions.
 */
#include "ads/AdManager.h"

#include <spdlog/spdlog.h>

#include "ads/NullAdService.h"
#include "platform/Services.h"
#include "shell/AdEvent.h"
#include "shell/AppManager.h"

// ---- identifiers ------------------------------------------------------------------------------------------

bool AdManager::IsIos() {
    // With no current services the answer is false, so the identifiers fall back to the Android
    // values.
    platform::Services* services = platform::Services::Current();
    return services && services->GetDevice().GetPlatform() == platform::Device::Platform::IPhone;
}

std::string AdManager::AppId() {
    return IsIos() ? MOONFOLD_AD_APP_ID_IPHONE : MOONFOLD_AD_APP_ID_ANDROID;
}
std::string AdManager::SlotID_Rectangle() {
    return IsIos() ? MOONFOLD_AD_SLOT_RECTANGLE_IPHONE : MOONFOLD_AD_SLOT_RECTANGLE_ANDROID;
}
std::string AdManager::SlotID_Banner_Top() {
    return IsIos() ? MOONFOLD_AD_SLOT_BANNER_TOP_IPHONE : MOONFOLD_AD_SLOT_BANNER_TOP_ANDROID;
}
std::string AdManager::SlotID_Banner_Bottom() {
    return IsIos() ? MOONFOLD_AD_SLOT_BANNER_BOTTOM_IPHONE : MOONFOLD_AD_SLOT_BANNER_BOTTOM_ANDROID;
}
std::string AdManager::SlotID_Interstitial() {
    return IsIos() ? MOONFOLD_AD_SLOT_INTERSTITIAL_IPHONE : MOONFOLD_AD_SLOT_INTERSTITIAL_ANDROID;
}
std::string AdManager::SlotID_VideoReward() {
    return IsIos() ? MOONFOLD_AD_SLOT_VIDEO_REWARD_IPHONE : MOONFOLD_AD_SLOT_VIDEO_REWARD_ANDROID;
}

// The platform comes in as an argument, so either platform's configuration can be built whatever
// device is running.
AdConfig AdManager::Configuration(Const::Environment environment, bool isIos) {
    AdConfig config;
    config.appId = isIos ? MOONFOLD_AD_APP_ID_IPHONE : MOONFOLD_AD_APP_ID_ANDROID;
    config.formats = {AdFormat::CustomLayout, AdFormat::VideoReward};
    config.isTest = environment != Const::Environment::Production;
    return config;
}

// ---- start-up ---------------------------------------------------------------------------------------------

void AdManager::OnCreateInstance() {
    // 1.
    const AdConfig config = Configuration(AppManager::Environment(), IsIos());
    // 2.
    auto subscribe = [this](const base::AppField<platform::Event<>>& event, void (AdManager::*show)()) {
        // The handler captures this, so it must not outlive the component; the event's address and
        // the id from Add are kept so that OnDestroy can remove exactly this handler.
        subscriptions_.emplace_back(&event, event.Add([this, show] { (this->*show)(); }));
    };
    subscribe(AdEvent::ShowTopBanner, &AdManager::ShowTopBanner);
    subscribe(AdEvent::ShowBottomBanner, &AdManager::ShowBottomBanner);
    subscribe(AdEvent::ShowInterstitial, &AdManager::ShowInterstitial);
    subscribe(AdEvent::ShowRectangle, &AdManager::ShowCenterBanner);
    subscribe(AdEvent::RemoveTopBanner, &AdManager::RemoveTopBannerAd);
    subscribe(AdEvent::RemoveBottomBanner, &AdManager::RemoveBottomBannerAd);
    subscribe(AdEvent::RemoveRectangle, &AdManager::RemoveCenterAd);
    subscribe(AdEvent::RemoveAll, &AdManager::RemoveAll);
    // 3.
    if (!service) service = std::make_unique<NullAdService>();
    // The service is never null here, and it must be initialised before a show request asks it for
    // an advertisement.
    service->Initialize(config, GetNode());
}

void AdManager::OnDestroy() {
    for (const auto& [event, id] : subscriptions_) event->Remove(id);
    subscriptions_.clear();
}

// ---- geometry ---------------------------------------------------------------------------------------------

int AdManager::RequestedWidth(Position position, const DeviceKind& screen) {
    // For a Top request on a screen 1080 wide with a ratio of 1.5 or more, the share is 0.8 and
    // the result 864; below that ratio it is 0.4 and 432.
    const float width = static_cast<float>(screen.width);
    const bool tall = screen.Ratio() >= 1.5f;
    float share = 0;
    switch (position) {
        case Position::Top:
        case Position::Bottom:
            share = tall ? 0.8f : 0.4f;
            break;
        case Position::Center:
            // The ratio is tested first, so the iPhone X share applies only to tall screens. At a
            // width of 1125 that gives 900, and another tall screen gets 787 (787.5 truncated).
            share = !tall ? 0.5f : screen.IsIPhoneX() ? 0.8f : 0.7f;
            break;
    }
    return static_cast<int>(width * share);
}

AdManager::Point AdManager::PlacedAt(Position position, const DeviceKind& screen, int safeAreaMinY,
                                     int adWidth, int adHeight) {
    Point at;
    // Each half is an integer division: width 1080 and an advertisement of 864 give 540 - 432 =
    // 108.
    at.x = screen.width / 2 - adWidth / 2;
    switch (position) {
        case Position::Top:
            // On an iPhone X the banner drops a further quarter of its own height: a safe area
            // starting at 132 and a height of 200 give 182.
            at.y = safeAreaMinY + (screen.IsIPhoneX() ? adHeight / 4 : 0);
            break;
        case Position::Center:
            at.y = screen.height / 2 - adHeight / 2;
            break;
        case Position::Bottom:
            at.y = screen.height - adHeight;
            break;
    }
    return at;
}

// ---- showing and removing ---------------------------------------------------------------------------------

void AdManager::ShowTopBanner() {
    ShowLayout(TopBannerAdLayout, Position::Top, SlotID_Banner_Top(), "top banner");
}
void AdManager::ShowBottomBanner() {
    ShowLayout(BottomBannerAdLayout, Position::Bottom, SlotID_Banner_Bottom(), "bottom banner");
}
void AdManager::ShowCenterBanner() {
    ShowLayout(CenterAdLayout, Position::Center, SlotID_Rectangle(), "rectangle");
}

// Fills the given pointer with a new advertisement. A second request while it is filled does
// nothing, even if the first one was never placed; when the service returns null the pointer stays
// empty, so a later request tries again.
void AdManager::ShowLayout(std::unique_ptr<ILayoutAd>& property, Position position, const std::string& slotId,
                           const char* what) {
    // 1.
    if (property || !service) return;
    // 2-3.
    const DeviceKind screen = AppManager::Device();
    std::unique_ptr<ILayoutAd> ad = service->CreateLayoutAd(slotId, RequestedWidth(position, screen));
    if (!ad) return;  // a service that could make none
    // The listener goes in before Load, because the creative may be ready before Load returns.
    ad->SetListener(std::make_unique<Listener>(std::string(what) + " " + slotId));
    ad->Load();
    // 4. Only an advertisement that is ready at once is placed: one that arrives later is never shown.
    if (ad->IsLoaded()) {
        platform::Services* services = platform::Services::Current();
        const int safeMinY = services ? services->GetDevice().SafeArea().y : 0;
        // Placement uses the size the loaded advertisement reports, which need not equal the
        // requested width.
        const Point at = PlacedAt(position, screen, safeMinY, ad->Width(), ad->Height());
        ad->AddToScreen(at.x, at.y);
    }
    // 5.
    property = std::move(ad);
}

void AdManager::ShowInterstitial() {
    if (!service) return;
    // An earlier interstitial is disposed of rather than dropped, so that it cannot stay on the screen
    // with nobody holding it.
    RemoveInterstitialAd();
    std::unique_ptr<IInterstitialAd> ad = service->CreateInterstitialAd(SlotID_Interstitial());
    if (!ad) return;
    ad->SetListener(std::make_unique<Listener>("interstitial " + SlotID_Interstitial()));
    ad->Load();
    // One that is not ready at once is not shown later, but it is still held until the next
    // request disposes of it.
    if (ad->IsLoaded()) ad->Show();
    InterstitialAdLayout = std::move(ad);
}

// Takes the advertisement off the screen before destroying it, and leaves the pointer empty so
// that ShowLayout accepts the next request. An empty pointer is left alone, so repeated removal is
// harmless.
void AdManager::RemoveLayout(std::unique_ptr<ILayoutAd>& property) {
    if (!property) return;
    property->Remove();
    property.reset();
}

void AdManager::RemoveTopBannerAd() {
    RemoveLayout(TopBannerAdLayout);
}
void AdManager::RemoveBottomBannerAd() {
    RemoveLayout(BottomBannerAdLayout);
}
void AdManager::RemoveCenterAd() {
    RemoveLayout(CenterAdLayout);
}

void AdManager::RemoveInterstitialAd() {
    if (!InterstitialAdLayout) return;
    InterstitialAdLayout->Dispose();
    InterstitialAdLayout.reset();
}

void AdManager::RemoveAll() {
    RemoveTopBannerAd();
    RemoveBottomBannerAd();
    RemoveCenterAd();
}

// ---- Listener ---------------------------------------------------------------------------------------------

void Listener::Note(const char* event) const {
    spdlog::info("Advertisement {}: {}", what_, event);
}

// A late load is only logged here; nothing calls back into AdManager to place the advertisement.
void Listener::OnLoaded() {
    Note("loaded");
}
void Listener::OnError(int code) {
    // Errors bypass Note because they carry a code and are logged as warnings, not at info level.
    spdlog::warn("Advertisement {}: error {}", what_, code);
}
void Listener::OnClicked() {
    Note("clicked");
}
void Listener::OnClosed() {
    Note("closed");
}
void Listener::OnStarted() {
    Note("started");
}
void Listener::OnPaused() {
    Note("paused");
}
void Listener::OnResumed() {
    Note("resumed");
}
void Listener::OnViewedThrough() {
    Note("viewed through");
}
void Listener::OnReplayed() {
    Note("replayed");
}
void Listener::OnImageImpression() {
    Note("image impression");
}
