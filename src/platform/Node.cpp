/*
 * Implements the scene tree: ownership, activation, deferred destruction and the anchor-based
 * rectangle arithmetic. A parent owns its children through unique_ptr while parent_ is a plain
 * back pointer, so moving a node hands ownership from one list to another. Setters such as
 * SetPosition compare first and mark the scene dirty only for a real difference. Rectangles and
 * transforms are not cached here: they are worked out through the parent chain on each call.
 */
#include "platform/Node.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Scene.h"
#include "platform/widgets/Group.h"

namespace platform {

Node::Node(Scene& scene, Node* parent, std::string name)
    : scene_(&scene), parent_(parent), name_(std::move(name)) {
    // Takes the parent's effective state, so a child added under an inactive node starts inactive
    // without a propagation pass.
    activeInHierarchy_ = parent_ ? parent_->activeInHierarchy_ : true;
}

Node::~Node() = default;

Node& Node::SetName(std::string name) {
    name_ = std::move(name);
    return *this;
}

std::vector<Node*> Node::Children() const {
    std::vector<Node*> out;
    out.reserve(children_.size());
    for (const auto& c : children_) out.push_back(c.get());
    return out;
}

Node& Node::AddChild(std::string name) {
    // The constructor is private, which rules out std::make_unique here.
    children_.push_back(std::unique_ptr<Node>(new Node(*scene_, this, std::move(name))));
    Changed();
    return *children_.back();
}

// Takes the first undestroyed match at each level and never backtracks: with two children named
// "A", only the first is searched for "A/B". Empty parts are skipped, so "A//B" equals "A/B", and
// an empty path returns this node itself.
Node* Node::Find(std::string_view path) const {
    const Node* node = this;
    while (!path.empty() && node) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Node* next = nullptr;
        for (const auto& child : node->children_) {
            if (!child->destroyed_ && child->name_ == part) {
                next = child.get();
                break;
            }
        }
        node = next;
    }
    return const_cast<Node*>(node);
}

std::string Node::Path() const {
    // The root adds nothing, so paths begin with the name of one of its children.
    if (!parent_) return {};
    const std::string above = parent_->Path();
    return above.empty() ? name_ : above + "/" + name_;
}

Node& Node::SetParent(Node& parent) {
    if (!parent_) throw std::logic_error("the scene root cannot be moved");
    if (&parent == parent_) return SetAsLastSibling();
    // The climb starts at the new parent itself, so it also rejects making a node its own child. A
    // cycle would cut the subtree off from the root.
    for (const Node* n = &parent; n; n = n->parent_) {
        if (n == this) throw std::logic_error("a node cannot become a child of its own subtree");
    }
    auto& siblings = parent_->children_;
    auto it =
        std::find_if(siblings.begin(), siblings.end(), [this](const auto& p) { return p.get() == this; });
    // Ownership is moved out before the erase; erasing a slot that still owned this node would
    // delete it.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    parent_ = &parent;
    parent.children_.push_back(std::move(self));
    // The new ancestors may differ in activity from the old ones, so the effective flag is worked
    // out again after parent_ has changed.
    PropagateActive();
    Changed();
    return *this;
}

std::size_t Node::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) return i;
    }
    return 0;
}

Node& Node::SetSiblingIndex(std::size_t index) {
    if (!parent_) return *this;
    auto& siblings = parent_->children_;
    const std::size_t from = SiblingIndex();
    index = std::min(index, siblings.size() - 1);
    if (from == index) return *this;
    std::unique_ptr<Node> self = std::move(siblings[from]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(from));
    // The index counts places after the removal: moving A to 1 in A, B, C first leaves B, C, then
    // inserts before C, giving B, A, C.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(self));
    Changed();
    return *this;
}

Node& Node::SetAsLastSibling() {
    return parent_ ? SetSiblingIndex(parent_->children_.size() - 1) : *this;
}

Node& Node::SetAsFirstSibling() {
    return SetSiblingIndex(0);
}

void Node::Destroy() {
    // A node already marked, directly or through an ancestor, is not queued a second time.
    if (destroyed_) return;
    if (!parent_) throw std::logic_error("the scene root cannot be destroyed");
    // Components stop at once (deactivation calls, waits); deletion follows at the end of the frame.
    MarkDestroyed();
    scene_->QueueDestroy(*this);
    Changed();
}

