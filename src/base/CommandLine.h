#pragma once

// How every program reads its flags, so that they all end the same way: --help and --version print to
// standard output and end with 0; a bad flag ends with one line on standard error and exit code 2.

#include <optional>

namespace CLI {
class App;
}

namespace CommandLine {

constexpr int BadFlagExitCode = 2;

// Parses the program's arguments into `app`. Returns the exit code when the program must end now (help,
// version or a bad flag, already reported), nothing when it goes on.
std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv);

}  // namespace CommandLine
