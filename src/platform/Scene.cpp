/*
 * Carries a tree of nodes and components through creation, frames, layout, hit tests and teardown.
 * Creation and destruction are queued: the outermost Build or the next Update empties the creation
 * queue, and the end of Update empties the destruction queues. That delay lets a frame walk plain
 * component pointers while callbacks ask for removals. Callbacks can also switch components off
 * midway, so activity is checked again right before a call. Layout and drawing hang on one shared
 * dirty flag.
 */
#include "platform/Scene.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/widgets/Group.h"

namespace platform {

namespace {
// Each app's own scene.
base::AppField<Scene*> runningScene;
}  // namespace

Scene* Scene::Current() {
    return runningScene;
}

Scene::Scene(Services* services, Vec2 canvasSize)
    : services_(services), canvasSize_(canvasSize), root_(new Node(*this, nullptr, "")), input_(*this) {
    // Written into this scene's own context rather than the current one, so Current finds this
    // scene whenever its context is current.
    runningScene.In(context_) = this;
}

Scene::~Scene() {
    base::AppContext::Scope app(context_);
    // Every created component gets its destruction call while the whole tree still exists.
    tearingDown_ = true;
    std::vector<Component*> all;
    CollectAll(*root_, all);
    // The plain pointers stay valid because QueueDestroy ignores requests once tearingDown_ is
    // set.
    for (Component* c : all) {
        if (c->created_ && !c->destroyCalled_) {
            c->destroyCalled_ = true;
            c->OnDestroy();
        }
    }
    // Released by hand because the members declared after root_, such as the queues, would
    // otherwise be destroyed before the tree.
    root_.reset();
}

Services& Scene::GetServices() const {
    if (!services_) throw std::logic_error("this scene runs without app services (a bare test scene)");
    return *services_;
}

void Scene::SetCanvasSize(Vec2 size) {
    if (size == canvasSize_) return;
    canvasSize_ = size;
    MarkDirty();
}

// ---- creation ------------------------------------------------------------------------------------------

void Scene::Build(const std::function<void()>& build) {
    base::AppContext::Scope app(context_);
    ++buildDepth_;
    try {
        build();
    } catch (...) {
        // Restores the depth so that later builds can reach zero and flush. Components queued
        // before the exception stay in the queue for the next flush.
        --buildDepth_;
        throw;
    }
    // A nested build takes the depth from 2 to 1 and leaves its components waiting; the outer one
    // reaches 0 and flushes them together.
    if (--buildDepth_ == 0) FlushCreate();
}

Node& Scene::Instantiate(const NodeTemplate& make, Node& parent) {
    Node* made = nullptr;
    // Within an outer build the copy's creation calls are still pending when this returns.
    Build([&] { made = &make(parent); });
    return *made;
}

void Scene::QueueCreate(Component& component) {
    pendingCreate_.emplace_back(component);
}

void Scene::FlushCreate() {
    if (flushingCreate_) return;  // a build inside a creation call: the running flush reaches its components
    flushingCreate_ = true;
    // Creation calls may add components (appended here) or switch nodes on and off.
    for (std::size_t i = 0; i < pendingCreate_.size(); ++i) {
        Component* c = pendingCreate_[i].Get();
        // Being under an inactive node drops the component from the queue without a creation call,
        // since the queue is cleared after the loop.
        if (!c || c->created_ || c->destroyed_ || !c->GetNode().ActiveInHierarchy()) continue;
        c->RunCreate();
        c->UpdateActivation();
    }
    pendingCreate_.clear();
    flushingCreate_ = false;
}

// ---- destruction ---------------------------------------------------------------------------------------

void Scene::QueueDestroy(Node& node) {
    if (!tearingDown_) pendingDestroyNodes_.emplace_back(node);
}

void Scene::QueueDestroy(Component& component) {
    if (!tearingDown_) pendingDestroyComponents_.emplace_back(component);
}

void Scene::FlushDestroy() {
    // Destruction calls may destroy more; repeat until nothing is left (bounded against a runaway chain).
    for (int round = 0; round < 16; ++round) {
        if (pendingDestroyComponents_.empty() && pendingDestroyNodes_.empty()) return;
        auto components = std::move(pendingDestroyComponents_);
        pendingDestroyComponents_.clear();
        auto nodes = std::move(pendingDestroyNodes_);
        pendingDestroyNodes_.clear();

        for (auto& ref : components) {
            Component* c = ref.Get();
            if (!c) continue;
            if (c->created_ && !c->destroyCalled_) {
                c->destroyCalled_ = true;
                c->OnDestroy();
            }
            Node& node = c->GetNode();
            auto& list = node.components_;
            auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
            if (it == list.end()) continue;
            // Ownership moves out first, so the component is deleted at the end of this iteration,
            // when the list and group_ no longer refer to it.
            std::unique_ptr<Component> owned = std::move(*it);
            list.erase(it);
            if (node.group_ == c) node.group_ = node.GetComponent<Group>();
        }
        for (auto& ref : nodes) {
            Node* node = ref.Get();
            // The root has no parent and is skipped, so it lasts until the scene ends.
            if (!node || !node->parent_) continue;
            std::vector<Component*> all;
            CollectAll(*node, all);
            // The whole subtree hears of its destruction before any of it is deleted;
            // destroyCalled_ spares components already told.
            for (Component* c : all) {
                if (c->created_ && !c->destroyCalled_) {
                    c->destroyCalled_ = true;
                    c->OnDestroy();
                }
            }
            auto& siblings = node->parent_->children_;
            auto it = std::find_if(siblings.begin(), siblings.end(),
                                   [node](const auto& p) { return p.get() == node; });
            if (it != siblings.end()) {
                std::unique_ptr<Node> owned = std::move(*it);
                siblings.erase(it);
            }
        }
        MarkDirty();
    }
}

void Scene::CollectAll(Node& node, std::vector<Component*>& out) {
    for (auto& c : node.components_) out.push_back(c.get());
    for (auto& child : node.children_) CollectAll(*child, out);
}

// ---- the frame -----------------------------------------------------------------------------------------

void Scene::CollectActive(Node& node, std::vector<Component*>& out) {
    // An inactive node cuts off its whole subtree.
    if (!node.ActiveInHierarchy()) return;
    for (auto& c : node.components_) {
        if (c->created_ && c->enabled_ && !c->destroyed_) out.push_back(c.get());
    }
    for (auto& child : node.children_) CollectActive(*child, out);
}

void Scene::SetApplicationPaused(bool paused) {
    if (paused == applicationPaused_) return;
    // Set before the calls, so a component that asks sees the new state and a nested call with the
    // same value returns at once.
    applicationPaused_ = paused;
    base::AppContext::Scope app(context_);
    // Plain pointers, as in a frame: a component destroyed by one of these calls goes at the frame's end.
    std::vector<Component*> active;
    CollectActive(*root_, active);
    for (Component* c : active) {
        if (c->IsActiveAndEnabled()) c->OnApplicationPause(paused);
    }
}

void Scene::Update(float dt) {
    base::AppContext::Scope app(context_);
    FlushCreate();
    ++frameCount_;
    deltaTime_ = dt;
    time_ += dt;

    // The list holds plain pointers: nothing is deleted before FlushDestroy at the end of the frame.
    frameList_.clear();
    CollectActive(*root_, frameList_);
    // Every start call comes before the first update, so OnUpdate can rely on what other listed
    // components set up in OnStart. Components created during these calls are not in the list and
    // wait for the next frame.
    for (Component* c : frameList_) {
        if (!c->started_ && c->IsActiveAndEnabled()) {
            c->started_ = true;
            c->OnStart();
        }
    }
    for (Component* c : frameList_) {
        // A component switched on after its turn in the start loop is active but not started, so
        // it gets no update yet.
        if (c->started_ && c->IsActiveAndEnabled()) c->OnUpdate(dt);
    }
    TickWaits(frameList_);
    if (dirty_) RunLayout();
    FlushDestroy();
    std::erase_if(waiters_, [](const Ref<Component>& r) {
        Component* c = r.Get();
        if (c && !c->waits_.empty()) return false;
        // Clearing the flag lets NoteWaiter list the component again when it starts another wait.
        if (c) c->listedAsWaiter_ = false;
        return true;
    });
}

void Scene::TickWaits(const std::vector<Component*>& components) {
    for (Component* c : components) {
        if (c->waits_.empty()) continue;
        // A callback may start new waits (they run from a later frame), cancel others, or destroy the
        // component.
        for (std::size_t i = 0; i < c->waits_.size(); ++i) {
            if (!c->IsActiveAndEnabled()) break;
            std::shared_ptr<detail::WaitState> wait = c->waits_[i];
            // A wait with startFrame 10 can run from frame 11 at the earliest. The small tolerance
            // absorbs rounding in the summed time: a clock 5e-10 short of the deadline still
            // counts as due.
            if (wait->done || frameCount_ <= wait->startFrame || time_ + 1e-9 < wait->deadline) continue;
            // Marked done before the callback runs, so the wait cannot fire twice; the entry is
            // erased only after the loop, keeping the indices steady.
            wait->done = true;
            auto then = std::move(wait->then);
            wait->then = nullptr;
            if (then) then();
        }
        std::erase_if(c->waits_, [](const auto& w) { return w->done; });
    }
}

void Scene::NoteWaiter(Component& component) {
    if (component.listedAsWaiter_) return;
    component.listedAsWaiter_ = true;
    waiters_.emplace_back(component);
}

std::optional<double> Scene::NextWaitIn() const {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& ref : waiters_) {
        const Component* c = ref.Get();
        // TickWaits does not run waits of inactive components, so counting them could report a due
        // wait that no frame would clear.
        if (!c || !c->IsActiveAndEnabled()) continue;
        for (const auto& w : c->waits_) {
            if (!w->done) best = std::min(best, w->deadline - time_);
        }
    }
    if (best == std::numeric_limits<double>::infinity()) return std::nullopt;
    // An overdue wait gives 0: at time 3.2, deadlines 3.0 and 5.0 leave best at -0.2.
    return std::max(0.0, best);
}