void Node::MarkDestroyed() {
    destroyed_ = true;
    for (auto& c : components_) {
        c->StopWaits();
        c->UpdateActivation();
    }
    for (auto& child : children_) child->MarkDestroyed();
}

void Node::DestroyChildren() {
    for (auto& child : children_) child->Destroy();
}

Node& Node::SetActive(bool active) {
    if (activeSelf_ == active) return *this;
    activeSelf_ = active;
    PropagateActive();
    Changed();
    return *this;
}

void Node::PropagateActive() {
    const bool now = activeSelf_ && (parent_ ? parent_->activeInHierarchy_ : true);
    // If the result is the same here, nothing below can change either, so the subtree is skipped.
    // Switching on a child of an inactive parent ends at this line.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    // Components of nodes that just became active are created now (unless a build is still running); then
    // every component learns whether it is active.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // Access goes by index because a callback that attaches a component to this node can grow
        // the vector and invalidate iterators.
        Component& c = *components_[i];
        if (now && !c.created_ && !c.destroyed_ && !scene_->IsBuilding()) c.RunCreate();
        c.UpdateActivation();
    }
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateActive();
}

void Node::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.node_ = this;
    // Only the first Group attached is remembered; later ones do not replace it.
    if (auto* group = dynamic_cast<Group*>(&c); group && !group_) group_ = group;
    components_.push_back(std::move(component));
    c.OnAttached();
    // During a build, creation is queued. Otherwise an active node creates the component at once,
    // and an inactive one leaves it to PropagateActive.
    if (scene_->IsBuilding()) {
        scene_->QueueCreate(c);
    } else if (ActiveInHierarchy()) {
        c.RunCreate();
        c.UpdateActivation();
    }
    Changed();
}

void Node::Changed() const {
    scene_->MarkDirty();
}

// ---- layout rectangle ---------------------------------------------------------------------------------

Node& Node::SetAnchors(Vec2 min, Vec2 max) {
    if (min == anchorMin_ && max == anchorMax_) return *this;
    anchorMin_ = min;
    anchorMax_ = max;
    Changed();
    return *this;
}

Node& Node::SetPivot(Vec2 pivot) {
    if (pivot == pivot_) return *this;
    // Keep the rectangle where it is: the offsets stay, the position follows the pivot.
    const Vec2 offMin = OffsetMin(), offMax = OffsetMax();
    // The offsets had to be read first, since they depend on pivot_. With size delta 100 and
    // position 0, moving the pivot from 0.5 to 0 keeps offsets -50 and 50 and makes the position
    // -50.
    pivot_ = pivot;
    return SetOffsets(offMin, offMax);
}

Node& Node::SetPosition(Vec2 position) {
    if (position == position_) return *this;
    position_ = position;
    Changed();
    return *this;
}

Node& Node::SetSizeDelta(Vec2 sizeDelta) {
    if (sizeDelta == sizeDelta_) return *this;
    sizeDelta_ = sizeDelta;
    Changed();
    return *this;
}

Node& Node::SetOffsets(Vec2 offsetMin, Vec2 offsetMax) {
    const Vec2 size = offsetMax - offsetMin;
    // Inverts OffsetMin and OffsetMax: offsets (10, 20) and (110, 70) with a centred pivot give
    // size delta (100, 50) and position (60, 45).
    const Vec2 position = offsetMin + size.Scaled(pivot_);
    if (size == sizeDelta_ && position == position_) return *this;
    sizeDelta_ = size;
    position_ = position;
    Changed();
    return *this;
}

Node& Node::SetRotation(float degrees) {
    if (degrees == rotation_) return *this;
    rotation_ = degrees;
    Changed();
    return *this;
}

Node& Node::SetScale(Vec2 scale) {
    if (scale == scale_) return *this;
    scale_ = scale;
    Changed();
    return *this;
}

Rect Node::ParentRect() const {
    if (!parent_) return {{0, 0}, scene_->CanvasSize()};
    return parent_->LocalRect();
}

Vec2 Node::Size() const {
    return LocalRectIn(ParentRect()).Size();
}

