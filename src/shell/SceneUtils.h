#pragma once

#include <vector>

#include "platform/Node.h"
#include "platform/Scene.h"

// Scene helpers of the app shell.
namespace SceneUtils {

// The scene of the current app (platform::Scene::Current). Class-level lookups (single instances, interface
// searches) search it.
platform::Scene* CurrentScene();
// Makes `scene`'s app the current one until another is, or the scene ends (a scene is current by itself
// while it builds and runs frames; tests and tools call this for the code between).
void MakeCurrent(platform::Scene& scene);

// Makes `node` a child of `parent` with its local placement reset: position zero, no rotation, scale one.
platform::Node& SetParentWithReset(platform::Node& node, platform::Node& parent);

}  // namespace SceneUtils

namespace InterfaceUtils {

// Every active component of the current scene that implements T, in scene order.
template <class T>
std::vector<T*> FindObjectOfInterfaces() {
    platform::Scene* scene = SceneUtils::CurrentScene();
    if (!scene) return {};
    return scene->FindComponents<T>();
}

}  // namespace InterfaceUtils

// Component shortcuts to the node's component operations.
namespace Extensions {

template <class T>
T& AddComponent(platform::Component& component) {
    return component.GetNode().AddComponent<T>();
}

template <class T>
T& GetOrAddComponent(platform::Component& component) {
    return component.GetNode().GetOrAddComponent<T>();
}

template <class T>
bool HasComponent(const platform::Component& component) {
    return component.GetNode().HasComponent<T>();
}

}  // namespace Extensions