void Scene::SetAwake(Component& component, bool awake) {
    if (awake) {
        awake_.emplace_back(component);
    } else {
        // Removes every entry of the component, so one call with false undoes repeated calls with
        // true; dead references go too.
        std::erase_if(awake_, [&](const Ref<Component>& r) { return r.Get() == &component || !r.Get(); });
    }
}

bool Scene::IsBusy() const {
    if (!pendingDestroyNodes_.empty() || !pendingDestroyComponents_.empty() || !pendingCreate_.empty())
        return true;
    for (const auto& ref : awake_) {
        const Component* c = ref.Get();
        if (c && c->IsActiveAndEnabled()) return true;
    }
    return false;
}

// ---- layout --------------------------------------------------------------------------------------------

void Scene::LayoutNode(Node& node, std::vector<Component*>& scratch) {
    if (!node.ActiveInHierarchy()) return;
    // Children go first, so a parent's layout works from their finished sizes. The shared scratch
    // list is filled only after this recursion, which overwrites it.
    for (std::size_t i = 0; i < node.children_.size(); ++i) LayoutNode(*node.children_[i], scratch);
    scratch.clear();
    for (auto& c : node.components_) scratch.push_back(c.get());
    for (Component* c : scratch) {
        if (c->IsActiveAndEnabled()) c->OnLayout();
    }
}

