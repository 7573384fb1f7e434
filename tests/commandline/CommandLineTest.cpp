// The flag parsing every program shares: whatever is wrong with the flags, one line on standard error and
// exit code 2; help and version end with 0; good flags let the program go on.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "base/CommandLine.h"

namespace {

// The result of one parse. An empty `exitCode` means that the program may go on; otherwise it is
// the code to end with. `out` and `err` hold what the parse printed.
struct Outcome {
    std::optional<int> exitCode;
    std::string out;
    std::string err;
};

// Parses `args`, given without the program's name, with a fresh app each time, so no value or
// error carries over between cases. The vector is taken by value because the name is inserted in
// front of it.
Outcome ParseWith(std::vector<const char*> args) {
    CLI::App app{"a test program", "test-program"};
    app.set_version_flag("--version", "1.2.3");
    int threads = 1;
    std::string level = "info";
    app.add_option("--threads", threads, "threads")->check(CLI::Range(1, 8));
    app.add_option("--level", level, "level")->check(CLI::IsMember({"info", "warn"}));
    // CLI11 takes the first argument for the program's path and does not parse it as a flag.
    // Without this line the first flag of each case would be swallowed.
    args.insert(args.begin(), "/usr/bin/test-program");
    // GoogleTest allows one capture per stream at a time, so both must be ended below before the
    // next call starts its own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Outcome outcome;
    outcome.exitCode = CommandLine::Parse(app, static_cast<int>(args.size()), args.data());
    outcome.out = testing::internal::GetCapturedStdout();
    outcome.err = testing::internal::GetCapturedStderr();
    return outcome;
}

TEST(CommandLineTest, EveryKindOfBadFlagEndsWithOneLineAndExitCode2) {
    const struct {
        const char* what;
        std::vector<const char*> args;
    } cases[] = {
        {"out of range", {"--threads", "0"}},
        {"not a number", {"--threads", "many"}},
        {"not one of the choices", {"--level", "loud"}},
        {"no value", {"--threads"}},
        {"an unknown flag", {"--colour", "red"}},
        {"a stray argument", {"extra"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome outcome = ParseWith(c.args);
        EXPECT_EQ(outcome.exitCode, std::optional<int>(2));
        // Searching backwards from position 0 can only match at the very start, so 0 means that
        // the line begins with the bare program name, without the "/usr/bin/" passed in.
        EXPECT_EQ(outcome.err.rfind("test-program: ", 0), 0u) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    }
}

TEST(CommandLineTest, HelpAndVersionPrintAndEndWithZero) {
    Outcome help = ParseWith({"--help"});
    EXPECT_EQ(help.exitCode, std::optional<int>(0));
    EXPECT_NE(help.out.find("--threads"), std::string::npos) << help.out;
    Outcome version = ParseWith({"--version"});
    EXPECT_EQ(version.exitCode, std::optional<int>(0));
    EXPECT_NE(version.out.find("1.2.3"), std::string::npos) << version.out;
}

TEST(CommandLineTest, GoodFlagsLetTheProgramGoOn) {
    Outcome outcome = ParseWith({"--threads", "4", "--level", "warn"});
    EXPECT_FALSE(outcome.exitCode.has_value());
    EXPECT_TRUE(outcome.err.empty()) << outcome.err;
}

}  // namespace
