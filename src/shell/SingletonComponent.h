#pragma once

#include <spdlog/spdlog.h>

#include <typeinfo>

#include "base/AppContext.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "shell/SceneUtils.h"

// Base of the app's single-instance components (screen, dialog and sound managers...). The first instance
// that is created or looked up registers; any later one removes itself when it is created and never runs
// its own creation step.
//
//   class AudioManager : public SingletonComponent<AudioManager> {
//     protected:
//       void OnCreateInstance() override { ... }   // runs for the registered instance only
//   };
template <class T>
class SingletonComponent : public platform::Component {
  public:
    // The registered instance; when none is, the first active T of the current scene is registered.
    // Null (with an error in the log) when the scene carries no T.
    static T* Instance() {
        platform::Ref<T>& registered = instance;
        if (!registered.Get()) {
            if (platform::Scene* scene = SceneUtils::CurrentScene()) registered = scene->FindComponent<T>();
        }
        if (!registered.Get()) {
            spdlog::error("{}: no object in the scene carries this component", typeid(T).name());
        }
        return registered.Get();
    }

    // True when an instance is registered or can be found, without the error line of Instance().
    static bool Exists() {
        if (instance->Get()) return true;
        platform::Scene* scene = SceneUtils::CurrentScene();
        return scene && scene->FindComponent<T>() != nullptr;
    }

  protected:
    // The creation step: registration, then the derived class's own step if this is the instance.
    void OnCreate() final {
        if (CheckInstance()) OnCreateInstance();
    }
    virtual void OnCreateInstance() {}

    // Registers this component, or destroys it (the component only; its node stays) as a duplicate.
    bool CheckInstance() {
        T* self = static_cast<T*>(this);
        platform::Ref<T>& registered = instance;
        if (!registered.Get()) {
            registered = self;
            return true;
        }
        if (Instance() == self) return true;
        Destroy();
        return false;
    }

    // Class-level slot, one per T and app (base::AppField); a weak reference, so a destroyed instance
    // leaves it empty.
    static inline base::AppField<platform::Ref<T>> instance;
};
