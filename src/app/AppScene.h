#pragma once

#include <functional>

#include "platform/Node.h"
#include "platform/Scene.h"
#include "records/data/SaveKeys.h"

// The app's one scene: every single-instance component, every screen and every dialog template.
namespace AppScene {

struct Options {
    // Saved keys and the advertising test mode follow it; Develop also shows the on-screen developer log.
    Const::Environment environment = Const::BuildEnvironment();
    // Screens added after the app's own, before the screen manager collects them (tests use stand-ins for
    // screens that are not part of the app yet).
    std::function<void(platform::Node& frame)> moreScreens;
};

// Opens the settings store in the running device's data folder as the store the saved data uses.
void OpenSavedData(platform::Scene& scene);

// Builds the scene (the saved data must be open). The data manager is created first and the screen manager
// last, so the player's record is loaded before the title screen opens.
void Build(platform::Scene& scene, const Options& options);

// What the app runs: OpenSavedData, then Build.
void Load(platform::Scene& scene, const Options& options);

}  // namespace AppScene
