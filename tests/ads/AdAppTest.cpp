// The advertisements in the whole app, where the screens ask for them: the title's bottom banner and its
// removal when the title closes, the match screen's RemoveAll and the interstitial of the result's ways out.
#include <gtest/gtest.h>

#include "AppHarness.h"
#include "ads/AdManager.h"
#include "ads/HouseAdService.h"
#include "ingame/stage/OverlayStage.h"
#include "rules/GameLog.h"
#include "shell/AdEvent.h"

namespace {

const HouseAdService::Timing HouseTiming{};
using V = Const::View;

// A layout is placed only if it is loaded at the moment it is asked for. The title opens before
// the slot has filled, so its first banner loads without ever appearing, and only a second opening
// brings one to the screen.
TEST(AdAppTest, TheFirstTitleAsksTooEarlyAndALaterOneShowsTheBanner) {
    AppHarness app;
    AdManager& ads = *AdManager::Instance();
    ASSERT_NE(ads.BottomBannerAdLayout, nullptr) << "the manager listened before the title opened";
    EXPECT_FALSE(ads.BottomBannerAdLayout->IsLoaded());
    app->Advance(HouseTiming.fillSeconds + 0.1f);
    EXPECT_TRUE(ads.BottomBannerAdLayout->IsLoaded());
    EXPECT_FALSE(app->IsShown("Ads/Banner")) << "loaded too late to be placed";
    app->Advance(HouseTiming.fillSeconds);
    // The title is already open, so this closes and reopens it: the unplaced layout is removed and
    // a new one is asked for.
    ViewManager::ChangeView(V::Title);
    ASSERT_TRUE(app->IsShown("Ads/Banner"));
    // Below the title's lowest buttons, not over them.
    app->Frames(1);
    // Canvas y grows upwards, so the banner lies below a button when its max.y is less than the
    // button's min.y.
    const float bannerTop = app->Find("Ads/Banner").CanvasBounds().max.y;
    for (const char* button : {"HistoryButton", "StatsButton", "HelpButton", "ConfigButton"}) {
        EXPECT_LT(bannerTop, app->Find(std::string(AppHarness::Title) + "/" + button).CanvasBounds().min.y)
            << button;
    }
    app->Tap(std::string(AppHarness::Title) + "/HistoryButton");
    EXPECT_EQ(ads.BottomBannerAdLayout, nullptr);
    // The manager's pointer is cleared at once; the node is looked for after a further frame.
    app->Frames(1);
    EXPECT_EQ(app->TryFind("Ads/Banner"), nullptr) << "closing the title removed it";
}

TEST(AdAppTest, OpeningTheMatchScreenRemovesTheLayoutsButNotTheInterstitial) {
    AppHarness app;
    // Time enough for the slots to fill, so both advertisements below can appear when asked for.
    app->Advance(2 * HouseTiming.fillSeconds);
    ViewManager::ChangeView(V::Main);
    AdEvent::ShowRectangle.Invoke();
    AdEvent::ShowInterstitial.Invoke();
    ASSERT_TRUE(app->IsShown("Ads/Rectangle"));
    ViewManager::ChangeView(V::Ingame);
    app->Frames(1);
    EXPECT_EQ(AdManager::Instance()->CenterAdLayout, nullptr);
    EXPECT_EQ(app->TryFind("Ads/Rectangle"), nullptr);
    EXPECT_TRUE(app->IsShown("Ads/Interstitial"));
}

// The result is set up directly on the overlay stage instead of by playing a match. Its title
// button asks for the interstitial and changes the screen, so the title is current while the
// advertisement still covers it.
TEST(AdAppTest, LeavingAResultShowsTheInterstitialOverTheNextScreenUntilThePlayerClosesIt) {
    AppHarness app({.moreScreens = [](platform::Node& frame) { BuildOverlayStage(frame); }});
    ViewManager::ChangeView(V::Ingame);
    OverlayStage& stage = *app->Find(AppHarness::Screen("Ingame")).GetComponent<OverlayStage>();
    stage.overlays.start->Enable(false);
    stage.gameLog.AddLog(Log::New(1, 13, Cell::PIECE_TYPE::MINE, 120));
    stage.overlays.result->EnableAndUpdateText(true, true, 0, 800);
    app->Advance(HouseTiming.fillSeconds + 0.1f);
    app->Tap(AppHarness::Screen("Ingame/IngameResult/Panel/TitleButton"));
    app.Settle();
    ASSERT_EQ(app.Views().CurrentView()->viewType(), V::Title);
    ASSERT_TRUE(app->IsShown("Ads/Interstitial"));
    // Tap throws when the button cannot be reached, which shows that the title is covered.
    EXPECT_THROW(app->Tap(std::string(AppHarness::Title) + "/HistoryButton"), std::runtime_error)
        << "the interstitial takes the tap";
    app->Advance(HouseTiming.closeAfterSeconds);
    app->Tap("Ads/Interstitial/CloseButton");
    app->Frames(1);
    EXPECT_FALSE(app->IsShown("Ads/Interstitial"));
    app->Tap(std::string(AppHarness::Title) + "/HistoryButton");
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::Result);
}

// OnBackKey returns early while AdEvent::FullScreenIsUp is set, so the first Escape changes
// neither the screen nor the advertisement. After the close button the same key presses the
// history's back control and leads to the title.
TEST(AdAppTest, TheBackKeyLeavesTheScreenBeneathAnInterstitialAlone) {
    AppHarness app;
    ViewManager::ChangeView(V::Result);
    app->Advance(HouseTiming.fillSeconds + 0.1f);
    AdEvent::ShowInterstitial.Invoke();
    app.Settle();
    ASSERT_TRUE(app->IsShown("Ads/Interstitial"));
    app->PressKey(platform::Input::Key::Escape);
    app.Settle();
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::Result)
        << "the history stays beneath the advertisement";
    EXPECT_TRUE(app->IsShown("Ads/Interstitial"));
    app->Advance(HouseTiming.closeAfterSeconds);
    app->Tap("Ads/Interstitial/CloseButton");
    app->Frames(1);
    app->PressKey(platform::Input::Key::Escape);
    app.Settle();
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::Title)
        << "once it is closed the key is the screen's again";
}

}  // namespace
