#pragma once

#include "base/AppContext.h"
#include "base/Event.h"

// The advertising hub: screens raise these events and the advertising placement, when the scene has one,
// listens. Raising an event nobody listens to does nothing.
struct AdEvent {
    static inline base::AppField<platform::Event<>> ShowTopBanner;
    static inline base::AppField<platform::Event<>> ShowBottomBanner;
    static inline base::AppField<platform::Event<>> ShowInterstitial;
    static inline base::AppField<platform::Event<>> ShowRectangle;
    static inline base::AppField<platform::Event<>> RemoveTopBanner;
    static inline base::AppField<platform::Event<>> RemoveBottomBanner;
    static inline base::AppField<platform::Event<>> RemoveRectangle;
    static inline base::AppField<platform::Event<>> RemoveAll;
    // True while a full-screen advertisement covers the app: the back key is the advertisement's then, not
    // the screen's beneath it.
    static inline base::AppField<bool> FullScreenIsUp{false};
};
