/*
 * Sorts screens by their height-to-width ratio and derives margins from the result. A 1125 by 2436
 * iPhone has a ratio of about 2.17, so its top margin is 80, or 260 with a top banner.
 */
#include "shell/DeviceKind.h"

float DeviceKind::Ratio() const {
    if (width <= 0) return 0.0f;
    return static_cast<float>(height) / static_cast<float>(width);
}

bool DeviceKind::IsIPhoneX() const {
    return onIPhonePlatform && Ratio() > 2.0f;
}

bool DeviceKind::IsLongPortrait() const {
    return height >= 2000 && Ratio() >= 2.0f;
}

bool DeviceKind::IsTablet() const {
    // An empty screen has ratio 0, which alone would pass as a tablet.
    return width > 0 && Ratio() < 1.5f;
}

ScreenMargins ScreenMargins::For(const DeviceKind& device, bool topBannerIsOn, bool bottomBannerIsOn) {
    ScreenMargins margins;
    margins.side = device.IsTablet() ? 100.0f : 0.0f;
    margins.top = (device.IsIPhoneX() ? 80.0f : 0.0f) + (topBannerIsOn ? 180.0f : 0.0f);
    margins.bottom = bottomBannerIsOn ? 100.0f : 0.0f;
    return margins;
}
