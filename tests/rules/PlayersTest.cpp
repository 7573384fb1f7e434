// What the computer players may know and how they choose: the belief about hidden pieces, tricky
// positions, the fourth repetition and the thinking budget.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "BoardDiagram.h"
#include "rules/Belief.h"
#include "rules/Observation.h"
#include "rules/Players.h"
#include "rules/Strategy.h"

namespace {

using namespace rules;

// Slots 0-5 of a layout: front row, then back row, each left to right as its owner sees it.
constexpr StartingLayout layoutA = {villager, night, teller, hunter, king, wolf};
constexpr StartingLayout layoutB = {wolf, teller, hunter, night, king, villager};

// A clock a test moves by hand, counting how often it is read.
struct FakeClock {
    double now = 0;
    double step = 0;  // added after every read
    int32_t reads = 0;
    StrategyClock Bind() {
        return [this] {
            ++reads;
            const double value = now;
            now += step;
            return value;
        };
    }
};

// Every hidden piece's true kind is among those the belief allows, at every ply of seeded random games
// seen from both sides: inference narrows the worlds but never drops the real one.
TEST(Belief, AlwaysKeepsTheTrueKindsWhileNarrowingThem) {
    int64_t narrowed = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        const Position start = StartPosition(ChooseLayout(seed * 7), ChooseLayout(seed * 7 + 3));
        Position position = start;
        History history;
        std::vector<Move> moves;
        Random random(seed);
        for (int32_t ply = 0; ply < 40 && !position.Ended() && !HasNoMove(position); ++ply) {
            for (Side side : {Side::MINE, Side::OPPONENT}) {
                const Observation view = Observation::Of(start, moves, side);
                const Belief belief(view);
                ASSERT_GE(belief.Count(), 1u) << "seed " << seed << " ply " << ply;
                for (int32_t cell = 0; cell < cellCount; ++cell) {
                    if (view.kinds[static_cast<size_t>(cell)] != hiddenKind) continue;
                    const uint8_t possible = belief.PossibleKinds(cell);
                    EXPECT_TRUE((possible >> position.KindAt(cell)) & 1u)
                        << "seed " << seed << " ply " << ply << " cell " << cell;
                    if (std::popcount(possible) < 6) ++narrowed;
                }
            }
            MoveList legal;
            LegalMoves(position, legal);
            const Move move = legal[static_cast<size_t>(random.Below(static_cast<int32_t>(legal.size())))];
            Apply(position, history, move);
            moves.push_back(move);
        }
    }
    EXPECT_GT(narrowed, 0) << "the record tells something about some pieces";
}

// How a piece moved tells what it can be.
TEST(Belief, ReadsKindsFromHowPiecesMoved) {
    // OPPONENT's layout: cells 5 4 3 (front, its left to right) then 2 1 0.
    const Position start = StartPosition(layoutA, layoutB);
    struct Case {
        std::vector<Move> moves;
        int32_t cell;
        uint8_t kinds;  // bit k: kind k possible
        const char* why;
    };
    const std::vector<Case> cases = {
        // MINE: V 9, N 10, T 11, H 12, K 13, W 14; OPPONENT: W 5, T 4, H 3, N 2, K 1, V 0.
        {{Move::Step(9, 6), Move::Step(3, 7)},
         7,
         (1 << king) | (1 << hunter) | (1 << wolf),
         "a step to the forward side only Kings, Hunters and Wolves make"},
        {{Move::Step(9, 6), Move::Step(4, 7)},
         7,
         (1 << villager) | (1 << king) | (1 << night) | (1 << wolf) | (1 << teller),
         "forward: anything but a Hunter"},
        {{Move::Step(9, 6), Move::Step(4, 7), Move::Step(11, 8), Move::Step(7, 10)},
         10,
         (1 << villager) | (1 << king) | (1 << night) | (1 << teller),
         "it took the Night, so it was no hidden Wolf"},
    };
    for (const Case& c : cases) {
        Position check = start;
        History history;
        for (Move move : c.moves) {
            ASSERT_TRUE(IsLegal(check, move)) << c.why;
            Apply(check, history, move);
        }
        const Observation view = Observation::Of(start, c.moves, Side::MINE);
        EXPECT_EQ(Belief(view).PossibleKinds(c.cell), c.kinds) << c.why;
    }
}

