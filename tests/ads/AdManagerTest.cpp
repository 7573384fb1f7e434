// The advertising placement's rules, over a service that writes down what it is asked, and the null
// service of a build without advertising.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdTestSupport.h"
#include "ads/AdManager.h"
#include "ads/NullAdService.h"
#include "shell/AdEvent.h"

namespace {

using Position = AdManager::Position;
using Journal = RecordingAdService::Journal;

// One app with the recording service on a simulated device.
struct Recorded {
    explicit Recorded(const std::string& device = "desktop",
                      Const::Environment environment = Const::Environment::Develop)
        : journal(std::make_shared<Journal>()),
          app(AdsOnly(environment, [j = journal] { return std::make_unique<RecordingAdService>(j); }),
              {.device = device, .audio = false}) {}

    AdManager& Ads() { return *AdManager::Instance(); }
    std::vector<std::string>& Calls() { return journal->calls; }

    // Declared before app: members are initialised in this order and the app's factory copies the
    // journal. Destruction runs the other way, so the journal is still there while the app shuts
    // down.
    std::shared_ptr<Journal> journal;
    platform::Harness app;
};

// The share depends on height divided by width. From 1.5 up, banners take 0.8 of the width and the
// centre 0.7: 750 gives 600 and 525. Below 1.5 they take 0.4 and 0.5: 1536 gives 614.4, cut to
// 614, and 768. An iPhone above 2 counts as notched and takes 0.8 in the centre too: 2436 / 1125
// is about 2.17, so 1125 gives 900 everywhere. The Android phone is above 2 as well (2.22) but
// keeps 0.7 in the centre.
TEST(AdManagerTest, TheRequestedWidthIsAShareOfTheScreenWidthByItsProportions) {
    struct Case {
        const char* screen;
        DeviceKind device;
        int top, centre, bottom;
    } cases[] = {
        {"desktop 750 x 1334", {750, 1334, false}, 600, 525, 600},
        {"notched iPhone 1125 x 2436", {1125, 2436, true}, 900, 900, 900},
        // 0.7 x 1080 is 755.99998 in double precision and 756 in single precision.
        {"Android 1080 x 2400", {1080, 2400, false}, 864, 756, 864},
        {"tablet 1536 x 2048", {1536, 2048, true}, 614, 768, 614},
        {"exactly 1.5", {1000, 1500, false}, 800, 700, 800},
        {"just under 1.5", {1000, 1499, false}, 400, 500, 400},
        {"an iPhone of exactly 2 is not notched", {1000, 2000, true}, 800, 700, 800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdManager::RequestedWidth(Position::Top, c.device), c.top) << c.screen;
        EXPECT_EQ(AdManager::RequestedWidth(Position::Center, c.device), c.centre) << c.screen;
        EXPECT_EQ(AdManager::RequestedWidth(Position::Bottom, c.device), c.bottom) << c.screen;
    }
}

// Horizontally, half the advertisement's width is taken from half the screen's, each half rounded
// down: 1125 / 2 - 900 / 2 is 562 - 450 = 112. The centre does the same with the heights, 1200 -
// 315 = 885. The bottom takes the whole height off the screen's, 1334 - 60 = 1274. The top starts
// at safeMinY, 30 on the desktop, but on the notched phone at 124, which is 22 beyond its 102.
TEST(AdManagerTest, APlacedAdvertisementIsCentredAndSitsAtItsEdge) {
    struct Case {
        const char* name;
        Position position;
        DeviceKind device;
        int safeMinY, width, height;
        // The upper-left corner, with y counted downwards from the top of the screen.
        AdManager::Point at;
    } cases[] = {
        {"bottom", Position::Bottom, {750, 1334, false}, 0, 600, 60, {75, 1274}},
        // Each half is divided on its own: 540 - 378, not (1080 - 757) / 2.
        {"centre, halves rounded apart", Position::Center, {1080, 2400, false}, 0, 757, 631, {162, 885}},
        {"top", Position::Top, {750, 1334, false}, 30, 600, 60, {75, 30}},
        {"top of a notched phone", Position::Top, {1125, 2436, true}, 102, 900, 90, {112, 124}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdManager::PlacedAt(c.position, c.device, c.safeMinY, c.width, c.height), c.at) << c.name;
    }
}

// An existing layout makes a second request do nothing, so two events leave one create, load and
// add. RemoveAll clears the pointer, after which the next request goes through the whole sequence
// again.
TEST(AdManagerTest, TheBottomBannerIsShownOnceUntilEverythingIsRemoved) {
    Recorded r;
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::ShowBottomBanner.Invoke();
    const std::string slot = AdManager::SlotID_Banner_Bottom();
    EXPECT_EQ(r.Calls(), (std::vector<std::string>{"create " + slot + " 600", "load " + slot,
                                                   "add " + slot + " at 75,1274"}));
    r.Calls().clear();
    AdEvent::RemoveAll.Invoke();
    EXPECT_EQ(r.Ads().BottomBannerAdLayout, nullptr);
    AdEvent::ShowBottomBanner.Invoke();
    EXPECT_EQ(r.Calls(), (std::vector<std::string>{"remove " + slot, "create " + slot + " 600",
                                                   "load " + slot, "add " + slot + " at 75,1274"}));
}

// A position counts as taken from the moment its layout exists, loaded or not. A load that ends
// late does not place the layout, and a repeated request is ignored, so the position stays empty
// on screen until a remove frees it.
TEST(AdManagerTest, AnAdvertisementNotLoadedAtOnceIsNeverPlacedButHoldsItsPosition) {
    Recorded r;
    r.journal->loadAtOnce = false;
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::ShowRectangle.Invoke();
    ASSERT_NE(r.Ads().BottomBannerAdLayout, nullptr);
    ASSERT_NE(r.Ads().CenterAdLayout, nullptr);
    // The loads finish later: still nothing is placed, and asking again does nothing.
    for (auto& finish : r.journal->pendingLoads) finish();
    r.app.Advance(1);
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::ShowRectangle.Invoke();
    // rfind with position 0 can match only at the start, so this asks whether the call begins with
    // "add ".
    for (const std::string& call : r.Calls()) EXPECT_EQ(call.rfind("add ", 0), std::string::npos) << call;
    EXPECT_EQ(r.Calls().size(), 4u) << "one creation and one load each";
    EXPECT_TRUE(r.Ads().BottomBannerAdLayout->IsLoaded());
    // Removed, the position is free again.
    AdEvent::RemoveBottomBanner.Invoke();
    EXPECT_EQ(r.Ads().BottomBannerAdLayout, nullptr);
    r.journal->loadAtOnce = true;
    AdEvent::ShowBottomBanner.Invoke();
    EXPECT_EQ(r.Calls().back().rfind("add " + AdManager::SlotID_Banner_Bottom(), 0), 0u);
}

TEST(AdManagerTest, RemoveAllTakesTopBottomAndCentreInThatOrderAndLeavesTheInterstitial) {
    Recorded r("android");
    AdEvent::ShowTopBanner.Invoke();
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::ShowRectangle.Invoke();
    AdEvent::ShowInterstitial.Invoke();
    r.Calls().clear();
    AdEvent::RemoveAll.Invoke();
    EXPECT_EQ(r.Calls(), (std::vector<std::string>{"remove " + AdManager::SlotID_Banner_Top(),
                                                   "remove " + AdManager::SlotID_Banner_Bottom(),
                                                   "remove " + AdManager::SlotID_Rectangle()}));
    EXPECT_EQ(r.Ads().TopBannerAdLayout, nullptr);
    EXPECT_EQ(r.Ads().BottomBannerAdLayout, nullptr);
    EXPECT_EQ(r.Ads().CenterAdLayout, nullptr);
    // The interstitial has its own pointer and lifetime, so RemoveAll neither names its slot nor
    // clears it.
    ASSERT_NE(r.Ads().InterstitialAdLayout, nullptr);
    EXPECT_EQ(r.Ads().VideoReward, nullptr) << "never created";
}

// Every event is fired after all three layouts and an interstitial are already up. Showing a
// layout again therefore makes no call, while a second interstitial disposes of the first and goes
// through create, load and show. A single remove event touches only its own slot.
TEST(AdManagerTest, EachEventReachesItsOperation) {
    const std::string top = "", bottom = AdManager::SlotID_Banner_Bottom(),
                      centre = AdManager::SlotID_Rectangle();
    struct Case {
        // Only the event's address is kept: the table is built before any app runs, and each event
        // is invoked inside its own case's app.
        const base::AppField<platform::Event<>>* event;
        const char* name;
        std::vector<std::string> calls;  // after every layout and an interstitial were shown
    } cases[] = {
        {&AdEvent::ShowTopBanner, "ShowTopBanner", {}},
        {&AdEvent::ShowBottomBanner, "ShowBottomBanner", {}},
        {&AdEvent::ShowRectangle, "ShowRectangle", {}},
        {&AdEvent::ShowInterstitial,
         "ShowInterstitial",
         {"dispose " + AdManager::SlotID_Interstitial(),
          "create interstitial " + AdManager::SlotID_Interstitial(),
          "load " + AdManager::SlotID_Interstitial(), "show " + AdManager::SlotID_Interstitial()}},
        {&AdEvent::RemoveTopBanner, "RemoveTopBanner", {"remove " + top}},
        {&AdEvent::RemoveBottomBanner, "RemoveBottomBanner", {"remove " + bottom}},
        {&AdEvent::RemoveRectangle, "RemoveRectangle", {"remove " + centre}},
        {&AdEvent::RemoveAll, "RemoveAll", {"remove " + top, "remove " + bottom, "remove " + centre}},
    };
    for (const Case& c : cases) {
        Recorded r;
        AdEvent::ShowTopBanner.Invoke();
        AdEvent::ShowBottomBanner.Invoke();
        AdEvent::ShowRectangle.Invoke();
        AdEvent::ShowInterstitial.Invoke();
        r.Calls().clear();
        c.event->Invoke();
        EXPECT_EQ(r.Calls(), c.calls) << c.name;
    }
}

// All three positions ask for 0.8 of 1125, which is 900, as the phone is notched. The service
// answers with a height of 90, so x is 562 - 450 = 112 and y is 1218 - 45 = 1173 in the centre and
// 2436 - 90 = 2346 at the bottom. The safe area moves only the top one, to 124.
TEST(AdManagerTest, EveryLayoutIsAskedForAtItsSlotAndItsPositionsWidth) {
    Recorded r("iphone-x");
    AdEvent::ShowTopBanner.Invoke();
    AdEvent::ShowRectangle.Invoke();
    AdEvent::ShowBottomBanner.Invoke();
    // 1125 x 2436 on the iPhone platform: a notched phone, its safe area starting 102 pixels up.
    EXPECT_EQ(
        r.Calls(),
        (std::vector<std::string>{
            "create  900", "load ", "add  at 112,124",  // the top banner has no slot on either platform
            "create " SETTING_SLOT_RECTANGLE_IPHONE " 900", "load " SETTING_SLOT_RECTANGLE_IPHONE,
            "add " SETTING_SLOT_RECTANGLE_IPHONE " at 112,1173",
            "create " SETTING_SLOT_BANNER_BOTTOM_IPHONE " 900", "load " SETTING_SLOT_BANNER_BOTTOM_IPHONE,
            "add " SETTING_SLOT_BANNER_BOTTOM_IPHONE " at 112,2346"}));
}

// Of the three environments tried, Production alone turns test mode off. The slots follow the same
// platform choice as the app id, which is why each case also checks the first call of an
// interstitial request.
TEST(AdManagerTest, TheConfigurationCarriesThePlatformsIdAndTestModeOutsideProduction) {
    struct Case {
        const char* device;
        Const::Environment environment;
        std::string appId;
        bool isTest;
        std::string interstitialSlot;
    } cases[] = {
        {"iphone-x", Const::Environment::Develop, SETTING_APP_ID_IPHONE, true,
         SETTING_SLOT_INTERSTITIAL_IPHONE},
        {"android", Const::Environment::Staging, SETTING_APP_ID_ANDROID, true,
         SETTING_SLOT_INTERSTITIAL_ANDROID},
        {"tablet", Const::Environment::Production, SETTING_APP_ID_IPHONE, false,
         SETTING_SLOT_INTERSTITIAL_IPHONE},
        // Any platform but the iPhone takes the Android values.
        {"desktop", Const::Environment::Production, SETTING_APP_ID_ANDROID, false,
         SETTING_SLOT_INTERSTITIAL_ANDROID},
    };
    for (const Case& c : cases) {
        Recorded r(c.device, c.environment);
        // The service is initialised as the app starts, before any advertisement is asked for.
        ASSERT_TRUE(r.journal->initialized) << c.device;
        EXPECT_EQ(r.journal->config.appId, c.appId) << c.device;
        EXPECT_EQ(r.journal->config.isTest, c.isTest) << c.device;
        EXPECT_EQ(r.journal->config.formats,
                  (std::vector<AdFormat>{AdFormat::CustomLayout, AdFormat::VideoReward}))
            << c.device;
        AdEvent::ShowInterstitial.Invoke();
        EXPECT_EQ(r.Calls().front(), "create interstitial " + c.interstitialSlot) << c.device;
    }
}

// The old interstitial is disposed of before the new one is created, so the manager holds one at a
// time. Unlike a banner, it does not block a repeated request by being there already.
TEST(AdManagerTest, ANewInterstitialReplacesTheEarlierOneWhichIsDisposedOf) {
    Recorded r;
    AdEvent::ShowInterstitial.Invoke();
    AdEvent::ShowInterstitial.Invoke();
    ASSERT_NE(r.Ads().InterstitialAdLayout, nullptr);
    const std::string slot = AdManager::SlotID_Interstitial();
    EXPECT_EQ(r.Calls(), (std::vector<std::string>{
                             "create interstitial " + slot, "load " + slot, "show " + slot, "dispose " + slot,
                             "create interstitial " + slot, "load " + slot, "show " + slot}));
}

// The journal keeps listeners in order of creation, so index 0 is the banner's and 1 the
// interstitial's. Their callbacks are called by hand here; each must yield one line with its own
// advertisement's name and slot, and even OnClosed leaves the manager's pointers set.
TEST(AdManagerTest, EachAdvertisementGetsItsOwnListenerThatLogsEveryCallbackAndChangesNothing) {
    Recorded r;
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::ShowInterstitial.Invoke();
    ASSERT_EQ(r.journal->listeners.size(), 2u);
    EXPECT_NE(r.journal->listeners[0], r.journal->listeners[1]);
    const std::vector<std::string> callsBefore = r.Calls();
    // Starts after the two requests, so lines logged by those are not among the ones compared.
    LogCapture log;
    IAdListener& banner = *r.journal->listeners[0];
    banner.OnLoaded();
    banner.OnError(7);
    banner.OnClicked();
    banner.OnClosed();
    banner.OnStarted();
    banner.OnPaused();
    banner.OnResumed();
    banner.OnViewedThrough();
    banner.OnReplayed();
    banner.OnImageImpression();
    r.journal->listeners[1]->OnClosed();
    const std::string name = "Advertisement bottom banner " + AdManager::SlotID_Banner_Bottom() + ": ";
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{
                  name + "loaded", name + "error 7", name + "clicked", name + "closed", name + "started",
                  name + "paused", name + "resumed", name + "viewed through", name + "replayed",
                  name + "image impression",
                  "Advertisement interstitial " + AdManager::SlotID_Interstitial() + ": closed"}));
    EXPECT_EQ(r.Calls(), callsBefore);
    EXPECT_NE(r.Ads().BottomBannerAdLayout, nullptr);
    EXPECT_NE(r.Ads().InterstitialAdLayout, nullptr);
}

