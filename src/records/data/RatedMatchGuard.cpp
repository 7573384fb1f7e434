/*
 * Settles rated matches so that the rating change and the end of the guard reach the preferences
 * together. Begin stores the opponent and opens the guard; RecordResult, or SettleAbandonedMatch
 * for a match left open, changes DataManager's record through ChangeRecordAndComplete, which also
 * closes it. Complete closes the guard alone and leaves the record as it is.
 */
#include "records/data/RatedMatchGuard.h"

#include <spdlog/spdlog.h>
#include <functional>
#include <utility>

#include "platform/store/Prefs.h"
#include "records/data/DataManager.h"
#include "records/data/SaveKeys.h"
#include "records/data/SavedValue.h"

namespace {

// Applies change to the local record with CalcRate's own save held back, then writes the record and
// MatchComplete = 1 in one transaction.
void ChangeRecordAndComplete(const std::function<void(PlayerStats&)>& change) {
    // Nothing is written on this path, so MatchComplete keeps its value and a pending match can
    // still be settled later.
    if (DataManager::I == nullptr) {
        spdlog::warn("Saved data: a rated match cannot be settled before the record is loaded");
        return;
    }
    PlayerStats& stats = DataManager::I->playerStats;
    // With the callback left in place, a save could store the new rating while MatchComplete is
    // still 0, and a kill at that point would let the match count again.
    std::function<void()> save = std::exchange(*UserRate::OnSave, nullptr);
    change(stats);
    UserRate::OnSave = std::move(save);
    Prefs::Shared().SetEntries({{Const::SaveKeys::Stats(), stats.ToJsonText()},
                                {Const::SaveKeys::MatchComplete(), std::int64_t{1}}});
}

}  // namespace

void RatedMatchGuard::Begin(std::string_view opponentStatsText) {
    // The opponent first: a kill between the two writes leaves the guard off rather than pointing at
    // the previous opponent.
    Prefs::Shared().SetString(Const::SaveKeys::LastMatchUser(), opponentStatsText);
    Prefs::Shared().SetInt(Const::SaveKeys::MatchComplete(), 0);
}

void RatedMatchGuard::Complete() {
    Prefs::Shared().SetInt(Const::SaveKeys::MatchComplete(), 1);
}

bool RatedMatchGuard::IsPending() {
    Prefs& prefs = Prefs::Shared();
    return prefs.HasKey(Const::SaveKeys::MatchComplete()) &&
           prefs.GetInt(Const::SaveKeys::MatchComplete(), 1) == 0;
}

PlayerStats RatedMatchGuard::LastOpponent() {
    return SavedValue::Read<PlayerStats>(Prefs::Shared(), Const::SaveKeys::LastMatchUser(),
                                         PlayerStats::FromPublishedJsonText)
        .value_or(PlayerStats());
}

bool RatedMatchGuard::SettleAbandonedMatch() {
    // DataManager is tested here as well because ChangeRecordAndComplete would only log a warning,
    // and true would then report a loss that was not counted.
    if (!IsPending() || DataManager::I == nullptr) return false;
    // A missing or unreadable opponent record gives the rating of a default PlayerStats.
    const int32_t opponentRate = LastOpponent().userRate.GetCurrentRate();
    ChangeRecordAndComplete([&](PlayerStats& stats) { stats.userRate.CalcRate(opponentRate, false); });
    return true;
}

void RatedMatchGuard::RecordResult(int32_t opponentRate, bool isWon) {
    ChangeRecordAndComplete([&](PlayerStats& stats) {
        stats.userRate.CalcRate(opponentRate, isWon);
        if (isWon) stats.winCount(stats.winCount() + 1);
    });
}
