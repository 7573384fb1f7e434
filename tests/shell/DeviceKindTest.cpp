/*
 * Checks two pure calculations through tables of cases: a width, a height and an iPhone flag give
 * the device's kind, and that kind together with the banners shown gives the screen margins. No
 * scene or app is needed.
 */
#include <gtest/gtest.h>

#include "shell/DeviceKind.h"

namespace {

struct DeviceCase {
    const char* name;
    int width, height;
    bool iphone;
    bool isIPhoneX, isLongPortrait, isTablet;
};

// The pairs sit close to the limits. 2436 / 1125 is about 2.17 and counts as notched only with the
// iPhone flag, while exactly 2.0 does not. 1000x2000 and 990x1980 share the ratio 2.0, yet only
// the first is long, so the ratio alone does not decide.
const DeviceCase deviceCases[] = {
    {"android 1080x2400", 1080, 2400, false, false, true, false},
    {"iphone 1125x2436", 1125, 2436, true, true, true, false},
    {"android 1125x2436 is no notched iphone", 1125, 2436, false, false, true, false},
    {"iphone at exactly 2.0", 1000, 2000, true, false, true, false},
    {"1000x2000 is long", 1000, 2000, false, false, true, false},
    {"990x1980 is not long", 990, 1980, false, false, false, false},
    {"tablet 1536x2048", 1536, 2048, false, false, false, true},
    {"ratio 1.5 is no tablet", 1000, 1500, false, false, false, false},
    {"desktop canvas 750x1334", 750, 1334, false, false, false, false},
};

TEST(DeviceKindTest, KindsFromSizeAndPlatform) {
    for (const DeviceCase& c : deviceCases) {
        const DeviceKind device{c.width, c.height, c.iphone};
        EXPECT_EQ(device.IsIPhoneX(), c.isIPhoneX) << c.name;
        EXPECT_EQ(device.IsLongPortrait(), c.isLongPortrait) << c.name;
        EXPECT_EQ(device.IsTablet(), c.isTablet) << c.name;
    }
}

TEST(DeviceKindTest, MarginsFromKindAndBanners) {
    struct Case {
        const char* name;
        DeviceKind device;
        bool top, bottom;
        float side, topMargin, bottomMargin;
    };
    // Top margins add up: the notch gives 80 and the top banner 180, so both together give 260.
    // The bottom banner gives 100.
    const Case cases[] = {
        {"android phone", {1080, 2400, false}, false, false, 0, 0, 0},
        {"notched iphone", {1125, 2436, true}, false, false, 0, 80, 0},
        {"notched iphone with top banner", {1125, 2436, true}, true, false, 0, 260, 0},
        {"tablet", {1536, 2048, false}, false, false, 100, 0, 0},
        {"phone with both banners", {1080, 2400, false}, true, true, 0, 180, 100},
    };
    for (const Case& c : cases) {
        const ScreenMargins m = ScreenMargins::For(c.device, c.top, c.bottom);
        EXPECT_EQ(m.side, c.side) << c.name;
        EXPECT_EQ(m.top, c.topMargin) << c.name;
        EXPECT_EQ(m.bottom, c.bottomMargin) << c.name;
    }
}

}  // namespace
