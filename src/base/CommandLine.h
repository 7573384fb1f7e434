#pragma once

// How every program reads its flags, so that they all end the same way: --help and --version print to
// standard output and end with 0; a bad flag ends with one line on standard error and exit code 2.
//
// Only the programs' own sources and CommandLine.cpp see the parser: a library describes its flags as a
// list of Flag, which a program adds to its command line with Add. That keeps the parser's large headers
// out of the libraries and their tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace CLI {
class App;
}

namespace CommandLine {

constexpr int BadFlagExitCode = 2;

// One flag with a value, as a library offers it to the programs that use it.
struct Flag {
    using Target = std::variant<std::string*, std::filesystem::path*, std::optional<std::uint64_t>*>;

    std::string name;  // "--lang"
    Target target;     // where the parsed value goes
    std::string help;
    std::string typeName = {};  // the value's name in --help; empty for the parser's own
    // Why a value is refused, or empty when it is taken; no check when empty.
    std::function<std::string(const std::string&)> check = {};
};

// Adds flags to a program's command line.
void Add(CLI::App& app, const std::vector<Flag>& flags);

// Parses the program's arguments into `app`. Returns the exit code when the program must end now (help,
// version or a bad flag, already reported), nothing when it goes on.
std::optional<int> Parse(CLI::App& app, int argc, const char* const* argv);

// For the libraries' tests, without a program around the flags: parses arguments (the program's name not
// included) against flags alone and returns the parser's message for a bad one, or empty when they are
// taken.
std::string ParseOnly(const std::vector<Flag>& flags, std::vector<std::string> arguments);
// The --help text of a command line holding only flags.
std::string Help(const std::vector<Flag>& flags);

}  // namespace CommandLine
