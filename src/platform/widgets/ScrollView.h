#pragma once

#include "base/Event.h"
#include "platform/Component.h"

namespace platform {

class Node;
class ScrollBar;

// A viewport (its node's rectangle, which clips what is drawn and hit) over a larger content node, a direct
// child. Dragging moves the content within bounds, with some glide after a flick; the mouse wheel scrolls
// too. Values are normalised: 0 shows the start (the top, or the left edge), 1 the end.
class ScrollView : public Component {
  public:
    Event<Vec2> onValueChanged;

    Node* Content() const { return content_.Get(); }
    void SetContent(Node* content);
    bool Vertical() const { return vertical_; }
    bool Horizontal() const { return horizontal_; }
    void SetDirections(bool vertical, bool horizontal);
    void SetInertia(bool inertia) { inertia_ = inertia; }

    // How far the content can move: its size beyond the viewport's (never negative).
    Vec2 ScrollRange() const;
    float VerticalValue() const;
    void SetVerticalValue(float value);
    float HorizontalValue() const;
    void SetHorizontalValue(float value);
    bool IsMoving() const { return velocity_.Length() > 0; }

    // A bar that shows the vertical value; moving its value scrolls the view.
    void SetVerticalBar(ScrollBar* bar);
    ScrollBar* VerticalBar() const;

  protected:
    void OnCreate() override;
    void OnUpdate(float dt) override;
    void OnLayout() override;
    bool ClipsChildren() const override { return true; }
    bool IsHitTarget() const override { return true; }
    bool OnDragStart(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnDragEnd(const PointerEvent& e) override;
    bool OnScroll(Vec2 amount) override;
    void OnDeactivated() override;

  private:
    // Scrolled distance: x from the left edge, y from the top, each within [0, range].
    Vec2 Offset() const;
    void SetOffset(Vec2 offset);
    void SyncBar();
    void Stop();

    Ref<Node> content_;
    Ref<ScrollBar> bar_;
    Event<float>::Id barListener_ = 0;
    bool vertical_ = true;
    bool horizontal_ = false;
    bool inertia_ = true;
    bool dragging_ = false;
    Vec2 velocity_;
    Vec2 dragVelocity_;
    double lastDragTime_ = 0;
    Vec2 lastValue_{-1, -1};
};

// A scroll position indicator: a track (its node) with a handle child whose length shows how much of the
// content is visible. Value 0 puts the handle at the top, 1 at the bottom.
class ScrollBar : public Component {
  public:
    Event<float> onValueChanged;

    float Value() const { return value_; }
    // Sets the value and tells the listeners (the scroll view moves to it).
    void SetValue(float value);
    // Sets the value without telling the listeners.
    void SetValueQuietly(float value);
    // The visible share of the content, 0..1.
    float HandleSize() const { return size_; }
    void SetHandleSize(float size);
    Node* Handle() const { return handle_.Get(); }
    void SetHandle(Node* handle);
    // With nothing to scroll (the whole content visible) the bar's node is set inactive, so that a
    // full-length handle does not suggest that there is more.
    bool HidesWhenAllShown() const { return hidesWhenAllShown_; }
    void SetHidesWhenAllShown(bool hides);

  protected:
    void OnCreate() override;

  private:
    void PlaceHandle();

    float value_ = 0;
    float size_ = 1;
    bool hidesWhenAllShown_ = false;
    Ref<Node> handle_;
};

}  // namespace platform
