// The advertisements in the whole app, where the screens ask for them.
#include <gtest/gtest.h>

#include "AppHarness.h"
#include "ads/AdManager.h"
#include "ads/HouseAdService.h"
#include "shell/AdEvent.h"

namespace {

const HouseAdService::Timing Timing{};

TEST(AdAppTest, TheFirstTitleAsksTooEarlyAndALaterOneShowsTheBanner) {
    AppHarness app;
    AdManager& ads = *AdManager::Instance();
    ASSERT_NE(ads.BottomBannerAdLayout, nullptr);
    EXPECT_FALSE(ads.BottomBannerAdLayout->IsLoaded());
    app->Advance(Timing.fillSeconds + 0.1f);
    EXPECT_TRUE(ads.BottomBannerAdLayout->IsLoaded());
    EXPECT_FALSE(app->IsShown("Ads/Banner")) << "loaded too late to be placed";
    app->Advance(Timing.fillSeconds);
    ViewManager::ChangeView(Const::View::Title);
    EXPECT_TRUE(app->IsShown("Ads/Banner"));
}

}  // namespace
