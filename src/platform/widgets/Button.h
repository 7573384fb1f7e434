#pragma once

#include "base/Event.h"
#include "platform/widgets/Graphic.h"

namespace platform {

struct Picture;
class Image;

// A tappable control. A tap that starts and ends on the button runs `onClick` (when the button and every
// group above it are interactable). The target graphic (by default the first graphic on the button's node)
// shows the normal, pressed and disabled looks: a colour multiplied in, and optionally a picture of its own
// per look. A button that is not interactable still takes the tap, so nothing beneath it reacts.
class Button : public Component {
  public:
    struct Look {
        Color normal = Color::White();
        Color pressed{0.78f, 0.78f, 0.78f, 1};
        Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    };

    Event<> onClick;

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    // Interactable itself and under interactable groups only.
    bool IsInteractable() const;
    bool IsPressed() const { return pressed_; }

    Graphic* TargetGraphic() const { return target_.Get(); }
    void SetTargetGraphic(Graphic* graphic);
    const Look& GetLook() const { return look_; }
    void SetLook(const Look& look);
    // Pictures for the pressed and disabled states, shown by the target image; null keeps its own picture.
    void SetStatePictures(const Picture* pressed, const Picture* disabled);

    // Runs the click as a tap would, if the button is interactable; true when it did.
    bool Click();

  protected:
    void OnCreate() override;
    void OnUpdate(float dt) override;
    void OnDeactivated() override;
    bool IsHitTarget() const override { return true; }
    bool OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnPointerCancel() override;

  private:
    enum class State { Normal, Pressed, Disabled };
    void ShowState();

    bool interactable_ = true;
    bool pressed_ = false;
    Ref<Graphic> target_;
    Look look_;
    const Picture* pressedPicture_ = nullptr;
    const Picture* disabledPicture_ = nullptr;
    const Picture* normalPicture_ = nullptr;
    bool normalPictureKnown_ = false;
    State shown_ = State::Normal;
};

}  // namespace platform
