// The board, its lookups and the step rule of every kind.
#include <gtest/gtest.h>

#include <stdexcept>

#include "BoardDiagram.h"
#include "rules/PieceKinds.h"

namespace {

using namespace test;

TEST(Board, FreshBoardIsEmpty) {
    GameBoard board(Side::OPPONENT, GameBoard::BoardType::INGAME);
    for (int32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(board.GetCellByIndex(i), Cell()) << i;
        EXPECT_EQ(board.GetPieceByCellsIndex(i), nullptr) << i;
    }
    // An empty cell is marked by id -1 and side NONE, the same values as a default Cell, which is
    // why the loop above can compare with Cell().
    EXPECT_EQ(board.GetCellByIndex(0).id, -1);
    EXPECT_EQ(board.GetCellByIndex(0).currentType, Side::NONE);
    EXPECT_EQ(board.turnCount, 0);
    EXPECT_EQ(board.selectedHandButtonIndex, -1);
    EXPECT_EQ(board.repetitionCount, 4);
    EXPECT_EQ(board.myType, Side::OPPONENT);
    EXPECT_EQ(board.boardType, GameBoard::BoardType::INGAME);
    EXPECT_NE(dynamic_cast<TempCPU*>(board.computer.get()), nullptr);
    EXPECT_TRUE(board.myPieces.empty() && board.otherPieces.empty() && board.myHands.empty() &&
                board.otherHands.empty() && board.logs.empty());
    EXPECT_EQ(board.GetPieceByID(1, Side::MINE), nullptr);
    // Valid indexes are 0 to 14. Both neighbours of that range must throw rather than return some
    // cell.
    EXPECT_THROW(board.GetCellByIndex(15), std::out_of_range);
    EXPECT_THROW(board.GetCellByIndex(-1), std::out_of_range);
    EXPECT_TRUE(board.IsConsistent());
}

// The piece lists are relative to the local player, while lookups by id take an absolute side. On
// this OPPONENT board the lower-case King on cell 1 is in myPieces, yet it is still found under
// Side::OPPONENT.
TEST(Board, PiecesGoToTheListOfTheirSideRelativeToMyType) {
    auto board = Board(R"(
        . k .
        . . .
        . . .
        . . .
        . K . )",
                       Side::OPPONENT);
    ASSERT_EQ(board->myPieces.size(), 1u);
    EXPECT_EQ(board->myPieces[0]->index, 1);
    EXPECT_EQ(board->GetPieceByID(1, Side::OPPONENT)->index, 1);
    EXPECT_EQ(board->GetPieceByID(1, Side::MINE)->index, 13);
    EXPECT_EQ(board->GetPieceByID(2, Side::MINE), nullptr);
    EXPECT_EQ(board->GetPieceByCellsIndex(13)->gameBoard, board.get());
    EXPECT_TRUE(board->IsConsistent());
}