TEST(AdManagerTest, TheManagerStopsListeningWhenItGoes) {
    // Held outside the inner scope so the calls can still be read after the app has gone, which
    // includes its shutdown.
    auto journal = std::make_shared<Journal>();
    {
        platform::Harness app(AdsOnly(Const::Environment::Develop,
                                      [journal] { return std::make_unique<RecordingAdService>(journal); }),
                              {.audio = false});
        AdManager::Instance()->Destroy();
        // Gives the destruction a frame to finish before the event is raised.
        app.Frames(1);
        AdEvent::ShowBottomBanner.Invoke();
        EXPECT_TRUE(AdEvent::ShowBottomBanner.Empty());
    }
    EXPECT_TRUE(journal->calls.empty());
}

// A build without advertising: the placement keeps its rules, but nothing ever loads or is drawn.
TEST(AdManagerTest, TheNullServiceMakesAdvertisementsThatNeverLoadOrDraw) {
    // Created before the app so that lines from its start are caught as well.
    LogCapture log;
    platform::Harness app(
        AdsOnly(Const::Environment::Develop, [] { return std::make_unique<NullAdService>(); }),
        {.audio = false});
    AdManager& ads = *AdManager::Instance();
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::ShowRectangle.Invoke();
    AdEvent::ShowInterstitial.Invoke();
    app.Advance(10);
    AdEvent::ShowBottomBanner.Invoke();
    ASSERT_NE(ads.BottomBannerAdLayout, nullptr);
    ASSERT_NE(ads.CenterAdLayout, nullptr);
    ASSERT_NE(ads.InterstitialAdLayout, nullptr);
    EXPECT_FALSE(ads.BottomBannerAdLayout->IsLoaded());
    EXPECT_FALSE(ads.InterstitialAdLayout->IsLoaded());
    EXPECT_EQ(app.Find("Ads").ChildCount(), 0u) << "nothing is drawn";
    EXPECT_TRUE(log.Containing("Advertisement ").empty()) << "no callback ever runs";
    AdEvent::RemoveAll.Invoke();
    EXPECT_EQ(ads.BottomBannerAdLayout, nullptr);
}

