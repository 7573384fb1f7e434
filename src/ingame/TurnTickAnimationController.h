#pragma once

#include <functional>

#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "shell/AnimationRelays.h"

// The turn banner that says whose turn it is. Its animation's event plays the turn tick, but only while the
// match is being played.
class TurnTickAnimationController : public platform::Component {
  public:
    // Back to the banner's rest state (trigger "End").
    void Initialized();
    // Shows "your turn" or "their turn" (trigger "End", the label, trigger "Start").
    void StartAnimation(bool isMyTurn);

    platform::Animator* anim = nullptr;  // taken from its own node when not set
    platform::Text* text = nullptr;
    AnimationAction* animationAction = nullptr;
    // The banner's ribbon, tinted by whose turn it is (optional).
    platform::Image* ribbon = nullptr;
    platform::Color myTurnColor = platform::Color::White();
    platform::Color theirTurnColor = platform::Color::White();
    // Whether the match is being played (the match screen's isPlaying); unset counts as not playing.
    std::function<bool()> isPlaying;

  protected:
    void OnCreate() override;
};
