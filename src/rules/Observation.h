#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/Result.h"
#include "rules/Log.h"
#include "rules/Position.h"

class GameBoard;

// What one side of a game may know, and nothing more: its own pieces and hand, where the other side's
// pieces stand (their kinds only when shown: a revealed Wolf), how many pieces the other hand holds, whose
// turn it is, and the public record of every move, drop and capture since the starting layouts. A computer
// player is given only this, so it cannot see what the screen of its side would not show.
//
// The record is what both players watched happen: which cell stepped to which, which hand position was
// dropped where, and what a step did (a plain step, a capture, a Wolf's defence, a Teller's unmasking)
// with the kind of the piece that went into a hand. Every captured piece is seen by one of the two hands'
// owners at once, so those kinds are public; the kind of a piece that moved is not part of it.
namespace rules {

// The picture of a hidden piece in `kinds` (the same number as Const::Piece::Opponent).
inline constexpr int8_t hiddenKind = 6;

// One move or drop of the record.
struct SeenMove {
    Side side = Side::NONE;  // who made it
    Move move;
    StepKind step = StepKind::Plain;  // Plain for a drop
    int8_t taken = -1;                // the kind that went into a hand, -1 for none
    bool takenShown = false;          // it went there as a revealed Wolf
    bool operator==(const SeenMove&) const = default;
};

struct Observation {
    // The side this is the view of.
    Side self = Side::NONE;
    Side toMove = Side::NONE;
    int32_t turnCount = 0;
    Ending ending = Ending::None;
    Side winner = Side::NONE;

    // Per cell: -1 empty, the kind (0-5) of an own piece or a revealed Wolf, hiddenKind for any other
    // piece of the other side.
    std::array<int8_t, cellCount> kinds{};
    std::array<Side, cellCount> sides{};
    uint16_t shown = 0;  // bit c: the piece on cell c is a revealed Wolf

    // Own hand entries (kind, shownBit) in capture order; the other hand's size.
    std::vector<HandEntry> ownHand;
    int32_t otherHandCount = 0;

    // The cells as they stood after both starting layouts (the other side's kinds hidden), then the
    // record, oldest first.
    std::array<int8_t, cellCount> startKinds{};
    std::array<Side, cellCount> startSides{};
    std::vector<SeenMove> record;

    // The view of `side` of a game given as its starting position (turn 0, both layouts placed) and the
    // moves played since, each legal in turn. A side without a move passes, as Position's Pass.
    static Observation Of(const Position& start, std::span<const Move> moves, Side side);
    // The same from the game's log (GameLog::Log(): layout entries, then moves and drops); refused when
    // an entry does not fit the game so far.
    static Result<Observation> Of(std::span<const ::Log> entries, Side side);
    // Only what the board shows now, with an empty record (a board keeps no moves): what can be seen
    // without memory. The log form lets a player reason from how the other side's pieces have moved.
    static Observation Of(const GameBoard& board, Side side);
    // The same for a position alone.
    static Observation OfPosition(const Position& position, Side side);

    bool operator==(const Observation&) const = default;
};

// The view of the current position that is open to the observer with every own piece and hand known and
// every hidden piece of the other side standing as `stand-in` (a kind chosen by the caller): a Position to
// generate moves from. Steps onto hidden pieces are legal whatever their kind, and the observer's own
// moves do not depend on the other side's kinds, so the moves of `self` in it are exactly its legal moves.
Position StandInPosition(const Observation& observation, int32_t standIn = villager);

// The legal moves of the observing side (the side to move), in LegalMoves' order.
void LegalMoves(const Observation& observation, MoveList& out);

}  // namespace rules
