// The computer players: legal moves only, and a view of the game that hides what their side cannot see.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BoardDiagram.h"
#include "rules/Observation.h"
#include "rules/Strategy.h"

namespace {

using namespace rules;

// Plays `plies` plies (or to the end) between two players of `name` from the layouts of `seed`,
// checking each move against the whole position.
void PlayChecked(std::string_view name, uint64_t seed, int32_t plies) {
    auto a = MakeStrategy(name), b = MakeStrategy(name);
    ASSERT_TRUE(a && b) << name;
    a->SetIterationCap(200);
    b->SetIterationCap(200);
    const Position start = StartPosition(ChooseLayout(seed), ChooseLayout(seed + 1));
    Position position = start;
    History history;
    std::vector<Move> moves;
    for (int32_t ply = 0; ply < plies && !position.Ended() && !HasNoMove(position); ++ply) {
        const Side side = position.SideToMove();
        const Observation view = Observation::Of(start, moves, side);
        Strategy& player = side == Side::MINE ? *a : *b;
        const Move move = player.Choose(view, seed * 1000 + static_cast<uint64_t>(ply), 5);
        ASSERT_TRUE(IsLegal(position, move)) << name << " seed " << seed << " ply " << ply << "\n"
                                             << BoardText(position);
        Apply(position, history, move);
        moves.push_back(move);
    }
}

TEST(Strategy, EveryPlayerMakesOnlyLegalMovesThroughWholeGames) {
    for (std::string_view name : StrategyNames()) {
        for (uint64_t seed = 1; seed <= 6; ++seed) PlayChecked(name, seed, 300);
    }
}

TEST(Strategy, UnknownNamesMakeNoPlayer) {
    EXPECT_EQ(MakeStrategy("seeing"), nullptr) << "the player that sees everything is not for games";
    EXPECT_EQ(MakeStrategy("Strong"), nullptr);
    EXPECT_EQ(MakeStrategy(""), nullptr);
}

TEST(Strategy, LayoutsHoldEachKindOnceAndVary) {
    std::vector<StartingLayout> seen;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        StartingLayout layout = ChooseLayout(seed);
        int32_t kinds = 0;
        for (int32_t kind : layout) kinds |= 1 << kind;
        EXPECT_EQ(kinds, 0x3f) << "seed " << seed;
        if (std::find(seen.begin(), seen.end(), layout) == seen.end()) seen.push_back(layout);
    }
    EXPECT_GT(seen.size(), 10u) << "forty seeds give many layouts";
}

// Two boards equal but for the kinds of OPPONENT's hidden pieces: MINE sees the same and plays the same.
TEST(Observation, HidesTheOtherSidesKindsAndSoTheMoveCannotDependOnThem) {
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"h k w  . n t  . . .  . V .  N K W", "w k h  . t n  . . .  . V .  N K W"},
        {"k . .  . w* v  . . .  H . .  N K .", "v . .  . w* k  . . .  H . .  N K ."},
    };
    for (const auto& [left, right] : pairs) {
        auto one = test::Board(left), other = test::Board(right);
        one->turnCount = other->turnCount = 2;
        const Observation a = Observation::Of(*one, Side::MINE), b = Observation::Of(*other, Side::MINE);
        EXPECT_EQ(a, b) << left;
        EXPECT_NE(Observation::Of(*one, Side::OPPONENT), Observation::Of(*other, Side::OPPONENT))
            << "OPPONENT sees its own kinds";
        for (std::string_view name : StrategyNames()) {
            auto player = MakeStrategy(name);
            player->SetIterationCap(300);
            EXPECT_EQ(player->Choose(a, 7, 10), player->Choose(b, 7, 10)) << name << " on " << left;
        }
    }
}

}  // namespace
