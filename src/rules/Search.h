#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "rules/Belief.h"
#include "rules/Position.h"
#include "rules/Random.h"

// A look-ahead over whole games: alpha-beta in each of several worlds (complete positions the side to
// move holds possible), deepened one ply at a time, the root moves judged by their value averaged over
// the worlds. With one world that is the truth, it is a player that sees everything.
namespace rules {

// Scores are from the view of the side to move. A King taken is worth `winScore` less the plies it takes.
inline constexpr int32_t winScore = 100000;
// A fourth repetition loses for both: for the searching side only a little less bad than losing alone,
// so that it never walks into one while the game is still open, and only takes one when lost anyway.
inline constexpr int32_t repetitionScore = 60000;

// The position's worth for the side to move: material on the board and in the hands, the safety of the
// Kings. A King the side to move can take at once counts as taken.
int32_t Evaluate(const Position& position);

struct SearchLimits {
    int32_t maxDepth = 4;
    // On `clock`: the search stops once the clock has passed it (checked every few hundred positions).
    double deadline = 0;
    std::function<double()> clock;  // none: no deadline
    int64_t nodeCap = 0;            // 0: none
};

struct SearchReport {
    int64_t nodes = 0;
    int32_t depth = 0;  // the deepest look-ahead finished in every world
    int32_t worlds = 0;
    bool stoppedByClock = false;
    bool stoppedByCap = false;
};

// The best of `moves` (the side to move's legal moves, the same in every world) by value averaged over
// `worlds`; ties go to the earlier move after a shuffle by `random`. Depth 1 is always finished.
Move SearchWorlds(std::vector<World>& worlds, const MoveList& moves, const SearchLimits& limits,
                  Random& random, SearchReport* report = nullptr);

}  // namespace rules