Node& Node::SetSize(Vec2 size) {
    // The span is what the anchors already contribute. If they cover half of a parent 400 wide,
    // that is 200, so a requested width of 300 stores a delta of 100.
    const Vec2 span = ParentRect().Size().Scaled(anchorMax_ - anchorMin_);
    return SetSizeDelta(size - span);
}

Vec2 Node::PivotInParent(const Rect& parentRect) const {
    const Vec2 parentSize = parentRect.Size();
    const Vec2 aMin = parentRect.min + parentSize.Scaled(anchorMin_);
    const Vec2 aMax = parentRect.min + parentSize.Scaled(anchorMax_);
    // For a parent from x = -200 to 200, anchors 0 and 0.5 lie at -200 and 0; a pivot of 0.5 gives
    // -100, to which position_ is added.
    return aMin + (aMax - aMin).Scaled(pivot_) + position_;
}

Rect Node::LocalRectIn(const Rect& parentRect) const {
    // The root ignores its own anchors and size and covers the canvas, with its origin at the
    // lower-left corner.
    if (!parent_) return {{0, 0}, scene_->CanvasSize()};
    const Vec2 span = parentRect.Size().Scaled(anchorMax_ - anchorMin_);
    const Vec2 size = span + sizeDelta_;
    // Puts the pivot at the origin: a width of 100 with pivot 0.25 runs from -25 to 75.
    const Vec2 lower = -size.Scaled(pivot_);
    return {lower, lower + size};
}

Affine Node::LocalToParentIn(const Rect& parentRect) const {
    if (!parent_) return {};
    // The rightmost factor applies first: scale, then rotate about the pivot, then move the pivot
    // into place. Another order would let scale or rotation shift the pivot.
    return Affine::Translate(PivotInParent(parentRect)) * Affine::Rotate(rotation_) * Affine::Scale(scale_);
}

Rect Node::LocalRect() const {
    return LocalRectIn(ParentRect());
}

Affine Node::LocalToParent() const {
    return LocalToParentIn(ParentRect());
}

Affine Node::LocalToCanvas() const {
    Affine m = LocalToParent();
    for (const Node* n = parent_; n; n = n->parent_) m = n->LocalToParent() * m;
    return m;
}

Vec2 Node::LocalPosition() const {
    return PivotInParent(ParentRect());
}

Node& Node::SetLocalPosition(Vec2 local) {
    const Vec2 current = LocalPosition();
    return SetPosition(position_ + (local - current));
}

Node& Node::Stretch(Padding insets) {
    SetAnchors({0, 0}, {1, 1});
    return SetOffsets({insets.left, insets.bottom}, {-insets.right, -insets.top});
}

Node& Node::Place(Vec2 anchor, Vec2 offset, Vec2 size) {
    SetAnchors(anchor, anchor);
    // Written directly because SetPivot would adjust the position to keep the old rectangle, and
    // position and size are replaced below anyway. Changed is called here since the two setters
    // that follow may find nothing different.
    pivot_ = {0.5f, 0.5f};
    Changed();
    SetSizeDelta(size);
    return SetPosition(offset);
}

std::optional<Vec2> Node::FromCanvas(Vec2 canvas) const {
    auto inverse = LocalToCanvas().Inverse();
    if (!inverse) return std::nullopt;
    return inverse->Apply(canvas);
}

Rect Node::CanvasBounds() const {
    const Rect r = LocalRect();
    const Affine m = LocalToCanvas();
    const Vec2 corners[4] = {m.Apply(r.min), m.Apply({r.max.x, r.min.y}), m.Apply(r.max),
                             m.Apply({r.min.x, r.max.y})};
    // Starts at a real corner, so the bounds do not stretch to include the canvas origin. All four
    // corners are compared because rotation can make a different one the extreme.
    Rect out{corners[0], corners[0]};
    for (const Vec2& p : corners) {
        out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y)};
        out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y)};
    }
    return out;
}

bool Node::ContainsCanvasPoint(Vec2 canvas) const {
    auto local = FromCanvas(canvas);
    // Testing in local space follows the rotated shape rather than the wider CanvasBounds; a node
    // without an inverse contains no point.
    return local && LocalRect().Contains(*local);
}

}  // namespace platform
