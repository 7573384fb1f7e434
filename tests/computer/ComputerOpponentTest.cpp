// The computer's side of a match without a screen: the strategy on its worker thread (a newer question
// drops the older one's answer, a cancelled search ends), and the computer against a plain match controller
// over the in-process channel pair, on a clock the test drives: what the strategy is shown, and that the
// computer plays every move in time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "computer/ComputerOpponent.h"
#include "ingame/LocalChannelPair.h"
#include "ingame/MoveCheck.h"
#include "ingame/QuietOverlays.h"

namespace {

using namespace std::chrono_literals;

// Waits (sleeping) until `done` holds; false after ten seconds.
bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

rules::Move FirstLegal(const rules::Observation& seen) {
    rules::MoveList moves;
    rules::LegalMoves(seen, moves);
    return moves[0];
}

// Holds every question until the test opens the gate or the search is cut short.
class Gate : public rules::Strategy {
  public:
    rules::Move Choose(const rules::Observation& seen, uint64_t, int32_t budgetMs) override {
        ++calls;
        const double start = Now();
        while (!open && Now() - start < budgetMs) std::this_thread::sleep_for(1ms);
        return FirstLegal(seen);
    }
    std::atomic<bool> open{false};
    std::atomic<int> calls{0};
};

// Keeps what it was shown, and plays the one-ply player's move (so that the match lasts a while).
class Spy : public rules::Strategy {
  public:
    rules::Move Choose(const rules::Observation& seen, uint64_t seed, int32_t budgetMs) override {
        std::lock_guard lock(mutex);
        shown.push_back(seen);
        return greedy->Choose(seen, seed, budgetMs);
    }
    std::unique_ptr<rules::Strategy> greedy = rules::MakeStrategy("greedy");
    std::mutex mutex;
    std::vector<rules::Observation> shown;
};

rules::Observation StartObservation() {
    const rules::Position start = rules::StartPosition({0, 4, 5, 3, 1, 2}, {0, 4, 5, 3, 1, 2});
    return rules::Observation::Of(start, {}, Cell::PIECE_TYPE::MINE);
}

TEST(ComputerThinkerTest, ANewerQuestionDropsTheOlderOnesAnswer) {
    auto strategy = std::make_unique<Gate>();
    Gate& gate = *strategy;
    ComputerThinker thinker(std::move(strategy));
    thinker.Ask(1, StartObservation(), 1, 60000);
    ASSERT_TRUE(Eventually([&] { return gate.calls == 1; }));
    thinker.Ask(2, StartObservation(), 2, 60000);
    gate.open = true;
    ASSERT_TRUE(Eventually([&] { return thinker.Answer(2).has_value(); }));
    EXPECT_FALSE(thinker.Answer(1).has_value());
    EXPECT_EQ(gate.calls, 2);
}

TEST(ComputerThinkerTest, ACancelledSearchEndsAndTheNextIsNotCut) {
    auto strategy = std::make_unique<Gate>();
    Gate& gate = *strategy;
    ComputerThinker thinker(std::move(strategy));
    thinker.Ask(1, StartObservation(), 1, 600000);
    ASSERT_TRUE(Eventually([&] { return gate.calls == 1; }));
    thinker.Cancel(1);
    // Cut short, it ends (the worker takes the next question), and its answer is nobody's.
    thinker.Ask(2, StartObservation(), 2, 600000);
    ASSERT_TRUE(Eventually([&] { return gate.calls == 2; }));
    EXPECT_FALSE(thinker.Answer(1).has_value());
    // Question 2 is not cut short by the cancel of 1: it waits for the gate.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(thinker.Answer(2).has_value());
    gate.open = true;
    EXPECT_TRUE(Eventually([&] { return thinker.Answer(2).has_value(); }));
}

// The computer on the second end against a plain controller on the first, which plays random legal moves
// at once; scene time runs in steps of `dt` seconds.
class ComputerOpponentTest : public ::testing::Test {
  protected:
    void Prepare(std::unique_ptr<rules::Strategy> strategy, ComputerOpponent::Style style, float step) {
        dt = step;
        pair = std::make_unique<LocalChannelPair>();
        pair->SetServerTime(static_cast<int32_t>(now * 1000));  // the room's clock from the start
        PlayerStats stats;
        pair->First().SetProperty(IngameNetworkManager::UserDataKey(1), stats.ToJsonText());
        pair->First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::MINE), 120000);
        pair->First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::OPPONENT), 120000);
        pair->Second().SetProperty(IngameNetworkManager::UserDataKey(2), stats.ToJsonText());
        pair->Deliver();
        player = std::make_unique<IngameMatch>(pair->First(), screen, overlays, 5);
        computer = std::make_unique<ComputerOpponent>(pair->Second(), std::move(strategy), style, 9);
        player->Open({{0, 0}, {1, 4}, {2, 5}, {3, 3}, {4, 1}, {5, 2}});
        computer->Open();
    }

    // One frame: the clock, what was sent, the computer, what it sent, the player (a move on his turn). A
    // frame takes a little real time, as it does in the app, so that the worker answers within a few.
    void Frame() {
        std::this_thread::sleep_for(200us);
        now += dt;
        pair->SetServerTime(static_cast<int32_t>(now * 1000));
        pair->Deliver();
        computer->Update(now, dt);
        pair->Deliver();
        player->Update();
        if (player->isPlaying() && player->IsMyTurn(player->GetMyType())) {
            const GameBoard& board = *player->Board();
            std::vector<Step> steps = board.GetLegalSteps(player->GetMyType());
            const Step step = steps[std::uniform_int_distribution<size_t>(0, steps.size() - 1)(random)];
            player->HighlightSelectables(step.from);
            ASSERT_TRUE(player->SendMove(step.to));
        }
    }

    IIngameScreen screen;
    QuietOverlays overlays;
    std::unique_ptr<LocalChannelPair> pair;  // before the controllers on it
    std::unique_ptr<IngameMatch> player;
    std::unique_ptr<ComputerOpponent> computer;
    std::mt19937 random{3};
    double now = 100;
    float dt = 1.f / 60;
};

