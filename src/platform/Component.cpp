/*
 * Runs a component's life: activation, timed waits and destruction. Each change of state ends in
 * UpdateActivation, which compares the present state with the last one announced and calls
 * OnActivated or OnDeactivated only on a difference. The component owns its wait states and
 * handles hold weak references, so a handle may outlive its component.
 */
#include "platform/Component.h"

#include <algorithm>

#include "platform/Node.h"
#include "platform/Scene.h"

namespace platform {

void WaitHandle::Cancel() {
    if (auto state = state_.lock()) {
        state->done = true;
        // Dropping the callback also releases whatever it captured, without waiting for the state
        // itself to go.
        state->then = nullptr;
    }
}

bool WaitHandle::IsPending() const {
    auto state = state_.lock();
    return state && !state->done;
}

Scene& Component::GetScene() const {
    return node_->GetScene();
}

Services& Component::GetServices() const {
    return GetScene().GetServices();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    UpdateActivation();
    MarkDirty();
}

bool Component::IsDestroyed() const {
    return destroyed_ || (node_ && node_->IsDestroyed());
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && node_ && node_->ActiveInHierarchy();
}

void Component::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // Needed besides the call in UpdateActivation, which returns early if activation was never
    // announced.
    StopWaits();
    UpdateActivation();
    GetScene().QueueDestroy(*this);
    MarkDirty();
}

WaitHandle Component::Wait(float seconds, std::function<void()> then) {
    auto state = std::make_shared<detail::WaitState>();
    Scene& scene = GetScene();
    state->deadline = scene.Time() + std::max(0.f, seconds);
    state->startFrame = scene.FrameCount();
    state->then = std::move(then);
    if (!IsActiveAndEnabled()) {
        // Like a wait of a deactivated component: it never runs.
        state->done = true;
        // Nothing else owns the state, so it dies on return and the handle reports not pending.
        return WaitHandle(state);
    }
    waits_.push_back(state);
    scene.NoteWaiter(*this);
    return WaitHandle(state);
}

void Component::StopWaits() {
    for (auto& w : waits_) {
        w->done = true;
        w->then = nullptr;
    }
    waits_.clear();
}

std::size_t Component::PendingWaitCount() const {
    return static_cast<std::size_t>(
        std::count_if(waits_.begin(), waits_.end(), [](const auto& w) { return !w->done; }));
}

void Component::KeepAwake(bool awake) {
    if (keepAwake_ == awake) return;
    keepAwake_ = awake;
    GetScene().SetAwake(*this, awake);
}

void Component::MarkDirty() const {
    if (node_) node_->GetScene().MarkDirty();
}

void Component::RunCreate() {
    if (created_) return;
    created_ = true;
    base::AppContext::Scope app(GetScene().Context());
    OnCreate();
}

void Component::UpdateActivation() {
    const bool now = created_ && IsActiveAndEnabled();
    if (now == activeNotified_) return;
    // Stored before the callbacks run, so one that changes the state again, such as
    // SetEnabled(false) inside OnActivated, gets its own matching notification.
    activeNotified_ = now;
    base::AppContext::Scope app(GetScene().Context());
    if (now) {
        OnActivated();
    } else {
        StopWaits();
        OnDeactivated();
    }
}

}  // namespace platform
