// Costs of the rules' hot operations: legal-step generation, a step with a capture, a drop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rules/GameBoard.h"
#include "rules/PieceKinds.h"

namespace {

using Side = Cell::PIECE_TYPE;

// The position after both starting layouts: OPPONENT's on cells 0-5, MINE's on cells 9-14.
std::unique_ptr<GameBoard> StartingPosition() {
    auto board = std::make_unique<GameBoard>(Side::MINE, GameBoard::BoardType::RECORD);
    const int32_t layout[6] = {2, 4, 5, 0, 1, 3};
    for (int32_t slot = 0; slot < 6; ++slot) {
        board->PutNewPiece(9 + slot, layout[slot], Side::MINE);
        board->PutNewPiece(5 - slot, layout[slot], Side::OPPONENT);
    }
    return board;
}

// A middle game: the layouts with MINE's Night (cell 9) moved to 6, facing OPPONENT's Teller on 3, a
// hidden Wolf in MINE's hand and a history of 60 earlier positions for the repetition check to compare.
std::unique_ptr<GameBoard> MiddleGame() {
    auto board = StartingPosition();
    board->MovePieceFromTo(9, 6);
    Cells other = board->cells;
    for (int32_t i = 0; i < 60; ++i) {
        other[static_cast<size_t>(i % 15)].id = -2 - i;  // positions that differ from every real one
        board->AddLog(other);
    }
    board->turnCount = 61;
    board->myHands.push_back(CreatePiece(4));
    return board;
}

void BM_LegalStepsOfASide(benchmark::State& state) {
    auto board = MiddleGame();
    std::vector<Step> steps;
    for (auto _ : state) {
        board->GetLegalSteps(Side::MINE, steps);
        benchmark::DoNotOptimize(steps.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LegalStepsOfASide);

void BM_LegalStepsOfAPiece(benchmark::State& state) {
    auto board = MiddleGame();
    for (auto _ : state) {
        auto targets = board->GetLegalSteps(13);  // the King
        benchmark::DoNotOptimize(targets.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LegalStepsOfAPiece);

// Runs `apply` once per iteration on boards made by `make`, rebuilding a pool of them with the clock
// stopped, so that only the operation itself is timed.
template <class Make, class Apply>
void OnFreshBoards(benchmark::State& state, Make make, Apply apply) {
    constexpr size_t poolSize = 512;
    std::vector<std::unique_ptr<GameBoard>> pool;
    size_t next = poolSize;
    for (auto _ : state) {
        if (next == poolSize) {
            state.PauseTiming();
            pool.clear();
            for (size_t i = 0; i < poolSize; ++i) pool.push_back(make());
            next = 0;
            state.ResumeTiming();
        }
        apply(*pool[next++]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MoveWithCapture(benchmark::State& state) {
    OnFreshBoards(state, MiddleGame, [](GameBoard& board) { board.MovePieceFromTo(6, 3); });
}
BENCHMARK(BM_MoveWithCapture);

void BM_MoveOntoHiddenWolf(benchmark::State& state) {
    // MINE's Night on 6 steps forward onto cell 3, where OPPONENT's hidden Wolf has taken the Teller's place.
    OnFreshBoards(
        state,
        [] {
            auto board = MiddleGame();
            board->RemoveBoard(3);
            board->ResetCell(3);
            board->MovePieceFromTo(4, 3);
            return board;
        },
        [](GameBoard& board) { board.MovePieceFromTo(6, 3); });
}
BENCHMARK(BM_MoveOntoHiddenWolf);

void BM_Drop(benchmark::State& state) {
    OnFreshBoards(state, MiddleGame, [](GameBoard& board) { board.DropFromHand(7, 0, Side::MINE); });
}
BENCHMARK(BM_Drop);

}  // namespace
