#pragma once

#include <cstdint>

// Shared enumerations of the game. Other folders reopen this namespace for their own (saved-data keys,
// environments, screens, game modes).
namespace Const {

// Piece kinds. Cells and pieces hold Villager..Teller; Opponent names the picture of a hidden piece.
enum class Piece : int32_t {
    None = -1,
    Villager = 0,
    King = 1,
    Night = 2,
    Hunter = 3,
    Wolf = 4,
    Teller = 5,
    Opponent = 6,
};

// Sound effects.
enum class SE : int32_t {
    Start = 0,
    Finish = 1,
    NextTurn = 2,
    Win = 3,
    Lose = 4,
    Alarm = 5,
    PieceAttack = 6,
    PieceMove = 7,
    WolfFound = 8,
    Fanfare = 9,
    TurnTick = 10,
    Searching = 11,
    TimerTick = 12,
};

}  // namespace Const
