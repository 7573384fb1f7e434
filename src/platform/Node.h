#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Ref.h"

namespace platform {

class Group;

// A node of the scene: a layout rectangle with a transform, an active flag, components, and children drawn in
// order (later children on top).
//
// The rectangle follows its parent's: `anchorMin`/`anchorMax` are normalised points of the parent rectangle
// ((0, 0) lower left, (1, 1) upper right) and the corner offsets move this rectangle's corners away from
// them. `position` is where the pivot sits relative to the anchors, `sizeDelta` how much larger the rectangle
// is than the span between the anchors. Rotation (degrees, counter-clockwise) and scale apply around the
// pivot. Setters return the node so that scene code can chain them:
//
//   root.AddChild("OkButton").Place({0.5f, 0}, {0, 120}, {320, 96});
class Node {
  public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    // --- identity and hierarchy -------------------------------------------------------------------------
    const std::string& Name() const { return name_; }
    Node& SetName(std::string name);
    Scene& GetScene() const { return *scene_; }
    Node* Parent() const { return parent_; }
    std::size_t ChildCount() const { return children_.size(); }
    Node& Child(std::size_t index) const { return *children_.at(index); }
    std::vector<Node*> Children() const;
    // A new child drawn above the existing ones.
    Node& AddChild(std::string name = {});
    // The first descendant along a path of names ("Header/Title"), active or not; null if there is none.
    Node* Find(std::string_view path) const;
    // The names from the scene root down to this node, joined by '/'.
    std::string Path() const;
    // Moves this node (with its subtree) to the end of `parent`'s children; local values are kept.
    Node& SetParent(Node& parent);
    std::size_t SiblingIndex() const;
    Node& SetSiblingIndex(std::size_t index);
    Node& SetAsLastSibling();
    Node& SetAsFirstSibling();
    // Removes this node and its subtree at the end of the frame; it stops being updated, drawn or hit at
    // once.
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }
    // Destroys every child (at the end of the frame).
    void DestroyChildren();

    // --- active flag ------------------------------------------------------------------------------------
    bool ActiveSelf() const { return activeSelf_; }
    // Active itself and every ancestor too: only such nodes are updated, drawn and hit.
    bool ActiveInHierarchy() const { return activeInHierarchy_ && !destroyed_; }
    Node& SetActive(bool active);

    // --- components -------------------------------------------------------------------------------------
    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    // The first component on this node that is (or derives from) T.
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // Depth first from this node, in draw order; inactive nodes are skipped unless `includeInactive`.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This node, then its ancestors.
    template <class T>
    T* GetComponentInParent() const;
    template <class T>
    T& GetOrAddComponent();
    template <class T>
    bool HasComponent() const {
        return GetComponent<T>() != nullptr;
    }
    std::size_t ComponentCount() const { return components_.size(); }

    // --- layout rectangle and transform ------------------------------------------------------------------
    Vec2 AnchorMin() const { return anchorMin_; }
    Vec2 AnchorMax() const { return anchorMax_; }
    Vec2 Pivot() const { return pivot_; }
    Vec2 Position() const { return position_; }
    Vec2 SizeDelta() const { return sizeDelta_; }
    Vec2 OffsetMin() const { return position_ - sizeDelta_.Scaled(pivot_); }
    Vec2 OffsetMax() const { return position_ + sizeDelta_.Scaled(Vec2{1, 1} - pivot_); }
    float Rotation() const { return rotation_; }
    Vec2 Scale() const { return scale_; }

    Node& SetAnchors(Vec2 min, Vec2 max);
    Node& SetAnchorMin(Vec2 min) { return SetAnchors(min, anchorMax_); }
    Node& SetAnchorMax(Vec2 max) { return SetAnchors(anchorMin_, max); }
    Node& SetPivot(Vec2 pivot);
    Node& SetPosition(Vec2 position);
    Node& SetSizeDelta(Vec2 sizeDelta);
    Node& SetOffsets(Vec2 offsetMin, Vec2 offsetMax);
    Node& SetOffsetMin(Vec2 offsetMin) { return SetOffsets(offsetMin, OffsetMax()); }
    Node& SetOffsetMax(Vec2 offsetMax) { return SetOffsets(OffsetMin(), offsetMax); }
    Node& SetRotation(float degrees);
    Node& SetScale(float uniform) { return SetScale(Vec2{uniform, uniform}); }
    Node& SetScale(Vec2 scale);

