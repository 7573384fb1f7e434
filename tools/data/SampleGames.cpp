#include "SampleGames.h"

#include <array>

#include "bench/SelfPlay.h"
#include "rules/Random.h"

namespace SampleGames {
namespace {

using Side = Cell::PIECE_TYPE;

constexpr float mainTime = 120.0f;
constexpr std::array<const char*, 8> opponentNames = {"つきみ", "Luna", "はやて", "Orion",
                                                      "こはる", "Mika", "そら",   "Fenrir"};

PlayerStats Opponent(Random& random) {
    PlayerStats stats;
    stats.name = opponentNames[static_cast<size_t>(random.Below(static_cast<int32_t>(opponentNames.size())))];
    stats.iconIndex = random.Below(6);
    stats.battleCount(random.Range(1, 400));
    stats.winCount(random.Range(0, stats.battleCount()));
    stats.userRate.currentRate = random.Range(800, 2600);
    return stats;
}

// Seconds a move takes, in quarter seconds so that the stored clock values stay short decimals: mostly
// quick, now and then slow; within the count-down always in time.
float ThinkingTime(Random& random, bool inCountDown) {
    const int32_t quarters = inCountDown            ? random.Range(2, 36)
                             : random.Below(8) == 0 ? random.Range(24, 60)
                                                    : random.Range(2, 24);
    return static_cast<float>(quarters) / 4.0f;
}

// One player's clock as the match keeps it: the main time, then for each move a fresh count-down whose
// value is minus the seconds used on that move. Every move of a sample game is made in time.
float Spend(float& clock, float seconds) {
    clock = clock > 0.0f ? clock - seconds : -seconds;
    if (clock < -9.75f) clock = -9.75f;
    return clock;
}

}  // namespace

GameLog Play(uint64_t seed) {
    SelfPlay::Totals totals;
    SelfPlay::GameResult game = SelfPlay::PlayGame(seed, totals);
    Random random(seed ^ 0x53616d706c65ULL);
    GameLog log = std::move(game.log);

    // The self-play log is written for side MINE; the local player may as well have been the other side.
    log.isFirstHand = random.Below(2) == 0;
    const Side mySide = log.isFirstHand ? Side::MINE : Side::OPPONENT;
    log.opponentStats = Opponent(random);

    std::array<float, 2> clocks = {mainTime, mainTime};
    for (Log& entry : log.logs) {
        if (entry.type == Log::LogType::New) continue;
        float& clock = clocks[entry.currentType == Side::MINE ? 0 : 1];
        entry.remainingTime = Spend(clock, ThinkingTime(random, clock <= 0.0f));
    }

    // A game stopped by the move cap is lost on time by the side that would have moved next.
    Side winner = Side::NONE;
    switch (game.outcome) {
        case SelfPlay::Outcome::KingTakenByMine:
            winner = Side::MINE;
            break;
        case SelfPlay::Outcome::KingTakenByOpponent:
            winner = Side::OPPONENT;
            break;
        case SelfPlay::Outcome::Repetition:
            break;  // a loss for both players
        case SelfPlay::Outcome::MoveCap:
            winner = log.logs.back().currentType;
            break;
    }
    log.SetWin(winner == mySide);
    return log;
}

}  // namespace SampleGames
