// moonfold: the game window.
#include <CLI/CLI.hpp>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "app/AppScene.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "platform/store/DataFolder.h"
#include "records/data/SaveKeys.h"
#include "shell/GUIDebugTool.h"

namespace {

// Copies the log's lines to the on-screen developer log, on the frame thread.
class DebugToolSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    explicit DebugToolSink(platform::MainQueue& frameQueue) : queue(frameQueue) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        std::string line(message.payload.data(), message.payload.size());
        queue.Post([line = std::move(line)] { GUIDebugTool::Log(line); });
    }
    void flush_() override {}

  private:
    platform::MainQueue& queue;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Moonfold: the hidden-piece board game for two players"};
    platform::RuntimeOptions runtime;
    runtime.AddFlags(cli);
    DataFolder::Options data;
    cli.add_option("--profile", data.profile, "Keep the saved data in a profile of its own (a second player)");
    std::string environment = Const::EnvironmentName(Const::BuildEnvironment()).data();
    cli.add_option("--env", environment, "Environment of the saved data and servers: Develop, Staging or Production")
        ->check(CLI::IsMember({"Develop", "Staging", "Production"}));
    std::string window;
    cli.add_option("--window", window, "Window size in pixels, WxH (for example 540x960)");
    CLI11_PARSE(cli, argc, argv);

    try {
        runtime.Apply();
        if (!window.empty()) runtime.ApplyWindowSize(window);
        if (std::string problem = DataFolder::CheckProfileName(data.profile); !data.profile.empty() && !problem.empty()) {
            throw std::invalid_argument("--profile: " + problem);
        }
        data.dataDir = runtime.dataFolder.string();
        runtime.dataFolder = DataFolder::Resolve(data);

        AppScene::Options options;
        options.environment = *Const::ParseEnvironment(environment);
        platform::Runtime app(runtime);
        std::shared_ptr<DebugToolSink> sink;
        if (options.environment == Const::Environment::Develop) {
            sink = std::make_shared<DebugToolSink>(app.GetServices().GetMainQueue());
            sink->set_level(spdlog::level::info);
            spdlog::default_logger()->sinks().push_back(sink);
        }
        app.Load([&options](platform::Scene& scene) { AppScene::Load(scene, options); });
        const int code = app.Run();
        if (sink) spdlog::default_logger()->sinks().pop_back();
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moonfold: %s\n", e.what());
        return 1;
    }
}
