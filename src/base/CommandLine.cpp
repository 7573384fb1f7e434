/*
 * Binds lists of Flag to a CLI11 parser and turns the parser's exceptions into plain results. Add
 * does the binding for programs and for the two helpers that build a throwaway parser, so a flag
 * behaves alike in both. Parsing writes straight through each flag's target pointer, so the
 * targets must outlive the parser's use.
 */
#include "base/CommandLine.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace CommandLine {

void Add(CLI::App& app, const std::vector<Flag>& flags) {
    for (const Flag& flag : flags) {
        // One generic lambda serves each pointer type in the variant, and add_option picks the
        // conversion from the type pointed to.
        CLI::Option* option = std::visit(
            [&](auto* target) { return app.add_option(flag.name, *target, flag.help); }, flag.target);
        // Set only when given, since an empty name would replace the one the parser derives from
        // the target's type.
        if (!flag.typeName.empty()) option->type_name(flag.typeName);
        if (flag.check) option->check(flag.check);
    }
}

std::string ParseOnly(const std::vector<Flag>& flags, std::vector<std::string> arguments) {
    CLI::App app;
    Add(app, flags);
    std::reverse(arguments.begin(), arguments.end());  // the parser takes them last first
    try {
        app.parse(arguments);
        return {};
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
}

std::string Help(const std::vector<Flag>& flags) {
    CLI::App app;
    Add(app, flags);
    return app.help();
}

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
        // Drops the folders, so "/usr/bin/moonfold" is reported as "moonfold".
        program = std::filesystem::path(program).filename().string();
        std::string message = e.what();
        while (!message.empty() && message.back() == '\n') message.pop_back();
        std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), message.c_str());
        return BadFlagExitCode;
    }
}

}  // namespace CommandLine
