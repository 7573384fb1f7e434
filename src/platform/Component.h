#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Math.h"
#include "platform/Ref.h"

namespace platform {

class Node;
class Scene;
class Services;
class Renderer;
class Input;

// What a pointer (mouse or the one touch) is doing, in canvas coordinates.
struct PointerEvent {
    Vec2 position;       // where the pointer is now
    Vec2 pressPosition;  // where it went down
    Vec2 delta;          // movement since the previous event of this press
};

namespace detail {
struct WaitState {
    double deadline = 0;
    std::uint64_t startFrame = 0;
    std::function<void()> then;
    bool done = false;
};
}  // namespace detail

// A timed wait started by Component::Wait. Cancel() stops it; copies share the same wait.
class WaitHandle {
  public:
    WaitHandle() = default;
    void Cancel();
    // True until the wait has run its callback or was cancelled (also by its component's destruction or
    // deactivation).
    bool IsPending() const;

  private:
    friend class Component;
    explicit WaitHandle(std::weak_ptr<detail::WaitState> state) : state_(std::move(state)) {}
    std::weak_ptr<detail::WaitState> state_;
};

// Behaviour attached to a node. Override the calls you need:
//   OnCreate      once, when the component first sits on an active node of the scene (after the scene builder
//                 or template that made it has returned, so its fields are wired);
//   OnStart       once, before its first OnUpdate;
//   OnUpdate      every frame while it is active and enabled;
//   OnActivated / OnDeactivated   whenever it becomes active-and-enabled, or stops being so;
//   OnDestroy     once, at the end of the frame in which it (or its node) was destroyed;
//   OnApplicationPause   when the app goes to the background (true: a phone's app switched away, a desktop
//                 window minimised) and when it comes back (false), while the component is active.
// Input calls return true when the component handled the event; unhandled events go to the node's parent.
class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    Node& GetNode() const { return *node_; }
    Scene& GetScene() const;
    // The app's services (device, audio, pictures, fonts, random); throws when the scene runs without them.
    Services& GetServices() const;

    bool IsEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on a node that is active in the hierarchy, and not destroyed.
    bool IsActiveAndEnabled() const;
    // This component or its node was destroyed (it goes at the end of the frame).
    bool IsDestroyed() const;
    // Removes this component at the end of the current frame; its waits stop at once.
    void Destroy();

    // Runs `then` on this component's frame loop once `seconds` have passed (at the earliest on the next
    // frame). The wait stops if this component is destroyed or deactivated first.
    WaitHandle Wait(float seconds, std::function<void()> then);
    // Cancels every pending wait of this component.
    void StopWaits();
    std::size_t PendingWaitCount() const;

    // While kept awake, the frame loop runs every frame even if nothing else changes (a running clock, say).
    void KeepAwake(bool awake);
    bool IsKeptAwake() const { return keepAwake_; }

    // Shortcuts to the node's component lookup.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    const Lifetime& GetLifetime() const { return lifetime_; }

  protected:
    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnUpdate(float /*dt*/) {}
    virtual void OnDestroy() {}
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void OnApplicationPause(bool /*paused*/) {}

    // Input. A hit target takes part in hit testing with its node's rectangle.
    virtual bool IsHitTarget() const { return false; }
    virtual bool OnPointerDown(const PointerEvent&) { return false; }
    // The press this component took ended (inside or outside the component).
    virtual void OnPointerUp(const PointerEvent&) {}
    // The press this component took was taken over by a drag, or the component went away.
    virtual void OnPointerCancel() {}
    virtual bool OnDragStart(const PointerEvent&) { return false; }
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnDragEnd(const PointerEvent&) {}
    virtual bool OnScroll(Vec2 /*amount*/) { return false; }

    // Drawing: called in draw order with the renderer set to this node's transform.
    virtual void Draw(Renderer&) {}
    // True for components whose node's rectangle clips its children (scroll views).
    virtual bool ClipsChildren() const { return false; }
    // Called right after the component was attached to its node, before any creation call.
    virtual void OnAttached() {}
    // The layout pass: called children first on frames in which something changed; a change made here is laid
    // out again in the same pass.
    virtual void OnLayout() {}

    // Asks for a redraw of the canvas.
    void MarkDirty() const;

  private:
    friend class Node;
    friend class Scene;
    friend class Input;
    friend class Renderer;

    void RunCreate();
    void UpdateActivation();

    Node* node_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool activeNotified_ = false;
    bool keepAwake_ = false;
    bool listedAsWaiter_ = false;
    bool destroyCalled_ = false;
    std::vector<std::shared_ptr<detail::WaitState>> waits_;
    Lifetime lifetime_;
};

}  // namespace platform
