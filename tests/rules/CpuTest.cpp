// The computer player of side OPPONENT.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BoardDiagram.h"
#include "base/Diagnostics.h"
#include "rules/PieceKinds.h"

namespace {

using namespace test;

TEST(Cpu, MakesOneLegalMoveOfOpponentThenEndsTheTurn) {
    std::vector<std::string> order;
    // Only the end-of-turn line is kept, so other diagnostics cannot disturb the expected order.
    // The text has to match the logged one letter for letter. The sink refers to a local variable
    // and is therefore replaced right after Execute.
    Diagnostics::SetSink([&](std::string_view line) {
        if (line == "CPU TUEN ENDs") order.emplace_back(line);
    });
    auto board = Board(". k .  . . .  . . .  . . .  . K .");
    board->turnCount = 1;
    board->computer->Execute(*board, [&] { order.push_back("action"); });
    Diagnostics::SetSink({});

    EXPECT_EQ(board->turnCount, 2);
    EXPECT_EQ(order, (std::vector<std::string>{"action", "CPU TUEN ENDs"}));
    EXPECT_EQ(board->GetCellByIndex(1), Cell()) << "the King has left cell 1";
    Piece* king = board->GetPieceByID(1, Side::OPPONENT);
    ASSERT_NE(king, nullptr);
    // Rows are three cells wide, so from cell 1 the King reaches 0 and 2 beside it and 3, 4 and 5
    // in the next row.
    EXPECT_TRUE(king->index == 0 || king->index == 2 || (king->index >= 3 && king->index <= 5))
        << king->index;
    EXPECT_EQ(board->GetCellByIndex(13).id, 1) << "MINE's King is untouched";
    EXPECT_TRUE(board->IsConsistent());
}

TEST(Cpu, ChoosesUniformlyAmongStepsAndDrops) {
    // Filled so that exactly one step (the Villager of OPPONENT from 4 to 7) and two drops (the Night in
    // its hand onto 7 or onto 10) remain: each should come up about a third of the time.
    const char* diagram = "K K K  K v K  K . K  K . K  K K K";
    // Keyed by the resulting cells, so each of the three possible moves gets its own counter.
    std::map<std::string, int> seen;
    for (uint64_t seed = 1; seed <= 3000; ++seed) {
        auto board = Board(diagram);
        board->otherHands.push_back(CreatePiece(2));
        board->random.Seed(seed);
        board->computer->Execute(*board, nullptr);
        ASSERT_TRUE(board->IsConsistent());
        seen[CellsText(board->cells)]++;
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [position, count] : seen) {
        // 3000 runs over three moves average 1000 each with a standard deviation of about 26, so a
        // margin of 100 leaves an even choice ample room.
        EXPECT_GT(count, 900) << position;
        EXPECT_LT(count, 1100) << position;
    }
}

// OPPONENT has neither a piece nor a hand here. The turn count must still go up, and the null
// action must be accepted.
TEST(Cpu, WithNothingToPlayItOnlyEndsTheTurn) {
    auto board = Board(". . .  . . .  . . .  . . .  . K .");
    const std::string before = BoardText(*board);
    board->turnCount = 3;
    board->computer->Execute(*board, nullptr);
    EXPECT_EQ(board->turnCount, 4);
    EXPECT_EQ(BoardText(*board), before);
}

TEST(Cpu, SameSeedSameChoice) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
        auto board = Board("h k t  n v w  . . .  W V N  T K H");
        board->random.Seed(42);
        // Execute plays for OPPONENT each time, so these are six moves in a row without a reply
        // from MINE.
        for (int turn = 0; turn < 6; ++turn) board->computer->Execute(*board, nullptr);
        if (run == 0)
            first = BoardText(*board);
        else
            EXPECT_EQ(BoardText(*board), first);
    }
}

}  // namespace
