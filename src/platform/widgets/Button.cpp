/*
 * Turns pointer events and interactivity into a button's look and its click. The setters and
 * pointer handlers record state and then call ShowState, which works out the look afresh from the
 * fields and the groups above and pushes a tint and picture to the target. A press sets pressed_,
 * a release clears it and may lead to Click, and a cancel or deactivation clears it without one.
 */
#include "platform/widgets/Button.h"

#include "platform/Node.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"

namespace platform {

void Button::SetInteractable(bool interactable) {
    if (interactable == interactable_) return;
    interactable_ = interactable;
    // Drops a press in progress, so its release does not click even if the button is interactable
    // again by then.
    if (!interactable) pressed_ = false;
    ShowState();
}

bool Button::IsInteractable() const {
    return interactable_ && IsInteractableInHierarchy(GetNode());
}

void Button::SetTargetGraphic(Graphic* graphic) {
    if (Graphic* old = target_.Get()) old->SetTint(Color::White());
    target_ = graphic;
    // The remembered picture came from the previous target, so ShowState must read it again.
    normalPictureKnown_ = false;
    ShowState();
}

void Button::SetLook(const Look& look) {
    look_ = look;
    ShowState();
}

void Button::SetStatePictures(const Picture* pressed, const Picture* disabled) {
    pressedPicture_ = pressed;
    disabledPicture_ = disabled;
    ShowState();
}

bool Button::Click() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Button::OnCreate() {
    if (!target_.Get()) target_ = GetComponent<Graphic>();
    ShowState();
}

void Button::OnUpdate(float) {
    // Groups above may have changed interactivity.
    ShowState();
}

void Button::OnDeactivated() {
    pressed_ = false;
    ShowState();
}

bool Button::OnPointerDown(const PointerEvent&) {
    if (IsInteractable()) {
        pressed_ = true;
        ShowState();
    }
    return true;
}

void Button::OnPointerUp(const PointerEvent& e) {
    // pressed_ is cleared before Click runs, so onClick handlers already see the button released.
    const bool wasPressed = pressed_;
    pressed_ = false;
    ShowState();
    if (wasPressed && GetNode().ContainsCanvasPoint(e.position)) Click();
}

void Button::OnPointerCancel() {
    pressed_ = false;
    ShowState();
}

void Button::ShowState() {
    Graphic* target = target_.Get();
    if (!target) return;
    const State state = !IsInteractable() ? State::Disabled : pressed_ ? State::Pressed : State::Normal;
    target->SetTint(state == State::Disabled  ? look_.disabled
                    : state == State::Pressed ? look_.pressed
                                              : look_.normal);
    if (auto* image = dynamic_cast<Image*>(target); image && (pressedPicture_ || disabledPicture_)) {
        // The image's picture is taken as the normal one at first, and again when it was changed
        // from outside while the normal look was showing. In another look the image may hold a
        // state picture, which must not be remembered as normal.
        if (!normalPictureKnown_ || (shown_ == State::Normal && image->GetPicture() != normalPicture_)) {
            normalPicture_ = image->GetPicture();
            normalPictureKnown_ = true;
        }
        const Picture* picture = state == State::Pressed && pressedPicture_     ? pressedPicture_
                                 : state == State::Disabled && disabledPicture_ ? disabledPicture_
                                                                                : normalPicture_;
        image->SetPicture(picture);
    }
    shown_ = state;
}

}  // namespace platform
