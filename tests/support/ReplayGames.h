#pragma once

#include <cctype>
#include <string>

#include "rules/GameLog.h"
#include "rules/Log.h"

// Saved games written by hand for the replay's tests.
namespace replaygames {

using Side = Cell::PIECE_TYPE;
inline constexpr Side MINE = Side::MINE;
inline constexpr Side OPP = Side::OPPONENT;

// Layouts by cell: `mine` for cells 9-14 (side MINE), `opponent` for cells 0-5 (side OPPONENT), in the
// kind letters V K N H W T.
inline GameLog Game(bool isFirstHand, const std::string& mine, const std::string& opponent) {
    static const std::string letters = "VKNHWT";
    GameLog log(isFirstHand, PlayerStats());
    for (int32_t i = 0; i < 6; ++i) {
        log.AddLog(
            Log::New(static_cast<int32_t>(letters.find(mine[static_cast<size_t>(i)])), 9 + i, MINE, 120));
    }
    for (int32_t i = 0; i < 6; ++i) {
        const char letter =
            static_cast<char>(std::toupper(static_cast<unsigned char>(opponent[static_cast<size_t>(i)])));
        log.AddLog(Log::New(static_cast<int32_t>(letters.find(letter)), i, OPP, 120));
    }
    return log;
}

inline Log M(Side side, int32_t pieceID, int32_t from, int32_t to, int32_t toPieceID = -1,
             int32_t toPieceVisible = 0, float time = 100) {
    return Log::Move(pieceID, toPieceID, from, to, toPieceVisible, side, time);
}
inline Log P(Side side, int32_t pieceID, int32_t cell, int32_t handPosition, float time = 100) {
    return Log::Put(pieceID, cell, handPosition, side, time);
}

// Wolves, captures and drops, played by the first-hand player (myType MINE):
//   1 N 11-8   2 v 4-7   3 N 8-5 attacks the hidden Wolf, which takes it   4 w 5-8 (revealed)
//   5 K 10-11  6 n dropped on 4   7 K 11-8 takes the revealed Wolf   8 v 7-10   9 K 8-4 takes n
//   10 t 2-5 (at -3.5 s)   11 the Wolf (hand position 0 of two) dropped on 7
inline GameLog WolfGame() {
    GameLog log = Game(true, "VKNHWT", "hktnvw");
    for (const Log& entry :
         {M(MINE, 2, 11, 8), M(OPP, 0, 4, 7), M(MINE, 2, 8, 5, 4, 0, 97.25f), M(OPP, 4, 5, 8),
          M(MINE, 1, 10, 11), P(OPP, 2, 4, 0), M(MINE, 1, 11, 8, 4, 1), M(OPP, 0, 7, 10),
          M(MINE, 1, 8, 4, 2, 0), M(OPP, 5, 2, 5, -1, 0, -3.5f), P(MINE, 4, 7, 0, -0.25f)}) {
        log.AddLog(entry);
    }
    return log;
}

// A second-hand player's game (myType OPPONENT): his Teller takes the first-hand player's hidden Wolf.
inline GameLog TellerGame() {
    GameLog log = Game(false, "WKNHVT", "hkntvw");
    for (const Log& entry : {M(MINE, 2, 11, 8), M(OPP, 5, 3, 6), M(MINE, 2, 8, 7), M(OPP, 5, 6, 9, 4, 0)}) {
        log.AddLog(entry);
    }
    return log;
}

}  // namespace replaygames
