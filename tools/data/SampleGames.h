#pragma once

#include <cstdint>

#include "rules/GameLog.h"

// Games played by the computer players of the self-play loop, dressed as games of the saved history so
// that the history and the replay can be looked at without a network: the local player moved first or
// second, the opponent has a name, an icon and a rating, and each move carries the mover's clock (main
// time, then the ten-second count-down). The same seed gives the same game.
namespace SampleGames {

GameLog Play(uint64_t seed);

}  // namespace SampleGames
