#pragma once

#include <functional>

#include "platform/Component.h"

// Relays that turn animation events (named calls from an animation's timeline) into callbacks.

// Holds one replaceable action; the clock, turn-banner, end-overlay and searching animations call Execute.
class AnimationAction : public platform::Component {
  public:
    void SetCallback(std::function<void()> action) { callback = std::move(action); }
    void Execute() const {
        if (callback) callback();
    }

    std::function<void()> callback;
};

// The last frame of a dialog's opening or closing animation calls EventCall; the dialog points onFinish at
// its open-finished or close-finished step.
class AnimationEventHandler : public platform::Component {
  public:
    void EventCall() const {
        if (onFinish) onFinish();
    }

    std::function<void()> onFinish;
};
