#include "rules/Players.h"

#include "rules/Random.h"

namespace rules {

Move RandomPlayer::Choose(const Observation& observation, uint64_t seed, int32_t) {
    MoveList moves;
    LegalMoves(observation, moves);
    if (moves.empty()) return {};
    Random random(seed);
    return moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))];
}

}  // namespace rules