TEST(AdManagerTest, AManagerGivenNoServiceUsesTheNullOne) {
    // The factory returns null; the request must still make an interstitial, one that stays
    // unloaded.
    platform::Harness app(AdsOnly(Const::Environment::Develop, [] { return nullptr; }), {.audio = false});
    AdEvent::ShowInterstitial.Invoke();
    app.Advance(5);
    ASSERT_NE(AdManager::Instance()->InterstitialAdLayout, nullptr);
    EXPECT_FALSE(AdManager::Instance()->InterstitialAdLayout->IsLoaded());
    EXPECT_EQ(app.Find("Ads").ChildCount(), 0u);
}

// One test covers both kinds of build: with MOONFOLD_ADS off the service must be the null one and
// the banner must stay away, with it on the reverse.
TEST(AdManagerTest, TheBuildsServiceFollowsTheAdvertisingSetting) {
    platform::Harness app(AdsOnly(Const::Environment::Develop, [] { return AdScene::MakeBuildService(); }),
                          {.audio = false});
    const bool isNull = dynamic_cast<NullAdService*>(AdManager::Instance()->service.get()) != nullptr;
    EXPECT_EQ(isNull, !MOONFOLD_ADS);
    // Once its slot has filled, a banner is drawn only where advertising is on.
    app.Advance(5);
    AdEvent::ShowBottomBanner.Invoke();
    EXPECT_EQ(app.IsShown("Ads/Banner"), static_cast<bool>(MOONFOLD_ADS));
}

}  // namespace