    // The rectangle's actual size, given the parent's.
    Vec2 Size() const;
    // Changes `sizeDelta` so that the rectangle gets this size.
    Node& SetSize(Vec2 size);
    // The pivot's position in the parent's space, whose origin is the parent's pivot.
    Vec2 LocalPosition() const;
    Node& SetLocalPosition(Vec2 local);

    // Anchors stretched over the whole parent, corners inset by `insets`.
    Node& Stretch(Padding insets = {});
    // Anchors at one normalised point of the parent, the pivot at the centre, `offset` from the anchor.
    Node& Place(Vec2 anchor, Vec2 offset, Vec2 size);

    // --- geometry ---------------------------------------------------------------------------------------
    // This node's rectangle in its own space (the pivot at the origin).
    Rect LocalRect() const;
    Affine LocalToParent() const;
    Affine LocalToCanvas() const;
    Vec2 ToCanvas(Vec2 local) const { return LocalToCanvas().Apply(local); }
    // The canvas point in this node's space; nothing when the node is scaled to zero.
    std::optional<Vec2> FromCanvas(Vec2 canvas) const;
    // The centre of the rectangle in canvas coordinates.
    Vec2 CanvasCenter() const { return ToCanvas(LocalRect().Center()); }
    // The smallest canvas-aligned rectangle around this node's rotated and scaled rectangle.
    Rect CanvasBounds() const;
    bool ContainsCanvasPoint(Vec2 canvas) const;

    Group* GetGroup() const { return group_; }
    const Lifetime& GetLifetime() const { return lifetime_; }

    // Geometry relative to a known parent rectangle (used by the scene's traversals).
    Rect LocalRectIn(const Rect& parentRect) const;
    Affine LocalToParentIn(const Rect& parentRect) const;

  private:
    friend class Scene;
    friend class Component;
    friend class Input;
    friend class Renderer;
    Node(Scene& scene, Node* parent, std::string name);

    void Attach(std::unique_ptr<Component> component);
    void PropagateActive();
    void Changed() const;
    Rect ParentRect() const;
    Vec2 PivotInParent(const Rect& parentRect) const;
    void MarkDestroyed();
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

    Scene* scene_;
    Node* parent_;
    std::string name_;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Group* group_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 position_{0, 0};
    Vec2 sizeDelta_{100, 100};
    float rotation_ = 0;
    Vec2 scale_{1, 1};
    Lifetime lifetime_;
};

// ---- template members ---------------------------------------------------------------------------------

template <class T, class... Args>
T& Node::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a Component type");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    Attach(std::move(owned));
    return ref;
}

template <class T>
T* Node::GetComponent() const {
    for (const auto& c : components_) {
        if (c->IsDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Node::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (c->IsDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T>
void Node::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
    if (destroyed_ || (!includeInactive && !activeInHierarchy_)) return;
    for (const auto& c : components_) {
        if (c->IsDestroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) {
            out.push_back(t);
            if (firstOnly) return;
        }
    }
    for (const auto& child : children_) {
        child->CollectInChildren(out, includeInactive, firstOnly);
        if (firstOnly && !out.empty()) return;
    }
}

template <class T>
T* Node::GetComponentInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, true);
    return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive, false);
    return out;
}

template <class T>
T* Node::GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_) {
        if (auto* t = n->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
T& Node::GetOrAddComponent() {
    if (auto* t = GetComponent<T>()) return *t;
    return AddComponent<T>();
}

template <class T>
T* Component::GetComponent() const {
    return node_->GetComponent<T>();
}

template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return node_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace platform
