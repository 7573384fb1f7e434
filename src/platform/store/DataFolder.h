#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "base/CommandLine.h"
#include "platform/store/Prefs.h"

// Where a program keeps its saved data: $XDG_DATA_HOME/moonfold (or ~/.local/share/moonfold), or the folder
// given with --data-dir; --profile NAME selects the sub-folder profiles/NAME, so that two copies of the
// game on one machine keep two separate players.
struct DataFolder {
    struct Options {
        std::string dataDir;
        std::string profile;
    };

    // --data-dir DIR and --profile NAME for a program's command line, so every program accepts them alike.
    static std::vector<CommandLine::Flag> Flags(Options& options);

    // The data folder the options select (not created here).
    static std::filesystem::path Resolve(const Options& options);
    // The default data folder of this user, without options.
    static std::filesystem::path Default();

    // Why name cannot be a profile name, or empty when it can: a plain folder name of letters, digits,
    // '.', '-' and '_', not starting with '.', at most 64 characters.
    static std::string CheckProfileName(std::string_view name);

    // Opens the settings store of a data folder (its moonfold.db), creating the folder when missing.
    static std::unique_ptr<Prefs> OpenPrefs(const std::filesystem::path& folder, Prefs::Modes modes = {});
};
