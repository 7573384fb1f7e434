/*
 * Scrolls by moving the content node; the scrolled distance is not stored but read back from the
 * two rectangles by Offset. Drags, the wheel, the glide, the bar and layout passes all end in
 * SetOffset, which clamps the target, moves the content and calls SyncBar. SyncBar updates the bar
 * quietly and reports a changed value to the listeners. In the other direction, the bar's SetValue
 * reaches the view through the listener added in SetVerticalBar.
 */
#include "platform/widgets/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/Node.h"
#include "platform/Scene.h"

namespace platform {

namespace {
constexpr float DecelerationPerSecond = 0.135f;  // share of the glide speed left after one second
constexpr float StopSpeed = 8;                   // layout units per second
}  // namespace

void ScrollView::OnCreate() {
    // Content set before creation wins; otherwise the first child is adopted.
    if (!content_.Get() && GetNode().ChildCount() > 0) content_ = &GetNode().Child(0);
}

void ScrollView::SetContent(Node* content) {
    content_ = content;
    MarkDirty();
}

void ScrollView::SetDirections(bool vertical, bool horizontal) {
    vertical_ = vertical;
    horizontal_ = horizontal;
}

Vec2 ScrollView::ScrollRange() const {
    const Node* content = content_.Get();
    if (!content) return {};
    const Vec2 view = GetNode().Size();
    const Vec2 size = content->Size().Scaled(content->Scale());
    return {std::max(0.f, size.x - view.x), std::max(0.f, size.y - view.y)};
}

// Compares the upper-left corners in the view's own space, where y points up. With the view's top
// at 400 and the content's top at 550, the content has been scrolled by 150.
Vec2 ScrollView::Offset() const {
    const Node* content = content_.Get();
    if (!content) return {};
    const Rect view = GetNode().LocalRect();
    const Rect own = content->LocalRect();
    const Affine m = content->LocalToParent();
    const Vec2 topLeft = m.Apply({own.min.x, own.max.y});
    return {view.min.x - topLeft.x, topLeft.y - view.max.y};
}

void ScrollView::SetOffset(Vec2 offset) {
    Node* content = content_.Get();
    if (!content) return;
    const Vec2 range = ScrollRange();
    const Vec2 current = Offset();
    Vec2 target{horizontal_ ? std::clamp(offset.x, 0.f, range.x) : current.x,
                vertical_ ? std::clamp(offset.y, 0.f, range.y) : current.y};
    // A direction that is switched off ignores the request but is still clamped, so content that
    // shrank is pulled back into range.
    if (!horizontal_) target.x = std::clamp(current.x, 0.f, range.x);
    if (!vertical_) target.y = std::clamp(current.y, 0.f, range.y);
    // The signs differ because y points up: going from 100 to 150 moves the content 50 up for y,
    // but 50 to the left for x.
    const Vec2 move{current.x - target.x, target.y - current.y};
    if (move.x != 0 || move.y != 0) content->SetPosition(content->Position() + move);
    SyncBar();
}

float ScrollView::VerticalValue() const {
    const float range = ScrollRange().y;
    return range <= 0 ? 0 : std::clamp(Offset().y / range, 0.f, 1.f);
}

void ScrollView::SetVerticalValue(float value) {
    // Without this a running glide would carry on from the new place at the next update.
    Stop();
    SetOffset({Offset().x, std::clamp(value, 0.f, 1.f) * ScrollRange().y});
}

float ScrollView::HorizontalValue() const {
    const float range = ScrollRange().x;
    return range <= 0 ? 0 : std::clamp(Offset().x / range, 0.f, 1.f);
}

void ScrollView::SetHorizontalValue(float value) {
    Stop();
    SetOffset({std::clamp(value, 0.f, 1.f) * ScrollRange().x, Offset().y});
}

void ScrollView::SetVerticalBar(ScrollBar* bar) {
    // The id belongs to the old bar's event, so it has to be removed there before bar_ is
    // replaced; otherwise the old bar would go on scrolling this view.
    if (ScrollBar* old = bar_.Get()) old->onValueChanged.Remove(barListener_);
    bar_ = bar;
    if (bar) barListener_ = bar->onValueChanged.Add([this](float value) { SetVerticalValue(value); });
    SyncBar();
}

ScrollBar* ScrollView::VerticalBar() const {
    return bar_.Get();
}

void ScrollView::SyncBar() {
    const Vec2 value{HorizontalValue(), VerticalValue()};
    if (ScrollBar* bar = bar_.Get()) {
        const float view = GetNode().Size().y;
        const float range = ScrollRange().y;
        // The visible share of the content: a view of 300 with a range of 600 gives 300 / 900, a
        // third of the track.
        bar->SetHandleSize(range <= 0 ? 1 : view / (view + range));
        // SetValue would call back into SetVerticalValue, whose Stop would end a glide on its
        // first frame.
        bar->SetValueQuietly(value.y);
    }
    // lastValue_ starts at -1, outside 0..1, so the first sync always reports. It is stored before
    // the call so that a listener which scrolls again compares with the new value.
    if (value != lastValue_) {
        lastValue_ = value;
        onValueChanged.Invoke(value);
    }
}

void ScrollView::Stop() {
    velocity_ = {};
    KeepAwake(false);
}

bool ScrollView::OnDragStart(const PointerEvent& e) {
    // Take only drags along a direction this view scrolls, so that an outer view can take the others.
    const bool mostlyVertical = std::abs(e.delta.y) >= std::abs(e.delta.x);
    // A tie counts as vertical.
    if (mostlyVertical ? !vertical_ : !horizontal_) return false;
    Stop();
    dragging_ = true;
    dragVelocity_ = {};
    lastDragTime_ = GetScene().Time();
    return true;
}

void ScrollView::OnDrag(const PointerEvent& e) {
    const Vec2 offset = Offset();
    SetOffset({offset.x - e.delta.x, offset.y + e.delta.y});
    // The glide speed follows the recent drag movement (smoothed over a few frames).
    const double now = GetScene().Time();
    // The floor of 1/240 s keeps two events with the same time from dividing by zero.
    const float dt = static_cast<float>(std::max(1.0 / 240, now - lastDragTime_));
    lastDragTime_ = now;
    const Vec2 v{-e.delta.x / dt, e.delta.y / dt};
    // The newest sample weighs 60%: from rest, two samples of 1000 give 600 and then 840.
    dragVelocity_ = Lerp(dragVelocity_, v, 0.6f);
}

void ScrollView::OnDragEnd(const PointerEvent&) {
    dragging_ = false;
    // A pointer held still for a tenth of a second before release leaves no glide.
    const bool recent = GetScene().Time() - lastDragTime_ < 0.1;
    if (inertia_ && recent && dragVelocity_.Length() > StopSpeed) {
        velocity_ = {horizontal_ ? dragVelocity_.x : 0, vertical_ ? dragVelocity_.y : 0};
        KeepAwake(true);
    }
}

bool ScrollView::OnScroll(Vec2 amount) {
    if (ScrollRange() == Vec2{}) return false;
    Stop();
    const Vec2 offset = Offset();
    SetOffset({offset.x + (horizontal_ ? amount.x : 0), offset.y + (vertical_ ? amount.y : 0)});
    return true;
}

void ScrollView::OnUpdate(float dt) {
    if (velocity_.Length() <= 0) return;
    const Vec2 before = Offset();
    SetOffset(before + velocity_ * dt);
    const Vec2 after = Offset();
    // Raising to the power dt makes the slowdown independent of the frame rate: a speed of 1000 is
    // 135 after one second, in however many steps.
    velocity_ = velocity_ * std::pow(DecelerationPerSecond, dt);
    // Hitting an end stops that direction.
    if (after.x == before.x) velocity_.x = 0;
    if (after.y == before.y) velocity_.y = 0;
    if (velocity_.Length() < StopSpeed) Stop();
}

void ScrollView::OnLayout() {
    // The content may have changed size: keep it within bounds and the bar in step.
    SetOffset(Offset());
}

void ScrollView::OnDeactivated() {
    Stop();
    dragging_ = false;
}

// ---- ScrollBar -------------------------------------------------------------------------------------------

void ScrollBar::OnCreate() {
    if (!handle_.Get() && GetNode().ChildCount() > 0) handle_ = &GetNode().Child(0);
    PlaceHandle();
}

void ScrollBar::SetValue(float value) {
    // The listeners hear it even when the value is unchanged: the view may have moved since.
    SetValueQuietly(value);
    // Passes on the clamped value_, not the argument.
    onValueChanged.Invoke(value_);
}

void ScrollBar::SetValueQuietly(float value) {
    value = std::clamp(value, 0.f, 1.f);
    if (value == value_) return;
    value_ = value;
    PlaceHandle();
}

void ScrollBar::SetHandleSize(float size) {
    size = std::clamp(size, 0.f, 1.f);
    if (size == size_) return;
    size_ = size;
    PlaceHandle();
}

void ScrollBar::SetHandle(Node* handle) {
    handle_ = handle;
    PlaceHandle();
}

void ScrollBar::SetHidesWhenAllShown(bool hides) {
    hidesWhenAllShown_ = hides;
    PlaceHandle();
}

void ScrollBar::PlaceHandle() {
    if (hidesWhenAllShown_) GetNode().SetActive(size_ < 1);
    Node* handle = handle_.Get();
    if (!handle) return;
    // The handle travels over the part of the track it does not fill. With size 0.25, value 0
    // spans 0.75 to 1, value 0.5 spans 0.375 to 0.625 and value 1 spans 0 to 0.25.
    const float top = 1 - value_ * (1 - size_);
    handle->SetAnchors({0, top - size_}, {1, top});
    handle->SetOffsets({0, 0}, {0, 0});
}

}  // namespace platform
