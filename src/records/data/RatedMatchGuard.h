#pragma once

#include <cstdint>
#include <string_view>

#include "base/PlayerStats.h"

// The rated-match guard: between the start of a rated match and the showing of its result,
// Const::SaveKeys::MatchComplete holds 0 and LastMatchUser the opponent's record as the room sent it.
// A 0 found at start-up is a match the player left; a missing key or 1 marks a friend match.
struct RatedMatchGuard {
    // A rated match is about to start against the opponent whose record text came through the room.
    static void Begin(std::string_view opponentStatsText);
    // The rated match's result has been shown.
    static void Complete();
    // True while MatchComplete exists and holds 0. A value that is not an integer counts as complete.
    static bool IsPending();
    // The opponent of the latest rated match, read as a published record
    // (PlayerStats::FromPublishedJsonText): the defaults when nothing (readable) is stored.
    static PlayerStats LastOpponent();

    // At start-up: when a rated match was left unfinished, counts it as a loss against the stored
    // opponent's rating and ends the guard, both in one write; true when it did (the player is told).
    static bool SettleAbandonedMatch();
    // When a rated match's result is shown: applies it to the local record (rating, and the win counter
    // when won) and ends the guard, both in one write, so that a kill cannot count a match twice.
    static void RecordResult(int32_t opponentRate, bool isWon);
};
