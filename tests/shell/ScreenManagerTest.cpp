/*
 * Drives the screen switching of the running app and checks which screen is shown, the order of
 * visits, the order of steps within a switch, and the margins of the frame around the screens.
 * ViewManager is called through static functions and keeps the current view, the last view and the
 * visit list, which the tests read back through the harness. Probe screens added by the
 * moreScreens hook record their open and close calls. Flags and callbacks set on ViewManager are
 * static, so a test that sets them puts them back before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "platform/widgets/Text.h"
#include "shell/AppManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/Screens.h"

using V = Const::View;

namespace {

// Returns a copy, so the result is a snapshot that later switches do not alter.
std::vector<V> Order() {
    return ViewManager::ViewOrder();
}

TEST(ScreenManagerTest, StartsOnTheTitleWithEveryOtherScreenHidden) {
    AppHarness app;
    EXPECT_TRUE(app->IsShown(AppHarness::Title));
    for (const char* screen : {"Main", "Loading", "SelectComputer", "Tutorial"}) {
        EXPECT_FALSE(app->IsShown(AppHarness::Screen(screen))) << screen;
    }
    EXPECT_EQ(Order(), std::vector<V>{V::Title});
    // The start-up opening of the title is not a switch away from anything, so there is no last
    // view yet.
    EXPECT_EQ(app.Views().LastView(), nullptr);
    ASSERT_NE(app.Views().CurrentView(), nullptr);
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::Title);
}

TEST(ScreenManagerTest, KeepsTheVisitOrderAndRestartsItAtTheTitle) {
    AppHarness app;
    ViewManager::ChangeView(V::SelectComputer);
    ViewManager::ChangeView(V::Tutorial);
    EXPECT_EQ(Order(), (std::vector<V>{V::Title, V::SelectComputer, V::Tutorial}));
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("Tutorial")));
    EXPECT_FALSE(app->IsShown(AppHarness::Screen("SelectComputer")));

    // A back switch drops the last visit and adds none.
    ViewManager::ChangeView(V::SelectComputer, true);
    // Without the back flag this visit would be appended and the list would hold four entries.
    EXPECT_EQ(Order(), (std::vector<V>{V::Title, V::SelectComputer}));
    // LastView is the screen just left, not the previous entry of the visit list, so it names
    // Tutorial although that visit was dropped.
    EXPECT_EQ(app.Views().LastView()->viewType(), V::Tutorial);

    ViewManager::ChangeView(V::Title);
    EXPECT_EQ(Order(), std::vector<V>{V::Title});
    // Reaching the title cuts the list to one entry but does not clear the last view.
    EXPECT_EQ(app.Views().LastView()->viewType(), V::SelectComputer);
    EXPECT_TRUE(app->IsShown(AppHarness::Title));
}

TEST(ScreenManagerTest, AMatchFlowAppendsEachVisitAndTheSettingsRoundTripEndsAtTheTitle) {
    ProbeView* settings = nullptr;
    // The hook adds screens under the frame while the app is being built, and settings is filled
    // in at that moment. The pointer belongs to the app's scene and must not be used after app is
    // gone.
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        frame.AddChild("PutPiece").Stretch().AddComponent<PutPieceProbe>();
        frame.AddChild("StartMatching").Stretch().AddComponent<ProbeView>(V::StartMatching);
        settings = &frame.AddChild("Setting").Stretch().AddComponent<ProbeView>(V::Setting);
    }});
    // PutPiece is opened through its probe, which needs no view argument; the visit order below
    // shows the identifier it answers to.
    ViewManager::ChangeView(V::PutPiece);
    ViewManager::ChangeView(V::StartMatching);
    EXPECT_EQ(Order(), (std::vector<V>{V::Title, V::PutPiece, V::StartMatching}));

    ViewManager::ChangeView(V::Title);
    ViewManager::ChangeView(V::Setting);
    ViewManager::ChangeView(V::Title);
    // The earlier match visits are gone as well: each arrival at the title starts the list afresh,
    // so nothing piles up over several rounds.
    EXPECT_EQ(Order(), std::vector<V>{V::Title});
    EXPECT_EQ(app.Views().LastView(), settings);
    EXPECT_FALSE(app->IsShown(AppHarness::Screen("Setting")));
}

TEST(ScreenManagerTest, OneSwitchHidesClosesShowsOpensThenReports) {
    ProbeView* first = nullptr;
    ProbeView* second = nullptr;
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        first = &frame.AddChild("First").Stretch().AddComponent<ProbeView>(V::GameRecord);
        second = &frame.AddChild("Second").Stretch().AddComponent<ProbeView>(V::Result);
    }});
    // Brings the first probe on screen before any log is attached, so that the log holds the next
    // switch alone.
    ViewManager::ChangeView(V::GameRecord);
    // One log for the old screen, the new one and the change notice, in the order things happen.
    std::vector<std::string> events;
    first->log = &events;
    second->log = &events;
    // The notice goes into the same log as the probes, which makes its place after close and open
    // part of the comparison.
    ViewManager::OnChangeView = [&] { events.push_back("changed"); };
    ViewManager::ChangeView(V::Result);
    // The callback is static and refers to the local events vector, so it must be dropped before
    // the vector goes out of scope.
    ViewManager::OnChangeView = nullptr;
    // The text in brackets is the screen's visibility at the time of the call: the old screen is
    // already hidden when it is told to close, and the new one already shown when it is told to
    // open.
    EXPECT_EQ(events,
              (std::vector<std::string>{"GameRecord close(hidden)", "Result open(shown)", "changed"}));
}

TEST(ScreenManagerTest, SwitchingToTheCurrentScreenClosesAndReopensIt) {
    ProbeView* probe = nullptr;
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        probe = &frame.AddChild("Probe").Stretch().AddComponent<ProbeView>(V::GameRecord);
    }});
    ViewManager::ChangeView(V::GameRecord);
    // Drops what the first opening recorded, leaving the self-switch as the one thing compared.
    probe->events.clear();
    ViewManager::ChangeView(V::GameRecord);
    EXPECT_EQ(probe->events, (std::vector<std::string>{"close(hidden)", "open(shown)"}));
    EXPECT_EQ(app.Views().CurrentView(), probe);
    // Current and last view are now the same object, so code that compares the two cannot assume
    // they differ.
    EXPECT_EQ(app.Views().LastView(), probe);
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("Probe")));
    // A self-switch counts as a visit of its own and leaves the same identifier twice in a row.
    EXPECT_EQ(Order(), (std::vector<V>{V::Title, V::GameRecord, V::GameRecord}));
}

TEST(ScreenManagerTest, ASwitchToAScreenNoOneCarriesChangesNothing) {
    AppHarness app;
    ViewManager::ChangeView(V::SelectComputer);
    // The search for a target fails before anything is changed: current view, last view, visit
    // list and visibility all stay as the previous switch left them.
    ViewManager::ChangeView(V::None);  // every screen of the app carries an identifier of its own
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::SelectComputer);
    EXPECT_EQ(app.Views().LastView()->viewType(), V::Title);
    EXPECT_EQ(Order(), (std::vector<V>{V::Title, V::SelectComputer}));
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("SelectComputer")));
}

TEST(ScreenManagerTest, DeviceKindsAndMarginsFollowTheDevice) {
    struct Case {
        const char* device;
        bool iPhoneX, longPortrait, tablet;
        float side, top;
    };
    // The side margin is applied on the left and the right, the top margin at the top alone. The
    // long-portrait flag is not tied to one device: "android" sets it without the iPhone X flag or
    // a margin.
    const Case cases[] = {
        {"android", false, true, false, 0, 0},
        {"iphone-x", true, true, false, 0, 80},
        {"tablet", false, false, true, 100, 0},
        {"desktop", false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        AppHarness app({.device = c.device});
        EXPECT_EQ(AppManager::IsIPhoneX(), c.iPhoneX) << c.device;
        EXPECT_EQ(AppManager::IsLongPortrait(), c.longPortrait) << c.device;
        EXPECT_EQ(AppManager::IsTablet(), c.tablet) << c.device;
        // The frame that holds the screens is inset inside the canvas by the margins.
        const platform::Node& frame = app->Find("Screens/Frame");
        // Offsets count from the canvas corners, so the far side is negative: the tablet's side
        // margin of 100 gives a minimum of (100, 0) and a maximum of (-100, 0).
        EXPECT_EQ(frame.OffsetMin(), (platform::Vec2{c.side, 0})) << c.device;
        EXPECT_EQ(frame.OffsetMax(), (platform::Vec2{-c.side, -c.top})) << c.device;
    }
}

TEST(ScreenManagerTest, BannerFlagsTakeEffectWhenTheMarginsAreAppliedAgain) {
    AppHarness app({.device = "iphone-x"});
    ViewManager::TopBannerIsOn = true;
    ViewManager::BottomBannerIsOn = true;
    // Comes after both flags, because the margins are worked out from their values at the time of
    // this call.
    ViewManager::SetMargin();
    const platform::Node& frame = app->Find("Screens/Frame");
    // This device has a top margin of 80 without banners, so the top banner adds 180; the bottom
    // one lifts the lower edge from 0 to 100.
    EXPECT_EQ(frame.OffsetMax().y, -260);
    EXPECT_EQ(frame.OffsetMin().y, 100);
    // The flags are static and would shift the frame in tests that run later in the same process.
    ViewManager::TopBannerIsOn = false;
    ViewManager::BottomBannerIsOn = false;
}

TEST(LocalizeTextTest, ReplacesItsLabelOnceWhenItStartsUnlessTheKeyHasNoText) {
    for (const char* language : {"ja", "en"}) {
        AppHarness app({.language = language, .moreScreens = [](platform::Node& frame) {
                            platform::Node& labels = frame.AddChild("Labels");
                            // The Text is added before the LocalizeText, on the same node, since
                            // that is the label to be replaced.
                            labels.AddChild("Known").AddComponent<platform::Text>("built");
                            labels.Find("Known")->AddComponent<LocalizeText>(Const::LocalizeKey::HelpTime);
                            labels.AddChild("Unknown").AddComponent<platform::Text>("built");
                            // 999 has no entry in the table, so its lookup is empty; the component
                            // then leaves "built" in place and does not blank the label.
                            labels.Find("Unknown")->AddComponent<LocalizeText>(
                                static_cast<Const::LocalizeKey>(999));
                        }});
        const bool japanese = std::string(language) == "ja";
        EXPECT_EQ(app->Label("Screens/Frame/Labels/Known"), japanese ? "時間について" : "Time");
        EXPECT_EQ(app->Label("Screens/Frame/Labels/Unknown"), "built");
    }
}

}  // namespace
