// moonfold-gallery: the engine layer's gallery in a window (or a simulated phone with --device).
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <exception>

#include "Gallery.h"
#include "base/CommandLine.h"
#include "platform/Runtime.h"

// Parses the command line into runtime options, loads the gallery scene into the runtime and
// returns the result of its run as the exit code, or 1 after logging an exception.
int main(int argc, char** argv) {
    CLI::App cli("Shows every widget, picture and animation of the engine layer.", "moonfold-gallery");
    platform::RuntimeOptions options;
    options.title = "Moonfold gallery";
    CommandLine::Add(cli, options.Flags());
    if (auto exitCode = CommandLine::Parse(cli, argc, argv)) return *exitCode;
    try {
        // Apply must come before the next line, which moves the options away.
        options.Apply();
        platform::Runtime runtime(std::move(options));
        runtime.Load(gallery::Build);
        return runtime.Run();
    } catch (const std::exception& e) {
        spdlog::error("{}", e.what());
        return 1;
    }
}
