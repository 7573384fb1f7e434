#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/Const.h"

namespace Const {

// Which deployment a build belongs to; its name prefixes every saved key, so builds of different
// environments on one device never share saved data.
enum class Environment : int32_t {
    Develop = 0,
    Staging = 1,
    Production = 2,
};

// "Develop", "Staging" or "Production".
std::string_view EnvironmentName(Environment environment);
// The environment of a name as EnvironmentName writes it.
std::optional<Environment> ParseEnvironment(std::string_view name);
// The environment the build was configured for (MOONFOLD_ENVIRONMENT).
Environment BuildEnvironment();

// The environment of the running app: the build's, until the app (or a program) selects another.
Environment CurrentEnvironment();
void SetCurrentEnvironment(Environment environment);

// The saved-data keys: the current environment's name, "-" and a fixed suffix.
struct SaveKeys {
    static std::string Stats() { return Key("-Stats"); }
    static std::string MatchResult() { return Key("-MatchResult"); }
    static std::string PieceLayout() { return Key("-PieceLayout"); }
    static std::string LastMatchUser() { return Key("-LastMatchUser"); }
    static std::string MatchComplete() { return Key("-MatchComplete"); }
    static std::string AudioVolume() { return Key("-AudioVolume"); }
    static std::string IsReviewed() { return Key("-IsReviewed"); }
    // The piece faces the player chose in the profile (platform::PieceFaces as an integer: 0 kanji, 1
    // pictograms); missing until he chooses, when the device language decides.
    static std::string PieceFaces() { return Key("-PieceFaces"); }
    // 1 once the layout screen has shown the rules help: it opens by itself for a new player only once,
    // since matches against friends or the computer leave the battle count at 0.
    static std::string LayoutHelpShown() { return Key("-LayoutHelpShown"); }
    // The player's wins and losses against one computer level ("easy", "normal", "strong"): integers, kept
    // apart from the rated record.
    static std::string ComputerWins(std::string_view level) {
        return Key("-ComputerWins-" + std::string(level));
    }
    static std::string ComputerLosses(std::string_view level) {
        return Key("-ComputerLosses-" + std::string(level));
    }
    // Reserved for the app version; nothing reads or writes it.
    static std::string CurrentVersion() { return Key("-CurrentVersion"); }

  private:
    static std::string Key(std::string_view suffix) {
        return std::string(EnvironmentName(CurrentEnvironment())) + std::string(suffix);
    }
};

}  // namespace Const
