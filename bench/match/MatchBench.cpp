// Costs of the match without its screen: the check on a received move, and whole matches between two
// controllers over the in-process channel pair (random legal moves, every call checked on both phones).
#include <benchmark/benchmark.h>

#include <memory>

#include "ingame/IngameMatch.h"
#include "ingame/LocalChannelPair.h"
#include "ingame/MoveCheck.h"

namespace {

// Overlays that finish at once: the start overlay hides and the end animation ends when asked.
struct InstantOverlays : IIngameOverlays {
    void InitializeStart(const PlayerStats&) override {}
    void HideStart(std::function<void()> then) override { pendingStart = std::move(then); }
    void StopStart() override { pendingStart = nullptr; }
    void ResetTurnBanner() override {}
    void StartTurnBanner(bool) override {}
    void ShowMySerif(int32_t) override {}
    void ShowOpponentSerif(int32_t) override {}
    void ShowEndAnimation(const GameLog&, bool, const std::string&, std::function<void()> done) override {
        ended = true;
        pendingEnd = std::move(done);
    }
    void BlockEndTouches(bool) override {}
    void HideResult() override {}
    void ShowResult(bool, bool, int32_t) override {}
    std::function<void()> pendingStart;
    std::function<void()> pendingEnd;
    bool ended = false;
};

struct BenchPhone {
    BenchPhone(IMatchChannel& channel, uint64_t seed) : match(channel, screen, overlays, seed) {}
    IIngameScreen screen;
    InstantOverlays overlays;
    IngameMatch match;
};

const std::vector<LayoutPiece> layout = {{0, 0}, {1, 4}, {2, 5}, {3, 3}, {4, 1}, {5, 2}};

// One whole match from the open to its end (or 400 plies); the plies played.
int32_t PlayMatch(uint64_t seed) {
    LocalChannelPair pair;
    BenchPhone a(pair.First(), seed);
    BenchPhone b(pair.Second(), seed + 1);
    pair.First().SetProperty(IngameNetworkManager::UserDataKey(1), PlayerStats{}.ToJsonText());
    pair.Second().SetProperty(IngameNetworkManager::UserDataKey(2), PlayerStats{}.ToJsonText());
    pair.First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::MINE), 120000);
    pair.First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::OPPONENT), 120000);
    pair.Deliver();
    a.match.Open(layout);
    b.match.Open(layout);
    pair.Deliver();
    a.overlays.pendingStart();
    b.overlays.pendingStart();
    pair.Deliver();
    Random random(seed);
    int32_t plies = 0;
    while (!a.overlays.ended && plies < 400) {
        IngameMatch& mover = a.match.IsMyTurn(a.match.GetMyType()) ? a.match : b.match;
        const GameBoard& board = *mover.Board();
        std::vector<Step> steps = board.GetLegalSteps(board.SideToMove());
        if (steps.empty()) break;
        const Step step = steps[static_cast<size_t>(random.Below(static_cast<int32_t>(steps.size())))];
        mover.HighlightSelectables(step.from);
        mover.SendMove(step.to);
        pair.Deliver();
        pair.AdvanceClock(500);
        a.match.Update();
        b.match.Update();
        ++plies;
    }
    return plies;
}

void BM_WholeMatchOverLocalPair(benchmark::State& state) {
    uint64_t seed = 1;
    int64_t plies = 0;
    for (auto _ : state) plies += PlayMatch(seed++);
    state.counters["plies/match"] = benchmark::Counter(static_cast<double>(plies) / state.iterations());
    state.SetItemsProcessed(plies);
}
BENCHMARK(BM_WholeMatchOverLocalPair);

// The check a received step goes through, on the starting position.
void BM_ReceivedStepCheck(benchmark::State& state) {
    GameBoard board(Cell::PIECE_TYPE::MINE, GameBoard::BoardType::RECORD);
    for (const LayoutPiece& piece : layout) {
        board.PutNewPiece(piece.slot + 9, piece.kind, Cell::PIECE_TYPE::MINE);
        board.PutNewPiece(5 - piece.slot, piece.kind, Cell::PIECE_TYPE::OPPONENT);
    }
    const std::vector<Step> steps = board.GetLegalSteps(Cell::PIECE_TYPE::MINE);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WhyIllegal(board, Cell::PIECE_TYPE::MINE, steps[i++ % steps.size()]));
    }
}
BENCHMARK(BM_ReceivedStepCheck);

}  // namespace
