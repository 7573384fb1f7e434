#include "shell/SceneUtils.h"

namespace SceneUtils {

namespace {

platform::Scene* currentScene = nullptr;

// Clears the current scene when its scene goes away, so no lookup reaches a destroyed scene.
class CurrentSceneMarker : public platform::Component {
  protected:
    void OnDestroy() override {
        if (currentScene == &GetScene()) currentScene = nullptr;
    }
};

}  // namespace

platform::Scene* CurrentScene() { return currentScene; }

void MakeCurrent(platform::Scene& scene) {
    currentScene = &scene;
    scene.Root().AddComponent<CurrentSceneMarker>();
}

platform::Node& SetParentWithReset(platform::Node& node, platform::Node& parent) {
    node.SetParent(parent);
    node.SetLocalPosition({0, 0});
    node.SetRotation(0);
    node.SetScale(1.0f);
    return node;
}

}  // namespace SceneUtils
