#pragma once

#include <functional>
#include <string_view>

#include "base/Event.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace platform {

class Scene;
class Node;
class TextInput;

// Routes the pointer (mouse or a single touch) and the keyboard to the scene's components.
//
// A press goes to the topmost hit target under the pointer: its node's components are asked first
// (OnPointerDown), then those of each ancestor, until one returns true; that component then receives the
// release. Once the pointer moves further than `dragThreshold`, the first component from the hit node upwards
// that accepts OnDragStart takes over (a scroll view, say), and the pressed component is cancelled.
// Only one press exists at a time: a second finger is ignored.
class Input {
  public:
    enum class Key { Backspace, Return, Escape };

    explicit Input(Scene& scene) : scene_(scene) {}

    void PointerDown(Vec2 canvas);
    void PointerMove(Vec2 canvas);
    void PointerUp(Vec2 canvas);
    // Mouse wheel over a point; `amount` in layout units (positive y scrolls content up).
    void Scroll(Vec2 canvas, Vec2 amount);
    // Ends the current press without a release (the window lost focus, say).
    void CancelPress();
    bool IsPressed() const { return down_; }

    // Text typed or pasted (after the IME has committed it), and the IME's uncommitted composition.
    void TextEntered(std::string_view utf8);
    void TextComposition(std::string_view utf8);
    void KeyPressed(Key key);

    // The text field that receives typing; null for none.
    void Focus(TextInput* field);
    TextInput* FocusedField() const;

    // Switches the platform's text entry (on-screen keyboard, IME window) for the focused field's rectangle;
    // set by the runtime.
    std::function<void(bool active, Rect canvasRect)> textInputSwitch;
    // Escape (or a phone's back key) that no text field used.
    Event<> onBack;
    // F12, the developer's key (it shows the on-screen log); the runtime raises it, text fields never see it.
    Event<> onDeveloperKey;

    float dragThreshold = 12;

  private:
    Scene& scene_;
    bool down_ = false;
    bool dragDecided_ = false;
    Vec2 pressPosition_;
    Vec2 lastPosition_;
    Ref<Node> pressedNode_;
    Ref<Component> pressed_;
    Ref<Component> dragging_;
    Ref<TextInput> focused_;
};

}  // namespace platform
