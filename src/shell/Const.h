#pragma once

#include <cstdint>

#include "rules/Const.h"

// The app shell's enumerations: screens, music and the kind of match being prepared.
namespace Const {

// Screen identifiers; each full screen of the scene carries exactly one.
enum class View : int32_t {
    Title = 0,
    Main = 1,
    Loading = 2,
    SelectComputer = 3,
    FriendMatchMake = 4,
    Tutorial = 5,
    StartMatching = 6,
    PutPiece = 7,
    Ingame = 8,
    Result = 9,
    GameRecord = 10,
    Setting = 11,
    None = 12,
};

// Background music.
enum class BGM : int32_t {
    Title = 0,
    Main = 1,
    None = 2,
};

// The kind of match the title screen starts; it travels through the layout, friend and matching screens.
// A Computer match goes from the layout straight to the match screen.
enum class GameMode : int32_t {
    None = -1,
    Random = 0,
    Friend = 1,
    Computer = 2,
};

const char* ToString(View view);

}  // namespace Const
