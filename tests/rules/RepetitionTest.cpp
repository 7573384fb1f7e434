// The position history and the fourth-repetition rule.
#include <gtest/gtest.h>

#include "BoardDiagram.h"
#include "rules/PieceKinds.h"

namespace {

using namespace test;

TEST(Repetition, ShufflingKingsRepeatOnMoveThirteen) {
    auto board = Board(". k .  . . .  . . .  . . .  . K .");
    std::vector<int> repeatedAt;
    int move = 0;
    // The handler reads move by reference at the moment it fires, which is why the counter is
    // declared outside the loop.
    board->OnRepetition += [&] { repeatedAt.push_back(move); };
    // Each King steps aside and back: the position after move 1 recurs after moves 5, 9 and 13.
    const Step cycle[] = {{13, 12}, {1, 0}, {12, 13}, {0, 1}};
    for (move = 1; move <= 12; ++move) {
        const Step& step = cycle[(move - 1) % 4];
        board->MovePieceFromTo(step.from, step.to);
        board->TurnTick();
    }
    EXPECT_TRUE(repeatedAt.empty());
    EXPECT_EQ(board->logs.size(), 12u);

    move = 13;
    // The check follows without a TurnTick, so the move itself must raise the event.
    board->MovePieceFromTo(13, 12);
    EXPECT_EQ(repeatedAt, (std::vector<int>{13}));
    EXPECT_EQ(board->logs.size(), 12u) << "the fourth occurrence is not recorded";
}

TEST(Repetition, APositionIsTheCellsOnly) {
    auto board = Board(". k .  . . .  . W .  . . .  . K .");
    // Three records are the most a position may have; the query below stands for the fourth
    // occurrence.
    for (int i = 0; i < 3; ++i) board->AddLog(board->cells);
    // Hands and a Wolf's revealed state are not part of a position.
    board->myHands.push_back(CreatePiece(2));
    board->GetPieceByCellsIndex(7)->isShowing = true;
    // IsRepetition also records a position that is not yet a repetition, so the unchanged log size
    // confirms the match.
    EXPECT_TRUE(board->IsRepetition(board->cells));
    EXPECT_EQ(board->logs.size(), 3u);
}

TEST(Repetition, KindsAreComparedNotOnlySides) {
    auto teller = Board(". k .  . . .  . T .  . . .  . K .");
    auto villager = Board(". k .  . . .  . V .  . . .  . K .");
    // The sides on every cell agree, so a comparison by side alone would wrongly find a fourth
    // occurrence.
    for (int i = 0; i < 3; ++i) villager->AddLog(teller->cells);
    EXPECT_FALSE(villager->IsRepetition(villager->cells));
    EXPECT_EQ(villager->logs.size(), 4u) << "a new position is recorded";
}

TEST(Repetition, DropsAreComparedAfterTheFirstTurn) {
    auto board = Board(". k .  . . .  . . .  . . .  . K .");
    auto target = Board(". k .  . . .  . N .  . . .  . K .");
    // The target is the board as it will stand after the drop, recorded three times so that the
    // drop makes the fourth.
    for (int i = 0; i < 3; ++i) board->AddLog(target->cells);
    int repetitions = 0;
    board->OnRepetition += [&] { ++repetitions; };
    // Moves the game past its first turn, where drops take part in the comparison.
    board->turnCount = 7;
    board->PutNewPiece(7, 2, Side::MINE);
    EXPECT_EQ(repetitions, 1);
}

}  // namespace
