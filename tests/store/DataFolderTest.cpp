/*
 * Checks how the data folder is chosen from environment variables and command-line options, and
 * which profile names are refused. Parse and Refusal run the same flag parser over fresh options:
 * Parse expects no error and passes the filled options on to DataFolder::Resolve, while Refusal
 * returns the parser's message. The environment belongs to the whole process, so tests that depend
 * on it pin the variables with ScopedEnv, which must stay in scope until the last check.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/store/DataFolder.h"

namespace {

// Sets or clears an environment variable for one test and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* variable, const char* value) : name(variable) {
        // Copied before the change below, because setenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(name)) saved = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // No saved value means the variable did not exist, which differs from existing with an
        // empty text.
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name;
    std::optional<std::string> saved;
};

DataFolder::Options Parse(std::vector<std::string> arguments) {
    DataFolder::Options options;
    const std::string error = CommandLine::ParseOnly(DataFolder::Flags(options), std::move(arguments));
    EXPECT_EQ(error, "");
    return options;
}

// The parser's message for arguments it refuses, or empty when it takes them.
std::string Refusal(std::vector<std::string> arguments) {
    DataFolder::Options options;
    return CommandLine::ParseOnly(DataFolder::Flags(options), std::move(arguments));
}

TEST(DataFolder, DefaultFollowsXdgDataHomeThenHome) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(DataFolder::Default(), "/srv/xdg/moonfold");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(DataFolder::Default(), "/home/player/.local/share/moonfold");
    }
    {
        // A relative path counts as not set, so HOME decides.
        ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(DataFolder::Default(), "/home/player/.local/share/moonfold");
    }
}

TEST(DataFolder, OptionsSelectFolderAndProfile) {
    ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
    EXPECT_EQ(DataFolder::Resolve(Parse({})), "/srv/xdg/moonfold");
    EXPECT_EQ(DataFolder::Resolve(Parse({"--profile", "2"})), "/srv/xdg/moonfold/profiles/2");
    EXPECT_EQ(DataFolder::Resolve(Parse({"--data-dir", "/tmp/a"})), "/tmp/a");
    EXPECT_EQ(DataFolder::Resolve(Parse({"--data-dir", "/tmp/a/", "--profile", "second"})),
              "/tmp/a/profiles/second");
    EXPECT_EQ(DataFolder::Resolve(Parse({"--data-dir=rel"})), std::filesystem::current_path() / "rel");
}

TEST(DataFolder, RejectsProfileNamesThatLeaveTheFolder) {
    for (const char* bad : {"", "..", ".", "../other", "a/b", "/abs", ".hidden", "a b", "名前"}) {
        EXPECT_FALSE(DataFolder::CheckProfileName(bad).empty()) << bad;
        EXPECT_NE(Refusal({"--profile", bad}), "") << bad;
    }
    // The longest accepted name has 64 characters; 65 is one too many.
    EXPECT_FALSE(DataFolder::CheckProfileName(std::string(65, 'a')).empty());
    for (const std::string& good :
         std::vector<std::string>{"2", "second", "player-1", "a.b_c", std::string(64, 'a')})
        EXPECT_EQ(DataFolder::CheckProfileName(good), "") << good;
}

}  // namespace
