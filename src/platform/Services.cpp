/*
 * Takes ownership of the services handed in at start-up and finds the same set again through the
 * current scene.
 */
#include "platform/Services.h"

#include "platform/Scene.h"

namespace platform {

Services::Services(std::unique_ptr<Device> device, std::unique_ptr<Random> random,
                   std::unique_ptr<Fonts> fonts, std::unique_ptr<Pictures> pictures,
                   std::unique_ptr<Audio> audio)
    : device_(std::move(device)),
      random_(std::move(random)),
      fonts_(std::move(fonts)),
      pictures_(std::move(pictures)),
      audio_(std::move(audio)) {}

// Members are destroyed in reverse order of declaration: the queue first, the device last.
Services::~Services() = default;

Services* Services::Current() {
    Scene* scene = Scene::Current();
    return scene && scene->HasServices() ? &scene->GetServices() : nullptr;
}

}  // namespace platform
