/*
 * Drives the turn banner through the animator triggers "Start" and "End", setting label and ribbon
 * colour between them. The tick sound comes from an event inside the animation, not from
 * StartAnimation.
 */
#include "ingame/TurnTickAnimationController.h"

#include "platform/Node.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"

void TurnTickAnimationController::OnCreate() {
    if (!anim) anim = GetComponent<platform::Animator>();
    if (animationAction) {
        animationAction->SetCallback([this] {
            // isPlaying is asked at each event, so it can be assigned after OnCreate.
            if (isPlaying && isPlaying()) AudioManager::PlayOneShot(Const::SE::TurnTick);
        });
    }
}

void TurnTickAnimationController::Initialized() {
    if (anim) anim->SetTrigger("End");
}

void TurnTickAnimationController::StartAnimation(bool isMyTurn) {
    if (anim) anim->SetTrigger("End");
    if (text) {
        text->SetText(DataManagerComponent::Texts().GetText(isMyTurn ? Const::LocalizeKey::IngameTurnTick1
                                                                     : Const::LocalizeKey::IngameTurnTick2));
    }
    if (ribbon) ribbon->SetColor(isMyTurn ? myTurnColor : theirTurnColor);
    if (anim) anim->SetTrigger("Start");
}