TEST(Board, KindsHaveTheirNamesIdsAndMasks) {
    const char* names[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
    for (int32_t kind = 0; kind < 6; ++kind) {
        auto piece = CreatePiece(kind);
        EXPECT_EQ(piece->id, kind);
        EXPECT_EQ(piece->name, names[kind]);
        // A new piece stands on no cell yet, which index -1 expresses.
        EXPECT_EQ(piece->index, -1);
        EXPECT_FALSE(piece->isShowing || piece->canChange || piece->canAttack);
        ASSERT_EQ(piece->moveableArea.size(), 3u);
        // Entry 4 is the middle of the mask, a step of 0 cells. It must stay clear, or a piece
        // could step onto its own cell.
        for (const auto& mask : piece->moveableArea) EXPECT_EQ(mask.moveable[4], 0) << names[kind];
    }
    // An unknown kind does not fail; it gives a placeholder piece with id -1.
    auto none = CreatePiece(6);
    EXPECT_EQ(none->id, -1);
    EXPECT_EQ(none->name, "None");
}

// A mask entry k stands for a step of (k / 3 - 1) * 3 + (k % 3 - 1) cells. Entry 1 gives -3, one
// row up, and entry 8 gives 4, one row down and one column right. For OPPONENT the sign is
// reversed, so one mask serves both directions of play.
TEST(Board, MoveValuesTurnRoundForOpponent) {
    King king(1, "King");
    EXPECT_EQ(king.GetMoveableValue(1), -3);
    EXPECT_EQ(king.GetMoveableValue(1, Side::MINE), -3);
    EXPECT_EQ(king.GetMoveableValue(1, Side::OPPONENT), 3);
    EXPECT_EQ(king.GetMoveableValue(8, Side::OPPONENT), -4);
}

struct TargetsCase {
    const char* what;
    const char* board;
    int32_t cell;
    const char* targets;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of TargetsCase.
// Without it a failing case would be printed as raw bytes instead of its description.
void PrintTo(const TargetsCase& c, std::ostream* out) {
    *out << c.what;
}

class Steps : public ::testing::TestWithParam<TargetsCase> {};

// Both sides go through Rows, so the spacing of the diagrams in the table does not matter, only
// the order of their 15 cells.
TEST_P(Steps, LegalTargets) {
    const TargetsCase& c = GetParam();
    auto board = Board(c.board);
    EXPECT_EQ(Targets(*board, c.cell), Rows(c.targets)) << c.what;
}

// Expected targets worked out by hand from the step table of each kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Steps,
    ::testing::Values(
        TargetsCase{"King of MINE bottom-left: no back steps, no wrap to the left",
                    ". . .  . . .  . . .  . . .  K . .", 12, ". . .  . . .  . . .  x x .  o x ."},
        TargetsCase{"King of OPPONENT on cell 2: mirrored mask, no wrap along row 0",
                    ". . k  . . .  . . .  . . .  . . .", 2, ". x o  . x x  . . .  . . .  . . ."},
        TargetsCase{"King of MINE in the middle reaches all eight neighbours",
                    ". . .  . . .  . K .  . . .  . . .", 7, ". . .  x x x  x o x  x x x  . . ."},
        TargetsCase{"Villager of MINE on row 0 has no step", ". V .  . . .  . . .  . . .  . . .", 1,
                    ". o .  . . .  . . .  . . .  . . ."},
        TargetsCase{"Villager of OPPONENT steps down", ". v .  . . .  . . .  . . .  . . .", 1,
                    ". o .  . x .  . . .  . . .  . . ."},
        TargetsCase{"Teller steps like the Villager", ". . .  . . .  . . .  . . T  . . .", 11,
                    ". . .  . . .  . . x  . . o  . . ."},
        TargetsCase{"Night: forward, left, right, back", ". . .  . . .  . N .  . . .  . . .", 7,
                    ". . .  . x .  x o x  . x .  . . ."},
        TargetsCase{"Night on the right edge does not wrap", ". . .  . . N  . . .  . . .  . . .", 5,
                    ". . x  . x o  . . x  . . .  . . ."},
        TargetsCase{"Hunter of MINE in column 0: forward-right and back-right only",
                    ". . .  . . .  . . .  H . .  . . .", 9, ". . .  . . .  . x .  o . .  . x ."},
        TargetsCase{"Hunter of OPPONENT on cell 5: its own forward-right and back-right",
                    ". . .  . . h  . . .  . . .  . . .", 5, ". x .  . . o  . x .  . . .  . . ."},
        TargetsCase{"Wolf: all but the two back diagonals", ". . .  . . .  . W .  . . .  . . .", 7,
                    ". . .  x x x  x o x  . x .  . . ."},
        TargetsCase{"Own pieces block, enemy pieces may be taken", ". . .  . . .  V v .  . K .  . . .", 10,
                    ". . .  . . .  . x x  x o x  x x x"},
        TargetsCase{"A hidden Wolf does not attack", ". . .  . . .  . v .  . W .  . . .", 10,
                    ". . .  . . .  x . x  x o x  . x ."},
        TargetsCase{"A revealed Wolf attacks", ". . .  . . .  . v .  . W* .  . . .", 10,
                    ". . .  . . .  x x x  x o x  . x ."},
        TargetsCase{"A hidden Wolf of OPPONENT does not attack either", ". . .  . w .  . V .  . . .  . . .",
                    4, ". x .  x o x  x . x  . . .  . . ."}));

TEST(Board, StepsOfTheOtherSideUseThatSidesOwnPieces) {
    // On MINE's board an OPPONENT piece still may not take another OPPONENT piece.
    auto board = Board(". . .  . n .  . h .  . . .  . . .");
    // A Night on cell 4 could reach 1, 3, 5 and 7, but 7 holds a Hunter of its own side, so three
    // targets remain.
    EXPECT_EQ(Targets(*board, 4), Rows(". x .  x o x  . . .  . . .  . . ."));
    // CanMove itself is asked only for the local player's pieces and answers for myType (MINE), to which
    // cell 7 is an enemy's.
    EXPECT_TRUE(board->GetPieceByCellsIndex(4)->CanMove(board->GetCellByIndex(7)));
}

TEST(Board, AllLegalStepsAndDropsOfASide) {
    auto board = Board(R"(
        . . k
        . . .
        . . .
        . . .
        V . K )");
    // The comparison includes the order: by starting piece, then by mask entry. The King on 14
    // gives 10, 11 and 13 from steps of -4, -3 and -1, and the step of -2 to 12 is left out
    // because it would wrap round the edge. For the opponent's King the reversed signs give 5, 4
    // and 1.
    EXPECT_EQ(board->GetLegalSteps(Side::MINE), (std::vector<Step>{{12, 9}, {14, 10}, {14, 11}, {14, 13}}));
    EXPECT_EQ(board->GetLegalSteps(Side::OPPONENT), (std::vector<Step>{{2, 5}, {2, 4}, {2, 1}}));
    EXPECT_TRUE(board->GetLegalDrops(Side::MINE).empty());

    board->myHands.push_back(CreatePiece(4));
    board->myHands.push_back(CreatePiece(0));
    auto drops = board->GetLegalDrops(Side::MINE);
    // The drops are grouped by hand entry, with the cells ascending inside each group. Three of
    // the 15 cells are occupied, so entry 0 fills drops 0 to 11 and entry 1 starts at 12.
    ASSERT_EQ(drops.size(), 2u * 12u);  // two hand entries, twelve empty cells each
    EXPECT_EQ(drops.front(), (Drop{0, 0, 4}));
    // The fields are cell, position in the hand and kind. A Villager of MINE may be dropped on row
    // 0, although it has no step from there.
    EXPECT_EQ(drops[12], (Drop{0, 1, 0}));
    EXPECT_EQ(drops.back(), (Drop{13, 1, 0}));
    EXPECT_TRUE(board->GetLegalDrops(Side::OPPONENT).empty());
}

TEST(Board, TextShowsPiecesRevealedWolvesAndHands) {
    auto board = Board(". k .  . . .  . . .  . W* .  . K .");
    board->otherHands.push_back(CreatePiece(2));
    EXPECT_EQ(BoardText(*board),
              ".  k  .\n"
              ".  .  .\n"
              ".  .  .\n"
              ".  W* .\n"
              ".  K  .\n"
              "hand of MINE:\n"
              "hand of OPPONENT: Night\n");
    // This text is made from the cells alone, which hold kind and side. The revealed state belongs
    // to the piece, so the Wolf appears here without its star.
    EXPECT_EQ(CellsText(board->cells), ".k.\n...\n...\n.W.\n.K.");
}

}  // namespace
