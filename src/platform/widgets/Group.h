#pragma once

#include "platform/Component.h"

namespace platform {

// Opacity and interactivity for a whole subtree: the alpha multiplies everything drawn below this node, a
// non-interactable group makes every button and text field below it non-interactable, and a group that does
// not block touches lets taps pass through its subtree to what lies beneath.
class Group : public Component {
  public:
    Group() = default;
    explicit Group(float alpha) : alpha_(alpha) {}

    float Alpha() const { return alpha_; }
    void SetAlpha(float alpha);
    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    bool BlocksTouches() const { return blocksTouches_; }
    void SetBlocksTouches(bool blocks);

  private:
    float alpha_ = 1;
    bool interactable_ = true;
    bool blocksTouches_ = true;
};

// False when any enabled group on `node` or above it is not interactable.
bool IsInteractableInHierarchy(const class Node& node);

}  // namespace platform
