#pragma once

#include "base/Event.h"

// The advertising hub: screens raise these events and the advertising placement, when the scene has one,
// listens. Raising an event nobody listens to does nothing.
struct AdEvent {
    static inline platform::Event<> ShowTopBanner;
    static inline platform::Event<> ShowBottomBanner;
    static inline platform::Event<> ShowInterstitial;
    static inline platform::Event<> ShowRectangle;
    static inline platform::Event<> RemoveTopBanner;
    static inline platform::Event<> RemoveBottomBanner;
    static inline platform::Event<> RemoveRectangle;
    static inline platform::Event<> RemoveAll;
};
