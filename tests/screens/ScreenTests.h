#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "base/PlayerStats.h"
#include "platform/store/Prefs.h"
#include "records/data/MatchResult.h"
#include "records/data/SaveKeys.h"
#include "rules/GameLog.h"

namespace screentests {

inline std::string Screen(const char* name) {
    return AppHarness::Screen(name);
}

// What a previous run left: these games in the history (oldest first), and the player's record.
inline std::function<void(Prefs&)> Saved(std::vector<GameLog> games, std::optional<PlayerStats> stats = {}) {
    return [games = std::move(games), stats = std::move(stats)](Prefs& prefs) {
        Const::SetCurrentEnvironment(Const::Environment::Develop);
        if (!games.empty()) {
            MatchResult history;
            history.logs = games;
            prefs.SetString(Const::SaveKeys::MatchResult(), history.ToJsonText());
        }
        if (stats) prefs.SetString(Const::SaveKeys::Stats(), stats->ToJsonText());
    };
}

// A record that has played (so that the layout screen opens no help by itself).
inline PlayerStats Played(std::string name = "はるか", int32_t battles = 3) {
    PlayerStats stats;
    stats.name = std::move(name);
    stats.battleCount(battles);
    stats.winCount(1);
    return stats;
}

// The open dialogs' node names, oldest first.
inline std::vector<std::string> DialogNames(AppHarness& app) {
    std::vector<std::string> names;
    for (platform::Node* dialog : app.Dialogs()) names.push_back(dialog->Name());
    return names;
}

}  // namespace screentests
