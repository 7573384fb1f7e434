// Costs of the rules' hot operations: random playouts through the value core and through GameBoard,
// legal-step generation, a step with a capture, a drop.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "rules/GameBoard.h"
#include "rules/PieceKinds.h"
#include "rules/Position.h"
#include "rules/Random.h"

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

// Random playouts: both starting layouts drawn from a seed, then a uniformly random legal move for the
// side to move until a King is taken, a position occurs for the fourth time or 200 plies are played. The
// two benchmarks below play the same games (the same seeds, the same choices: the differential test holds
// core and board to the same moves); each reports plies as items.
constexpr int32_t playoutCap = 200;
constexpr int32_t layoutSeeds = 64;

struct Layouts {
    int32_t kinds[2][6];
};

Layouts DrawLayouts(uint64_t seed) {
    Random random(seed);
    Layouts layouts{};
    for (auto& kinds : layouts.kinds) {
        for (int32_t i = 0; i < 6; ++i) kinds[i] = i;
        for (int32_t i = 5; i > 0; --i) std::swap(kinds[i], kinds[random.Below(i + 1)]);
    }
    return layouts;
}

// A choice among `count` moves from one draw (multiply and shift: no division).
int32_t Choose(Random& random, int32_t count) {
    return static_cast<int32_t>((static_cast<uint64_t>(random.Next()) * static_cast<uint64_t>(count)) >> 32);
}

int32_t CellOfSlot(int32_t side, int32_t slot) {
    return side == 0 ? 9 + slot : 5 - slot;
}

void BM_PlayoutCore(benchmark::State& state) {
    std::vector<rules::Position> starts;
    for (uint64_t seed = 0; seed < layoutSeeds; ++seed) {
        const Layouts layouts = DrawLayouts(seed);
        rules::Position start;
        for (int32_t side = 0; side < 2; ++side) {
            for (int32_t slot = 0; slot < 6; ++slot) {
                rules::Place(start, CellOfSlot(side, slot), layouts.kinds[side][slot],
                             static_cast<Side>(side));
            }
        }
        starts.push_back(start);
    }
    rules::History history;
    int64_t plies = 0;
    uint64_t game = 0;
    for (auto _ : state) {
        Random random(game);
        rules::Position position = starts[game++ % layoutSeeds];
        history.Clear();
        for (int32_t ply = 0; ply < playoutCap && !position.Ended(); ++ply) {
            // The n-th legal move without building the list: the same choice as LegalMoves()[n].
            const rules::MoveSet moves(position);
            if (moves.Count() == 0) {
                rules::Pass(position);
                continue;
            }
            rules::Apply(position, history, moves.Nth(Choose(random, moves.Count())));
            ++plies;
        }
        benchmark::DoNotOptimize(position);
    }
    state.SetItemsProcessed(plies);
}
BENCHMARK(BM_PlayoutCore);

void BM_PlayoutGameBoard(benchmark::State& state) {
    std::vector<Layouts> starts;
    for (uint64_t seed = 0; seed < layoutSeeds; ++seed) starts.push_back(DrawLayouts(seed));
    std::vector<Step> steps;
    std::vector<Drop> drops;
    int64_t plies = 0;
    uint64_t game = 0;
    for (auto _ : state) {
        Random random(game);
        const Layouts& layouts = starts[game++ % layoutSeeds];
        // A board cannot be copied: each playout puts its layouts afresh.
        GameBoard board(Side::MINE, GameBoard::BoardType::RECORD);
        bool over = false;
        board.OnTakeKing += [&](bool) { over = true; };
        board.OnRepetition += [&] { over = true; };
        for (int32_t side = 0; side < 2; ++side) {
            for (int32_t slot = 0; slot < 6; ++slot) {
                board.PutNewPiece(CellOfSlot(side, slot), layouts.kinds[side][slot], static_cast<Side>(side));
            }
        }
        for (int32_t ply = 0; ply < playoutCap && !over; ++ply) {
            const Side side = board.SideToMove();
            board.GetLegalSteps(side, steps);
            board.GetLegalDrops(side, drops);
            const auto count = static_cast<int32_t>(steps.size() + drops.size());
            if (count == 0) {
                board.TurnTick();
                continue;
            }
            const auto choice = static_cast<size_t>(Choose(random, count));
            if (choice < steps.size()) {
                board.MovePieceFromTo(steps[choice].from, steps[choice].to);
            } else {
                const Drop& drop = drops[choice - steps.size()];
                board.DropFromHand(drop.cellIndex, drop.handIndex, side);
            }
            board.TurnTick();
            ++plies;
        }
        benchmark::DoNotOptimize(board.cells);
    }
    state.SetItemsProcessed(plies);
}
BENCHMARK(BM_PlayoutGameBoard);

}  // namespace
