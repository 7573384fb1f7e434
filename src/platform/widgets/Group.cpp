/*
 * Stores the opacity, interactivity and touch blocking of a subtree, and tells whether the groups
 * around a node let it be used.
 */
#include "platform/widgets/Group.h"

#include <algorithm>

#include "platform/Node.h"

namespace platform {

void Group::SetAlpha(float alpha) {
    alpha = std::clamp(alpha, 0.f, 1.f);
    if (alpha == alpha_) return;
    alpha_ = alpha;
    MarkDirty();
}

void Group::SetInteractable(bool interactable) {
    if (interactable == interactable_) return;
    interactable_ = interactable;
    MarkDirty();
}

void Group::SetBlocksTouches(bool blocks) {
    if (blocks == blocksTouches_) return;
    blocksTouches_ = blocks;
    MarkDirty();
}

bool IsInteractableInHierarchy(const Node& node) {
    for (const Node* n = &node; n; n = n->Parent()) {
        for (const Group* g : n->GetComponents<Group>()) {
            // One enabled group that refuses is enough, and an interactable group nearer the node
            // cannot override it.
            if (g->IsEnabled() && !g->Interactable()) return false;
        }
    }
    return true;
}

}  // namespace platform
