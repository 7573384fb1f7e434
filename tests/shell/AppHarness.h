#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Harness.h"
#include "app/AppScene.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/store/Prefs.h"
#include "records/data/DataManager.h"
#include "records/data/SaveKeys.h"
#include "shell/ModalManager.h"
#include "shell/Screens.h"
#include "shell/View.h"
#include "shell/ViewManager.h"

// The whole app scene, headless, driven like a player (see Harness).
struct AppHarnessOptions {
    std::string language = "ja";
    std::string device = "desktop";
    Const::Environment environment = Const::Environment::Develop;
    bool debugOverlay = false;
    // Runs once, on the fresh settings store, before the scene is built (what a previous run left).
    std::function<void(Prefs&)> savedBefore;
    // Runs in the new app before each build of its scene (a reload too): its class-level settings, such as
    // RoomManager::serverUrl, and handlers on its class-level events.
    std::function<void()> configure;
    std::function<void(platform::Node& frame)> moreScreens;
    // Where the title's version check fetches from. The default refuses the connection at once (nothing
    // listens on the discard port), so a test meets no version file unless it serves one.
    std::string staticRoot = "http://127.0.0.1:9";
    // The fixed step of scene time per frame.
    float frameSeconds = 1.f / 60;
    bool window = false;  // a real window instead of the offscreen canvas (see Harness::Options)
};

class AppHarness {
  public:
    static constexpr const char* Title = "Screens/Frame/Title";

    explicit AppHarness(AppHarnessOptions options = {}) {
        auto savedBefore = std::make_shared<std::function<void(Prefs&)>>(std::move(options.savedBefore));
        auto configure = std::move(options.configure);
        AppScene::Options scene;
        scene.environment = options.environment;
        scene.moreScreens = std::move(options.moreScreens);
        scene.debugOverlay = options.debugOverlay;
        scene.staticRoot = options.staticRoot;
        platform::Harness::Options harness;
        harness.language = options.language;
        harness.device = options.device;
        harness.frameSeconds = options.frameSeconds;
        harness.window = options.window;
        run = std::make_unique<platform::Harness>(
            [savedBefore, configure, scene](platform::Scene& s) {
                if (configure) configure();
                AppScene::OpenSavedData(s);
                if (*savedBefore) {
                    (*savedBefore)(Prefs::Shared());
                    *savedBefore = nullptr;  // a reloaded scene finds what the first run saved
                }
                AppScene::Build(s, scene);
            },
            harness);
    }

    platform::Harness& operator*() { return *run; }
    platform::Harness* operator->() { return run.get(); }

    // Lets every running animation (a dialog's opening or closing) finish.
    void Settle() { run->Advance(0.5f); }

    static std::string Screen(const char* name) { return std::string("Screens/Frame/") + name; }

    // The open dialog copies, oldest first.
    std::vector<platform::Node*> Dialogs() {
        std::vector<platform::Node*> open;
        for (platform::Node* child : run->Find("Modals").Children()) {
            if (!child->IsDestroyed()) open.push_back(child);
        }
        return open;
    }

    ViewManager& Views() { return *ViewManager::Instance(); }
    // Runs `code` in this app (see platform::Harness::Run).
    void Run(const std::function<void()>& code) { run->Run(code); }

  private:
    std::unique_ptr<platform::Harness> run;
};

// A stand-in for a screen that is not part of the app yet: it records what happens to it.
class ProbeView : public platform::Component, public IView {
  public:
    explicit ProbeView(Const::View view) : type(view) {}
    Const::View viewType() const override { return type; }
    platform::Node& origin() override { return GetNode(); }
    void Open() override { Note(GetNode().ActiveSelf() ? "open(shown)" : "open(hidden)"); }
    void Close() override { Note(GetNode().ActiveSelf() ? "close(shown)" : "close(hidden)"); }

    Const::View type;
    std::vector<std::string> events;
    // When set, events also go to this shared log, prefixed by the screen's name.
    std::vector<std::string>* log = nullptr;

  private:
    void Note(const std::string& what) {
        events.push_back(what);
        if (log) log->push_back(std::string(Const::ToString(type)) + " " + what);
    }
};

// A stand-in for the starting-layout screen: it keeps the mode the title gave it.
class PutPieceProbe : public ProbeView, public IPutPieceView {
  public:
    PutPieceProbe() : ProbeView(Const::View::PutPiece) {}
    void SetGameMode(Const::GameMode value) override { mode = value; }

    Const::GameMode mode = Const::GameMode::None;
};
