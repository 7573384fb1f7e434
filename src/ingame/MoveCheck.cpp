/*
 * Checks a requested step or drop against the board without changing it, and returns the first
 * reason for refusal. Cheap checks of side, range and ownership come first, which keeps the later
 * board and hand lookups within bounds; the board's own list of legal moves decides last.
 */
#include "ingame/MoveCheck.h"

#include <algorithm>

namespace {

bool IsCell(int32_t index) {
    return index >= 0 && index < GameBoard::countCell;
}

}  // namespace

std::vector<int32_t> OfferedTargets(const GameBoard& board, int32_t cell) {
    if (!IsCell(cell)) return {};
    return board.GetLegalSteps(cell);
}

std::optional<std::string> WhyIllegal(const GameBoard& board, Cell::PIECE_TYPE side, const MatchMove& move) {
    if (side != Cell::PIECE_TYPE::MINE && side != Cell::PIECE_TYPE::OPPONENT) return "no side";
    if (board.SideToMove() != side) return "not that side's turn";
    if (const Step* step = std::get_if<Step>(&move)) {
        if (!IsCell(step->from) || !IsCell(step->to)) return "a cell outside the board";
        if (board.GetCellByIndex(step->from).currentType != side)
            return "no piece of that side on the from cell";
        const std::vector<int32_t> targets = OfferedTargets(board, step->from);
        // Compares with the same list the input offers, so a step offered on an identical board is
        // accepted.
        if (std::find(targets.begin(), targets.end(), step->to) == targets.end()) return "not a legal step";
        return std::nullopt;
    }
    const Drop& drop = std::get<Drop>(move);
    if (!IsCell(drop.cellIndex)) return "a cell outside the board";
    const auto& hand = board.HandOf(side);
    // With 2 pieces in hand, positions 0 and 1 pass and 2 is refused.
    if (drop.handIndex < 0 || static_cast<size_t>(drop.handIndex) >= hand.size())
        return "no such hand position";
    // The id must match as well, which catches a request made against a hand that has since
    // shifted.
    if (hand[static_cast<size_t>(drop.handIndex)]->id != drop.pieceId)
        return "that side holds no such piece there";
    if (!board.GetCellByIndex(drop.cellIndex).IsEmpty()) return "the cell is not empty";
    const std::vector<Drop> drops = board.GetLegalDrops(side);
    if (std::find(drops.begin(), drops.end(), drop) == drops.end()) return "not a legal drop";
    return std::nullopt;
}
