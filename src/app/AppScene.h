#pragma once

#include <functional>
#include <string>

#include "platform/Node.h"
#include "platform/Scene.h"
#include "records/data/SaveKeys.h"

// The app's one scene: every single-instance component, every screen and every dialog template.
namespace AppScene {

struct Options {
    // Saved keys and the advertising test mode follow it; Develop also has the on-screen developer log.
    Const::Environment environment = Const::BuildEnvironment();
    // The developer log shown from the start (otherwise F12 shows it).
    bool debugOverlay = false;
    // Screens added before the app's own (tests use stand-ins for screens): the screen manager switches to
    // the first screen of an identifier, so a stand-in takes the place of the app's screen with its
    // identifier.
    std::function<void(platform::Node& frame)> moreScreens;
    // The room service (RoomManager::serverUrl, serverCaFile); empty keeps the room manager's default.
    std::string serverUrl;
    std::string serverCaFile;
    // The static file host of the version file (Const::Url::s3root); empty keeps the build's root for the
    // environment.
    std::string staticRoot;
};

// Opens the settings store in the running device's data folder as the store the saved data uses.
void OpenSavedData(platform::Scene& scene);

// Builds the scene (the saved data must be open). The data manager is created first and the screen manager
// last, so the player's record is loaded before the title screen opens. Everything it sets up belongs to the
// scene's own app (base::AppContext), so a rebuilt scene starts from these options again.
void Build(platform::Scene& scene, const Options& options);

// What the app runs: OpenSavedData, then Build.
void Load(platform::Scene& scene, const Options& options);

}  // namespace AppScene
