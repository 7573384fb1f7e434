#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "shell/AppManager.h"
#include "shell/Screens.h"

using Const::View;

namespace {

std::vector<View> Order() { return ViewManager::ViewOrder(); }

TEST(ScreenManagerTest, StartsOnTheTitleWithEveryOtherScreenHidden) {
    AppHarness app;
    EXPECT_TRUE(app->IsShown(AppHarness::Title));
    for (const char* screen : {"Main", "Loading", "SelectComputer", "Tutorial"}) {
        EXPECT_FALSE(app->IsShown(AppHarness::Screen(screen))) << screen;
    }
    EXPECT_EQ(Order(), std::vector<View>{View::Title});
    EXPECT_EQ(app.Views().LastView(), nullptr);
    ASSERT_NE(app.Views().CurrentView(), nullptr);
    EXPECT_EQ(app.Views().CurrentView()->viewType(), View::Title);
}

TEST(ScreenManagerTest, KeepsTheVisitOrderAndRestartsItAtTheTitle) {
    AppHarness app;
    ViewManager::ChangeView(View::SelectComputer);
    ViewManager::ChangeView(View::Tutorial);
    EXPECT_EQ(Order(), (std::vector<View>{View::Title, View::SelectComputer, View::Tutorial}));
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("Tutorial")));
    EXPECT_FALSE(app->IsShown(AppHarness::Screen("SelectComputer")));

    // A back switch drops the last visit and adds none.
    ViewManager::ChangeView(View::SelectComputer, true);
    EXPECT_EQ(Order(), (std::vector<View>{View::Title, View::SelectComputer}));
    EXPECT_EQ(app.Views().LastView()->viewType(), View::Tutorial);

    ViewManager::ChangeView(View::Title);
    EXPECT_EQ(Order(), std::vector<View>{View::Title});
    EXPECT_EQ(app.Views().LastView()->viewType(), View::SelectComputer);
    EXPECT_TRUE(app->IsShown(AppHarness::Title));
}

TEST(ScreenManagerTest, OneSwitchHidesClosesShowsOpensThenReports) {
    ProbeView* first = nullptr;
    ProbeView* second = nullptr;
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        first = &frame.AddChild("First").Stretch().AddComponent<ProbeView>(View::GameRecord);
        second = &frame.AddChild("Second").Stretch().AddComponent<ProbeView>(View::Result);
    }});
    std::vector<std::string> events;
    ViewManager::OnChangeView = [&] { events.push_back("changed"); };
    ViewManager::ChangeView(View::GameRecord);
    first->events.clear();
    ViewManager::ChangeView(View::Result);
    events.insert(events.begin(), first->events.begin(), first->events.end());
    events.insert(events.begin() + static_cast<long>(first->events.size()), second->events.begin(),
                  second->events.end());
    ViewManager::OnChangeView = nullptr;
    EXPECT_EQ(events, (std::vector<std::string>{"close(hidden)", "open(shown)", "changed"}));
}

TEST(ScreenManagerTest, SwitchingToTheCurrentScreenClosesAndReopensIt) {
    ProbeView* probe = nullptr;
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        probe = &frame.AddChild("Probe").Stretch().AddComponent<ProbeView>(View::GameRecord);
    }});
    ViewManager::ChangeView(View::GameRecord);
    probe->events.clear();
    ViewManager::ChangeView(View::GameRecord);
    EXPECT_EQ(probe->events, (std::vector<std::string>{"close(hidden)", "open(shown)"}));
    EXPECT_EQ(app.Views().CurrentView(), probe);
    EXPECT_EQ(app.Views().LastView(), probe);
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("Probe")));
    EXPECT_EQ(Order(), (std::vector<View>{View::Title, View::GameRecord, View::GameRecord}));
}

TEST(ScreenManagerTest, ASwitchToAScreenNoOneCarriesChangesNothing) {
    AppHarness app;
    ViewManager::ChangeView(View::SelectComputer);
    ViewManager::ChangeView(View::Ingame);
    EXPECT_EQ(app.Views().CurrentView()->viewType(), View::SelectComputer);
    EXPECT_EQ(app.Views().LastView()->viewType(), View::Title);
    EXPECT_EQ(Order(), (std::vector<View>{View::Title, View::SelectComputer}));
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("SelectComputer")));
}

TEST(ScreenManagerTest, DeviceKindsAndMarginsFollowTheDevice) {
    struct Case {
        const char* device;
        bool iPhoneX, longPortrait, tablet;
        float side, top;
    };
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
        EXPECT_EQ(frame.OffsetMin(), (platform::Vec2{c.side, 0})) << c.device;
        EXPECT_EQ(frame.OffsetMax(), (platform::Vec2{-c.side, -c.top})) << c.device;
    }
}

TEST(ScreenManagerTest, BannerFlagsTakeEffectWhenTheMarginsAreAppliedAgain) {
    AppHarness app({.device = "iphone-x"});
    ViewManager::TopBannerIsOn = true;
    ViewManager::BottomBannerIsOn = true;
    ViewManager::SetMargin();
    const platform::Node& frame = app->Find("Screens/Frame");
    EXPECT_EQ(frame.OffsetMax().y, -260);
    EXPECT_EQ(frame.OffsetMin().y, 100);
    ViewManager::TopBannerIsOn = false;
    ViewManager::BottomBannerIsOn = false;
}

}  // namespace
