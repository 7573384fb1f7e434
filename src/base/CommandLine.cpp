#include "base/CommandLine.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

namespace CommandLine {

std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        // --help and --version are "errors" that succeed: CLI11 prints them.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        // CLI11 names an unnamed app after argv[0]: the program's file name is enough.
        std::string program = app.get_name();
        if (program.empty() && argc > 0 && argv[0] != nullptr) program = argv[0];
        program = std::filesystem::path(program).filename().string();
        std::string message = e.what();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), message.c_str());
        return BadFlagExitCode;
    }
}

}  // namespace CommandLine