// Every observation the strategy is handed shows the player's pieces as backs (a revealed Wolf aside) and
// his hand as a count: nothing the computer's side could not see.
TEST_F(ComputerOpponentTest, TheStrategyIsShownOnlyWhatItsSideMayKnow) {
    auto strategy = std::make_unique<Spy>();
    Spy& spy = *strategy;
    Prepare(std::move(strategy), {20, 0.1f, 0.3f}, 1.f / 30);
    const auto asked = [&] {
        std::lock_guard lock(spy.mutex);
        return spy.shown.size();
    };
    for (int frame = 0; frame < 6000 && !player->ShownResult() && asked() < 12; ++frame) {
        Frame();
        if (HasFatalFailure()) return;
    }
    std::lock_guard lock(spy.mutex);
    ASSERT_GE(spy.shown.size(), 5u);
    for (const rules::Observation& seen : spy.shown) {
        EXPECT_EQ(seen.self, computer->Match().GetMyType());
        EXPECT_EQ(seen.toMove, seen.self);
        EXPECT_FALSE(seen.record.empty() && seen.turnCount > 0) << "the record of the match comes along";
        for (int32_t cell = 0; cell < rules::cellCount; ++cell) {
            const auto c = static_cast<size_t>(cell);
            if (seen.sides[c] != player->GetMyType()) continue;
            if ((seen.shown >> cell) & 1u) {
                EXPECT_EQ(seen.kinds[c], static_cast<int8_t>(Const::Piece::Wolf));
            } else {
                EXPECT_EQ(seen.kinds[c], rules::hiddenKind) << "cell " << cell;
            }
        }
    }
}

// Ten seconds of scene time a frame would pass any clock: the computer still moves on every turn before
// its time is up, each move one the rules allow (the player's controller takes every one).
TEST_F(ComputerOpponentTest, EveryMoveIsInTimeWhenFramesAreLongAndTheSearchSlow) {
    struct Case {
        float step;
    };
    for (const Case c : {Case{0.5f}, Case{2.0f}}) {
        SCOPED_TRACE(c.step);
        auto strategy = std::make_unique<Gate>();  // never opened: every answer comes only when cut short
        Prepare(std::move(strategy), {2000, 0.5f, 1.0f}, c.step);
        int frames = 0;
        while (frames++ < 20000 && !player->ShownResult() && computer->HurriedMoves() < 8) {
            Frame();
            if (HasFatalFailure()) return;
            EXPECT_GT(computer->Match().MyTimer().time(), -IngameMatch::defaultCountDownToSec);
            EXPECT_GT(player->OtherTimer().time(), -IngameMatch::defaultCountDownToSec)
                << "on the player's side";
        }
        EXPECT_GT(computer->HurriedMoves(), 0);
        if (player->ShownResult()) {
            EXPECT_GT(computer->Match().MyTimer().time(), -IngameMatch::defaultCountDownToSec)
                << "the match did not end on the computer's clock";
        }
        computer.reset();
        player.reset();
    }
}

}  // namespace