// Positions with drops, a revealed Wolf, a King beside a hidden piece, an own hidden Wolf beside the other
// side's pieces: every player's move is legal on the whole board.
TEST(Players, MakeOnlyLegalMovesInTrickyPositions) {
    struct Case {
        const char* diagram;
        std::vector<int32_t> myHand;
        int32_t otherHand;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"k . .  . w* .  . . .  . . .  . K .",
         {night, wolf},
         1,
         "drops, and a revealed Wolf the King may take"},
        {". . k  . . .  . w .  . K .  . . .", {}, 0, "the King beside a hidden Wolf"},
        {"k . .  . v .  . W n  . . .  K . .", {villager}, 2, "an own hidden Wolf cannot take"},
        {"k . h  . . .  . . .  T . .  V K N", {hunter, teller, villager}, 3, "a full hand"},
    };
    for (const Case& c : cases) {
        auto board = test::Board(c.diagram);
        board->turnCount = 10;
        Position position = board->GetPosition();
        for (int32_t kind : c.myHand) position.AddToHand(Side::MINE, static_cast<HandEntry>(kind));
        for (int32_t i = 0; i < c.otherHand; ++i) position.AddToHand(Side::OPPONENT, villager);
        const Observation view = Observation::OfPosition(position, Side::MINE);
        for (std::string_view name : StrategyNames()) {
            auto player = MakeStrategy(name);
            player->SetIterationCap(2000);
            for (uint64_t seed = 0; seed < 8; ++seed) {
                const Move move = player->Choose(view, seed, 20);
                EXPECT_TRUE(IsLegal(position, move)) << name << ": " << c.what;
            }
        }
    }
}

// A King that steps onto a hidden piece that may be a Wolf can lose the game on the spot; the players that
// look ahead and the greedy one do not, while a safe move is open.
TEST(Players, DoNotRiskTheKingOnAHiddenPiece) {
    // MINE's King on 7 beside OPPONENT's hidden pieces on 3 and 4 (a King and a Wolf, and MINE cannot tell
    // which); the Night on 13 has quiet moves.
    const std::vector<const char*> diagrams = {
        ". . .  k w .  . K .  . . .  . N .",
        ". . .  w k .  . K .  . . .  . N .",
    };
    for (const char* diagram : diagrams) {
        auto board = test::Board(diagram);
        board->turnCount = 20;
        const Observation view = Observation::Of(*board, Side::MINE);
        for (std::string_view name : {"greedy", "normal", "strong"}) {
            auto player = MakeStrategy(name);
            player->SetIterationCap(20000);
            for (uint64_t seed = 0; seed < 6; ++seed) {
                const Move move = player->Choose(view, seed, 50);
                EXPECT_FALSE(move.from == 7 && (move.to == 3 || move.to == 4)) << name << " seed " << seed;
            }
        }
    }
}

// Both sides step a Night back and forth; MINE's next step would make the position occur a fourth time,
// which loses for both. The searching players step elsewhere.
TEST(Players, AvoidTheFourthRepetition) {
    const Position start = StartPosition(layoutA, layoutB);
    // MINE's Night 10 <-> 7, OPPONENT's hidden Wolf 5 <-> 8.
    const std::vector<Move> cycle = {Move::Step(10, 7), Move::Step(5, 8), Move::Step(7, 10),
                                     Move::Step(8, 5)};
    std::vector<Move> moves;
    Position position = start;
    History history;
    for (int32_t i = 0; i < 12; ++i) {
        const Move move = cycle[static_cast<size_t>(i % 4)];
        ASSERT_TRUE(IsLegal(position, move)) << i;
        Apply(position, history, move);
        moves.push_back(move);
    }
    ASSERT_FALSE(position.Ended());
    {
        Position probe = position;
        History copy = history;
        Apply(probe, copy, cycle[0]);
        ASSERT_EQ(probe.ending, Ending::Repetition) << "the test's premise: this step repeats a fourth time";
    }
    const Observation view = Observation::Of(start, moves, Side::MINE);
    for (std::string_view name : {"normal", "strong"}) {
        auto player = MakeStrategy(name);
        player->SetIterationCap(20000);
        for (uint64_t seed = 0; seed < 4; ++seed)
            EXPECT_NE(player->Choose(view, seed, 50), cycle[0]) << name << " seed " << seed;
    }
}

