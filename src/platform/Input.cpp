/*
 * Turns pointer and keyboard calls into callbacks on components. A press stores the hit node and
 * the component that took it; moves beyond the threshold then decide once whether some component
 * drags; a release or cancel clears these targets. They are held as Refs, and each use fetches the
 * component again and tests it for null. Typed text skips the hit test and goes straight to the
 * focused field.
 */
#include "platform/Input.h"

#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/widgets/TextInput.h"

namespace platform {

void Input::PointerDown(Vec2 p) {
    if (down_) return;  // one touch at a time
    down_ = true;
    dragDecided_ = false;
    pressPosition_ = lastPosition_ = p;
    pressed_.Reset();
    dragging_.Reset();
    Node* hit = scene_.HitTest(p);
    pressedNode_ = hit;
    const PointerEvent e{p, p, {0, 0}};
    // Climbing stops once pressed_ is set, so the deepest accepting node wins. If nobody accepts,
    // pressedNode_ still lets a later move look for a drag from here.
    for (Node* n = hit; n && !pressed_; n = n->Parent()) {
        for (Component* c : n->GetComponents<Component>()) {
            if (c->IsActiveAndEnabled() && c->OnPointerDown(e)) {
                pressed_ = c;
                break;
            }
        }
    }
    // A press anywhere but on the focused field ends its editing.
    if (TextInput* field = focused_.Get(); field && pressed_.Get() != field) Focus(nullptr);
}

void Input::PointerMove(Vec2 p) {
    if (!down_) return;
    // The delta is taken before lastPosition_ advances, so a running drag receives only the step
    // since the previous move.
    PointerEvent e{p, pressPosition_, p - lastPosition_};
    lastPosition_ = p;
    if (Component* d = dragging_.Get()) {
        if (d->IsActiveAndEnabled()) d->OnDrag(e);
        return;
    }
    if (dragDecided_ || (p - pressPosition_).Length() <= dragThreshold) return;
    // Set before anyone is asked: when no component accepts, later moves of this press return
    // early instead of offering the drag again.
    dragDecided_ = true;
    // The drag so far, from the press point, goes to whoever takes it.
    e.delta = p - pressPosition_;
    for (Node* n = pressedNode_.Get(); n && !dragging_; n = n->Parent()) {
        for (Component* c : n->GetComponents<Component>()) {
            if (c->IsActiveAndEnabled() && c->OnDragStart(e)) {
                dragging_ = c;
                break;
            }
        }
    }
    Component* d = dragging_.Get();
    if (!d) return;
    if (Component* c = pressed_.Get(); c && c != d) {
        c->OnPointerCancel();
        pressed_.Reset();
    }
    d->OnDrag(e);
}

void Input::PointerUp(Vec2 p) {
    if (!down_) return;
    down_ = false;
    const PointerEvent e{p, pressPosition_, p - lastPosition_};
    Component* d = dragging_.Get();
    Component* c = pressed_.Get();
    // The targets are cleared before the callbacks run, so a callback that begins a new press
    // keeps the state it sets up.
    dragging_.Reset();
    pressed_.Reset();
    pressedNode_.Reset();
    if (d && d->IsActiveAndEnabled()) d->OnDragEnd(e);
    if (c && c->IsActiveAndEnabled()) c->OnPointerUp(e);
}

void Input::CancelPress() {
    if (!down_) return;
    down_ = false;
    if (Component* d = dragging_.Get(); d && d->IsActiveAndEnabled())
        d->OnDragEnd({lastPosition_, pressPosition_, {0, 0}});
    if (Component* c = pressed_.Get(); c && c->IsActiveAndEnabled()) c->OnPointerCancel();
    dragging_.Reset();
    pressed_.Reset();
    pressedNode_.Reset();
}

void Input::Scroll(Vec2 p, Vec2 amount) {
    for (Node* n = scene_.HitTest(p); n; n = n->Parent()) {
        for (Component* c : n->GetComponents<Component>()) {
            if (c->IsActiveAndEnabled() && c->OnScroll(amount)) return;
        }
    }
}

void Input::TextEntered(std::string_view utf8) {
    if (TextInput* field = focused_.Get()) field->InsertText(utf8);
}

void Input::TextComposition(std::string_view utf8) {
    if (TextInput* field = focused_.Get()) field->SetComposition(utf8);
}

void Input::KeyPressed(Key key) {
    if (TextInput* field = focused_.Get()) {
        field->HandleKey(key);
        return;
    }
    if (key == Key::Escape) onBack.Invoke();
}

TextInput* Input::FocusedField() const {
    return focused_.Get();
}

void Input::Focus(TextInput* field) {
    TextInput* old = focused_.Get();
    if (old == field) return;
    // Changed before either callback, so FocusedField already gives the new field while the old
    // one is being told.
    focused_ = field;
    if (old) old->FocusChanged(false);
    if (field) field->FocusChanged(true);
    if (textInputSwitch) {
        textInputSwitch(field != nullptr, field ? field->GetNode().CanvasBounds() : Rect{});
    }
}

}  // namespace platform
