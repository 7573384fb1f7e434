// moonfold: the game window.
#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/AppScene.h"
#include "app/RoomServiceOption.h"
#include "base/CommandLine.h"
#include "platform/Runtime.h"
#include "platform/Services.h"
#include "platform/store/DataFolder.h"
#include "records/data/SaveKeys.h"
#include "shell/GUIDebugTool.h"

namespace {

// Copies the log's lines to the on-screen developer log, on the frame thread.
class DebugToolSink : public spdlog::sinks::base_sink<std::mutex> {
  public:
    // The queue is kept by reference, so it has to outlive the sink.
    explicit DebugToolSink(platform::MainQueue& frameQueue) : queue(frameQueue) {}

  protected:
    void sink_it_(const spdlog::details::log_msg& message) override {
        // The payload is a view that need not outlast this call, while the posted task runs later,
        // so the text is copied and then moved into the task.
        std::string line(message.payload.data(), message.payload.size());
        queue.Post([line = std::move(line)] { GUIDebugTool::Log(line); });
    }
    // Lines go to the queue as they arrive, so there is nothing held back to flush.
    void flush_() override {}

  private:
    platform::MainQueue& queue;
};

// --window WxH: the desktop screen (and so the window) of that many pixels. A simulated phone keeps its own
// screen, shown scaled to fit the desktop.
void ApplyWindowSize(platform::RuntimeOptions& runtime, const std::string& value) {
    int width = 0, height = 0;
    // Catches trailing text: "540x960" fills two values and passes, "540x960px" also reads the 'p'
    // and gives 3, and "540" gives 1, so both of those are refused.
    char extra = 0;
    using Options = platform::RuntimeOptions;
    if (std::sscanf(value.c_str(), "%dx%d%c", &width, &height, &extra) != 2 ||
        width < Options::MinWindowWidth || height < Options::MinWindowHeight || width > 8192 ||
        height > 8192) {
        throw std::invalid_argument(
            fmt::format("--window takes WIDTHxHEIGHT in pixels, at least {}x{}, not '{}'",
                        Options::MinWindowWidth, Options::MinWindowHeight, value));
    }
    if (runtime.simulatedDevice) {
        throw std::invalid_argument(
            "--window sets the desktop screen; with --device the window shows that phone");
    }
    runtime.device.width = width;
    runtime.device.height = height;
}

}  // namespace

// Flags are parsed first and checked further inside the try block, which then builds the hosted
// service, the runtime and the scene in that order. Returns the run's own code, the parser's code
// when the program must end early, or 1 after an exception.
int main(int argc, char** argv) {
    CLI::App cli{"Moonfold: the hidden-piece board game for two players"};
    platform::RuntimeOptions runtime;
    CommandLine::Add(cli, runtime.Flags());
    DataFolder::Options data;
    cli.add_option("--profile", data.profile,
                   "Keep the saved data in a profile of its own (a second player)");
    // Starts as the build's own environment, which stays in force when --env is not given.
    std::string environment = Const::EnvironmentName(Const::BuildEnvironment()).data();
    cli.add_option("--env", environment,
                   "Environment of the saved data and servers: Develop, Staging or Production")
        ->check(CLI::IsMember({"Develop", "Staging", "Production"}));
    std::string window;
    cli.add_option("--window", window, "Window size in pixels, WxH (for example 540x960)");
    bool debugOverlay = false;
    cli.add_flag("--debug-overlay", debugOverlay,
                 "Develop builds: show the on-screen developer log from the start (F12 shows and hides it)");
    std::optional<std::string> server;
    cli.add_option(
        "--server", server,
        std::string("Room service for online matches, ws://HOST:PORT or wss://HOST[:PORT] (default: ") +
            RoomServiceOption::DefaultHelp + ")");
    std::optional<std::string> serverCa;
    cli.add_option(
           "--server-ca", serverCa,
           "PEM file of certificate authorities a wss:// server's certificate may chain to, besides the "
           "system's")
        ->check(CLI::ExistingFile);
    if (auto exitCode = CommandLine::Parse(cli, argc, argv)) return *exitCode;

    try {
        runtime.Apply();
        if (!window.empty()) ApplyWindowSize(runtime, window);
        // An empty name means no profile was asked for, so the check's answer counts only for a
        // name that was given.
        if (std::string problem = DataFolder::CheckProfileName(data.profile);
            !data.profile.empty() && !problem.empty()) {
            throw std::invalid_argument("--profile: " + problem);
        }
        // The folder from the runtime options is the base that the profile is resolved against,
        // and the result replaces it. This has to happen before the runtime is built from these
        // options.
        data.dataDir = runtime.dataFolder.string();
        runtime.dataFolder = DataFolder::Resolve(data);

        AppScene::Options options;
        // Dereferenced without a test: the name is either the build's own or one that --env
        // accepts, so a name added to that list must also be known to ParseEnvironment.
        options.environment = *Const::ParseEnvironment(environment);
        options.debugOverlay = debugOverlay;
        // Before the app and its scene: the scene's connection closes before the hosted service stops.
        RoomServiceOption::HostedService hostedService = RoomServiceOption::Apply(server, serverCa, options);
        platform::Runtime app(runtime);
        std::shared_ptr<DebugToolSink> sink;
        if (options.environment == Const::Environment::Develop) {
            sink = std::make_shared<DebugToolSink>(app.GetServices().GetMainQueue());
            // Debug and trace lines stay off the on-screen log, whatever level the logger itself
            // lets through.
            sink->set_level(spdlog::level::info);
            spdlog::default_logger()->sinks().push_back(sink);
        }
        // The lambda holds the options by reference, which works because they outlive the app in
        // this block.
        app.Load([&options](platform::Scene& scene) { AppScene::Load(scene, options); });
        const int code = app.Run();
        // The sink refers to the app's queue, so it comes off the logger before the app is
        // destroyed. pop_back takes the last sink, so this relies on no other one having been
        // added after it.
        if (sink) spdlog::default_logger()->sinks().pop_back();
        return code;
    } catch (const std::exception& e) {
        // A value refused in this block, such as a window that is too small, ends with 1, not with
        // the 2 of a flag the parser refuses.
        std::fprintf(stderr, "moonfold: %s\n", e.what());
        return 1;
    }
}
