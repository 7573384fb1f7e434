/*
 * Forwards the current-scene lookup and switch to platform::Scene, and reparents a node while
 * dropping its old position, rotation and scale.
 */
#include "shell/SceneUtils.h"

namespace SceneUtils {

platform::Scene* CurrentScene() {
    return platform::Scene::Current();
}

void MakeCurrent(platform::Scene& scene) {
    scene.MakeCurrent();
}

platform::Node& SetParentWithReset(platform::Node& node, platform::Node& parent) {
    node.SetParent(parent);
    node.SetLocalPosition({0, 0});
    node.SetRotation(0);
    node.SetScale(1.0f);
    return node;
}

}  // namespace SceneUtils
