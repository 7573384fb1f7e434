/*
 * Plays a random legal move for the computer and closes its turn. TempCPU moves first and then
 * calls the base Execute, so the move is made under the old turnCount, while action already sees
 * the raised one.
 */
#include "rules/CPU.h"

#include <vector>

#include "base/Diagnostics.h"
#include "rules/GameBoard.h"

void CPU::Execute(GameBoard& board, const std::function<void()>& action) {
    board.turnCount += 1;
    if (action) action();
    Diagnostics::Write("CPU TUEN ENDs");
}

void TempCPU::Execute(GameBoard& board, const std::function<void()>& action) {
    PlayRandomAction(board, Cell::PIECE_TYPE::OPPONENT, board.random);
    CPU::Execute(board, action);
}

bool PlayRandomAction(GameBoard& board, Cell::PIECE_TYPE side, Random& random) {
    std::vector<Step> steps = board.GetLegalSteps(side);
    std::vector<Drop> drops = board.GetLegalDrops(side);
    auto count = static_cast<int32_t>(steps.size() + drops.size());
    if (count == 0) return false;
    // One draw covers both lists, steps first: with 4 steps and 3 drops, a choice of 5 means drop
    // 5 - 4 = 1.
    int32_t choice = random.Below(count);
    if (choice < static_cast<int32_t>(steps.size())) {
        const Step& step = steps[static_cast<size_t>(choice)];
        board.MovePieceFromTo(step.from, step.to);
    } else {
        const Drop& drop = drops[static_cast<size_t>(choice) - steps.size()];
        board.DropFromHand(drop.cellIndex, drop.handIndex, side);
    }
    return true;
}
