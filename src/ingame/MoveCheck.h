#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rules/GameBoard.h"

// A step or a drop as a member asks for it.
using MatchMove = std::variant<Step, Drop>;

// A drop built by field name, whatever order the fields are declared in.
inline Drop MakeDrop(int32_t cell, int32_t handIndex, int32_t pieceId) {
    Drop drop{};
    drop.cellIndex = cell;
    drop.handIndex = handIndex;
    drop.pieceId = pieceId;
    return drop;
}

// The cells the piece on `cell` may step to, for the side standing there: what the move input offers and
// what a received step is held to.
std::vector<int32_t> OfferedTargets(const GameBoard& board, int32_t cell);

// Why `move` is not one the rules allow `side` on `board` now, or nothing when it is: the side must be the
// one to move, a step must start on one of its pieces and go to a target the move input would offer, a
// drop must put a piece that side holds at that hand position onto an empty cell. Every value is checked,
// so anything a member sends can be asked about.
std::optional<std::string> WhyIllegal(const GameBoard& board, Cell::PIECE_TYPE side, const MatchMove& move);