void Scene::RunLayout() {
    // A group sized by its content changes its parent's layout: repeat while the pass changes something.
    std::vector<Component*> scratch;
    for (int pass = 0; pass < 4; ++pass) {
        dirty_ = false;
        LayoutNode(*root_, scratch);
        if (!dirty_) break;
    }
    // Left dirty even when the passes settled, so the new layout gets drawn.
    dirty_ = true;
}

// ---- hit testing ---------------------------------------------------------------------------------------

Node* Scene::HitTest(Vec2 p) const {
    return HitNode(*root_, CanvasRect(), Affine{}, p);
}

Node* Scene::HitNode(Node& node, const Rect& parentRect, const Affine& parentToCanvas, Vec2 p) const {
    if (!node.ActiveInHierarchy()) return nullptr;
    // A group that does not block touches hides its whole subtree from the search.
    if (node.group_ && node.group_->IsActiveAndEnabled() && !node.group_->BlocksTouches()) return nullptr;
    const Rect rect = node.LocalRectIn(parentRect);
    const Affine toCanvas = parentToCanvas * node.LocalToParentIn(parentRect);
    const auto toLocal = toCanvas.Inverse();
    if (!toLocal) return nullptr;  // scaled to nothing: neither it nor its children can be hit
    const bool inside = rect.Contains(toLocal->Apply(p));

    bool clips = false;
    for (const auto& c : node.components_) {
        if (c->IsActiveAndEnabled() && c->ClipsChildren()) clips = true;
    }
    // Children may reach outside their parent, so a miss on the parent rules them out only if it
    // clips.
    if (inside || !clips) {
        // Later siblings are tried first and win where they overlap; children win over their
        // parent.
        for (auto it = node.children_.rbegin(); it != node.children_.rend(); ++it) {
            if (Node* hit = HitNode(**it, rect, toCanvas, p)) return hit;
        }
    }
    if (!inside) return nullptr;
    for (const auto& c : node.components_) {
        if (c->IsActiveAndEnabled() && c->IsHitTarget()) return &node;
    }
    // A node without a hit target lets the search go on to the siblings before it.
    return nullptr;
}

}  // namespace platform
