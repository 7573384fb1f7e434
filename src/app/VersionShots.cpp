// The version check for moonfold-screenshots: a build older than the published version file.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "Shots.h"
#include "app/AppScene.h"
#include "platform/Scene.h"
#include "server/Server.h"

namespace {

namespace fs = std::filesystem;

// A room service on loopback whose static folder publishes a version newer than this build, for as long as
// the shot runs.
struct PublishedUpdate {
    PublishedUpdate() {
        folder =
            fs::temp_directory_path() / ("moonfold-shot-static-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder / "Const");
        std::ofstream(folder / "Const" / "version-Production.json")
            << R"({"latestAppVersion_ios":"9.0.0","latestAppVersion_android":"9.0.0","matchingVersion":"9.0"})";
        server::ServerSettings settings;
        settings.port = 0;
        settings.staticDir = folder;
        service = std::make_unique<server::Server>(settings);
        service->Start();
    }
    ~PublishedUpdate() {
        service->Stop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(service->Port()); }

    fs::path folder;
    std::unique_ptr<server::Server> service;
};

std::shared_ptr<PublishedUpdate> published;

}  // namespace

MOONFOLD_SCREENSHOTS(VersionShots) {
    // The title of a build (BuildInfo::Version) older than the file's 9.0.0: the update dialog over it.
    screenshots::Add({"update-dialog",
                      [](platform::Scene& scene) {
                          published = std::make_shared<PublishedUpdate>();
                          AppScene::Options options;
                          options.environment = Const::Environment::Production;
                          options.staticRoot = published->Root();
                          AppScene::Load(scene, options);
                      },
                      [](platform::Harness& app) {
                          // Real time for the fetch on the HTTP thread, then the dialog's opening.
                          app.AdvanceUntil(
                              [&app] {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  return app.TryFind("Modals/MessageModal") != nullptr;
                              },
                              600);
                          app.Advance(0.6f);
                          published.reset();
                      }});
}
