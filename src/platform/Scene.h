#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/AppContext.h"
#include "platform/Input.h"
#include "platform/Node.h"

namespace platform {

class Services;

// A template makes a fresh copy of some nodes under `parent` and returns the copy's root. Creation calls of
// the copy run after the template returns, so it can wire fields first.
using NodeTemplate = std::function<Node&(Node& parent)>;

// The one scene of the app: a tree of nodes on a portrait canvas, updated and drawn by the frame loop.
//
// The scene owns its app's class-level state (an AppContext): its own context is current while it builds,
// runs a frame, hears of a pause or is torn down, so every component runs in its own app; when the scene
// ends, that state ends with it.
//
// A frame (Update) does, in order: start calls for components that have not started, OnUpdate of every
// active component in hierarchy order, the timed waits that are due, the layout pass, and finally the
// destructions requested during the frame.
class Scene {
  public:
    static constexpr Vec2 ReferenceCanvas{750, 1334};

    explicit Scene(Services* services = nullptr, Vec2 canvasSize = ReferenceCanvas);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    // The scene of the current app (AppContext), or null outside every scene.
    static Scene* Current();

    // This scene's app state; current while the scene runs (see base::AppContext).
    base::AppContext& Context() { return context_; }
    // Makes this scene's app current until another one is (what tests and tools call between frames).
    void MakeCurrent() { base::AppContext::MakeCurrent(context_); }

    Node& Root() { return *root_; }
    const Node& Root() const { return *root_; }
    // The node at a path of names below the root ("Title/RandomMatchButton"), or null.
    Node* Find(std::string_view path) const { return root_->Find(path); }

    // Every active, enabled component that is (or implements) T, in hierarchy order.
    template <class T>
    std::vector<T*> FindComponents() const {
        return root_->GetComponentsInChildren<T>(false);
    }
    template <class T>
    T* FindComponent() const {
        return root_->GetComponentInChildren<T>(false);
    }

    // Runs `build`, deferring the creation calls of everything it adds until it returns, so that the code can
    // wire components' fields before they are created. Builds may nest.
    void Build(const std::function<void()>& build);
    // Makes a copy from a template under `parent` (see NodeTemplate).
    Node& Instantiate(const NodeTemplate& make, Node& parent);
    bool IsBuilding() const { return buildDepth_ > 0; }

    // One frame of `dt` seconds.
    void Update(float dt);
    // Seconds of scene time since the scene began; advanced by Update.
    double Time() const { return time_; }
    float DeltaTime() const { return deltaTime_; }
    std::uint64_t FrameCount() const { return frameCount_; }

    // Redraw bookkeeping: anything visible that changes marks the scene dirty; the loop draws only then.
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    void ClearDirty() { dirty_ = false; }
    // True while something needs frames without further input (an animation, a moving scroll view, a
    // component kept awake, or pending creation/destruction work).
    bool IsBusy() const;
    // Seconds until the earliest timed wait is due, if any wait is pending.
    std::optional<double> NextWaitIn() const;

    // The app went to the background or came back: every active component hears of each change once
    // (OnApplicationPause), at once, in hierarchy order. Repeating the current state does nothing.
    void SetApplicationPaused(bool paused);
    bool IsApplicationPaused() const { return applicationPaused_; }

    Vec2 CanvasSize() const { return canvasSize_; }
    void SetCanvasSize(Vec2 size);
    // Output pixels per layout unit, set by the runtime with the canvas: texts measure themselves at it
    // before they are first drawn.
    float PixelScale() const { return pixelScale_; }
    void SetPixelScale(float scale) { pixelScale_ = scale > 0 ? scale : 1; }
    // The rectangle of the root node in canvas coordinates.
    Rect CanvasRect() const { return {{0, 0}, canvasSize_}; }

    Input& GetInput() { return input_; }
    // The topmost hit target under a canvas point (the node whose component takes touches), or null.
    Node* HitTest(Vec2 canvasPoint) const;

    bool HasServices() const { return services_ != nullptr; }
    Services& GetServices() const;

    // Lays out every layout group now (the frame does this itself; tests and tools may call it).
    void RunLayout();

  private:
    friend class Node;
    friend class Component;

    void QueueCreate(Component& component);
    void FlushCreate();
    void QueueDestroy(Node& node);
    void QueueDestroy(Component& component);
    void FlushDestroy();
    void CollectActive(Node& node, std::vector<Component*>& out);
    // Every component of a subtree, destroyed or not.
    static void CollectAll(Node& node, std::vector<Component*>& out);
    void TickWaits(const std::vector<Component*>& components);
    void NoteWaiter(Component& component);
    void SetAwake(Component& component, bool awake);
    void LayoutNode(Node& node, std::vector<Component*>& scratch);
    Node* HitNode(Node& node, const Rect& parentRect, const Affine& parentToCanvas, Vec2 p) const;

    base::AppContext context_;  // first in, last out: components reach it until the very end
    Services* services_;
    Vec2 canvasSize_;
    std::unique_ptr<Node> root_;
    Input input_;
    int buildDepth_ = 0;
    bool flushingCreate_ = false;
    bool tearingDown_ = false;
    bool dirty_ = true;
    float pixelScale_ = 1;
    bool applicationPaused_ = false;
    double time_ = 0;
    float deltaTime_ = 0;
    std::uint64_t frameCount_ = 0;
    std::vector<Ref<Component>> pendingCreate_;
    std::vector<Ref<Node>> pendingDestroyNodes_;
    std::vector<Ref<Component>> pendingDestroyComponents_;
    std::vector<Ref<Component>> waiters_;
    std::vector<Ref<Component>> awake_;
    std::vector<Component*> frameList_;
};

}  // namespace platform
