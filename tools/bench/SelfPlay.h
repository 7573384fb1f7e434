#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rules/GameLog.h"
#include "rules/Position.h"

// Seeded games between two computer players through the rules' value core: starting layouts drawn
// from the seed, then for the side to move a King capture when one is open, otherwise a step or drop
// chosen uniformly among the legal ones. A game ends with a King taken, a fourth repetition or the move cap.
namespace SelfPlay {

enum class Outcome {
    KingTakenByMine,
    KingTakenByOpponent,
    Repetition,
    MoveCap,
};

struct Totals {
    int64_t games = 0;
    int64_t outcomes[4] = {};
    int64_t moves = 0;
    int64_t drops = 0;
    int64_t passes = 0;  // turns of a side with no step and no drop
    int64_t captures = 0;
    int64_t wolfDefences = 0;
    int64_t tellerUnmasks = 0;
    // Every position reached: each game's starting position and the one after every move, drop or pass.
    int64_t positions = 0;

    bool operator==(const Totals&) const = default;
};

// The games moonfold-bench plays unless told otherwise: its signature.
inline constexpr uint64_t defaultFirstSeed = 1;
inline constexpr int32_t defaultGames = 1000;

struct Options {
    int32_t moveCap = 200;
};

// Called after the layout (turn 0, empty `what`) and after every turn with a description of that turn.
using Observer = std::function<void(const rules::Position& position, const std::string& what)>;

struct GameResult {
    Outcome outcome = Outcome::MoveCap;
    GameLog log;  // as the side MINE would keep it
};

// Plays the game of `seed`, adding what happened to `totals`.
GameResult PlayGame(uint64_t seed, Totals& totals, const Options& options = {},
                    const Observer& observer = {});

// Plays the games of seeds firstSeed .. firstSeed + count - 1.
Totals PlayGames(uint64_t firstSeed, int32_t count, const Options& options = {});

const char* OutcomeName(Outcome outcome);

// The per-outcome counts and event counts, one per line, ending with "Positions: N".
std::string Report(const Totals& totals);

}  // namespace SelfPlay