// Two games with the same public record whose hidden kinds differ (OPPONENT's Villager and Teller, which
// step alike, change places): the same observation, so the same move for the same seed.
TEST(Observation, IsTheSameWhenOnlyHiddenKindsDifferSoIsTheMove) {
    StartingLayout swapped = layoutB;
    std::swap(swapped[1], swapped[5]);  // Teller and Villager
    const Position one = StartPosition(layoutA, layoutB), other = StartPosition(layoutA, swapped);
    const std::vector<Move> moves = {Move::Step(9, 6), Move::Step(4, 7), Move::Step(11, 8),
                                     Move::Step(7, 10)};
    Position a = one, b = other;
    History ha, hb;
    for (Move move : moves) {
        ASSERT_TRUE(IsLegal(a, move) && IsLegal(b, move));
        Apply(a, ha, move);
        Apply(b, hb, move);
    }
    ASSERT_NE(a, b) << "the games differ";
    const Observation seenA = Observation::Of(one, moves, Side::MINE),
                      seenB = Observation::Of(other, moves, Side::MINE);
    EXPECT_EQ(seenA, seenB);
    EXPECT_NE(Observation::Of(one, moves, Side::OPPONENT), Observation::Of(other, moves, Side::OPPONENT));
    for (std::string_view name : StrategyNames()) {
        auto player = MakeStrategy(name);
        FakeClock clock;  // stands still: only the iteration cap ends a search
        player->SetClock(clock.Bind());
        player->SetIterationCap(5000);
        for (uint64_t seed = 0; seed < 3; ++seed)
            EXPECT_EQ(player->Choose(seenA, seed, 50), player->Choose(seenB, seed, 50)) << name;
    }
}

// The same record, read from the game's log.
TEST(Observation, FromTheLogEqualsFromTheMoves) {
    const Position start = StartPosition(layoutA, layoutB);
    std::vector<Log> entries;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        if (!start.IsEmpty(cell))
            entries.push_back(Log::New(start.KindAt(cell), cell, start.SideAt(cell), 120));
    }
    const std::vector<Move> moves = {Move::Step(9, 6), Move::Step(3, 7), Move::Step(10, 7), Move::Step(5, 8),
                                     Move::Drop(10, 0)};
    Position position = start;
    History history;
    for (Move move : moves) {
        ASSERT_TRUE(IsLegal(position, move));
        entries.push_back(LogOf(position, move, 100));
        Apply(position, history, move);
    }
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        Result<Observation> fromLog = Observation::Of(entries, side);
        ASSERT_TRUE(fromLog) << fromLog.Error();
        EXPECT_EQ(fromLog.Value(), Observation::Of(start, moves, side));
        EXPECT_EQ(fromLog->record.size(), moves.size());
    }
    entries.back().index[0] = 6;  // a drop onto an occupied cell does not fit
    EXPECT_FALSE(Observation::Of(entries, Side::MINE));
}

// The budget in behaviour: with a clock that moves 1 ms a read, the search stops soon after the share of
// the budget it may use; with a clock that stands still, the iteration cap stops it; either way it has a
// legal move.
TEST(Players, StopOnTheBudgetOrTheIterationCap) {
    const Position start = StartPosition(layoutA, layoutB);
    const std::vector<Move> moves = {Move::Step(9, 6), Move::Step(4, 7)};
    const Observation view = Observation::Of(start, moves, Side::MINE);
    Position position = start;
    History history;
    for (Move move : moves) Apply(position, history, move);

    auto strong = MakeStrongPlayer();
    FakeClock ticking;
    ticking.step = 1;
    strong->SetClock(ticking.Bind());
    const int32_t budget = 40;
    EXPECT_TRUE(IsLegal(position, strong->Choose(view, 1, budget)));
    EXPECT_TRUE(strong->LastReport().stoppedByClock);
    EXPECT_LE(ticking.reads, static_cast<int32_t>(searchShare * budget) + 3) << "it stops at the deadline";
    EXPECT_GE(strong->LastReport().depth, 1);

    FakeClock still;
    strong->SetClock(still.Bind());
    strong->SetIterationCap(3000);
    EXPECT_TRUE(IsLegal(position, strong->Choose(view, 1, budget)));
    EXPECT_TRUE(strong->LastReport().stoppedByCap);
    EXPECT_FALSE(strong->LastReport().stoppedByClock);
    EXPECT_LE(strong->LastReport().nodes, 3000 + 200) << "the cap stops it within a few positions";

    // A clock already past the deadline at the first look: one ply is still looked at.
    FakeClock late;
    late.step = 1000;
    strong->SetClock(late.Bind());
    strong->SetIterationCap(0);
    EXPECT_TRUE(IsLegal(position, strong->Choose(view, 1, budget)));
    EXPECT_EQ(strong->LastReport().depth, 1);
}

}  // namespace
