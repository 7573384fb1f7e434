/*
 * Checks the rules for laying six pieces on a board, written and read as six-character strings.
 * Placed builds a board from such a string, Cells turns a board back into one, and Highlights
 * shows in the same order which cells are on offer. The tests then drive a PieceSetup through its
 * touch and load calls, with no scene around it, and look at the strings, the picked id, the tray
 * and the match button together.
 */
#include <gtest/gtest.h>

#include "online/PieceSetup.h"

namespace {

using Entry = PieceLayout::Entry;
using Const::Piece;

// The six piece ids on the cells, slot 0 first; '.' for an empty cell.
std::string Cells(const PieceSetup& setup) {
    std::string text;
    // A negative id marks an empty cell. Adding the id to '0' gives one readable digit, which is
    // enough for the ids 0 to 5 used here.
    for (int32_t id : setup.PieceIDs()) text += id < 0 ? '.' : static_cast<char>('0' + id);
    return text;
}

std::string Highlights(const PieceSetup& setup) {
    std::string text;
    for (int32_t i = 0; i < PieceSetup::SlotCount; ++i) text += setup.IsHighlight(i) ? '*' : '.';
    return text;
}

// The string needs at least SlotCount characters, since the loop indexes it unchecked: "1....3"
// puts piece 1 in slot 0 and piece 3 in slot 5. The pieces go in through PutPiece, without a tray
// touch first.
PieceSetup Placed(const std::string& cells) {
    PieceSetup setup;
    for (int32_t i = 0; i < PieceSetup::SlotCount; ++i) {
        if (cells[static_cast<size_t>(i)] != '.') setup.PutPiece(cells[static_cast<size_t>(i)] - '0', i);
    }
    return setup;
}

TEST(PieceSetup, FirstUseIsEmptyWithTheMatchButtonDimmed) {
    PieceSetup setup;
    setup.Load({});
    EXPECT_EQ(Cells(setup), "......");
    EXPECT_EQ(setup.PlacedCount(), 0);
    EXPECT_EQ(setup.CountText(), "<size=40>0</size> / 6");
    EXPECT_FALSE(setup.CanStartMatch());
    EXPECT_FLOAT_EQ(setup.MatchButtonAlpha(), 0.5f);
}

TEST(PieceSetup, PickingAPieceOffersOnlyTheEmptyCellsAndPlacingItEndsThePick) {
    PieceSetup setup = Placed("1....3");
    ASSERT_TRUE(setup.TouchTray(4));
    EXPECT_EQ(setup.selectedID, 4);
    // Slots 0 and 5 are taken, so just the four between them are offered.
    EXPECT_EQ(Highlights(setup), ".****.");

    ASSERT_TRUE(setup.TouchHighlight(2));
    EXPECT_EQ(Cells(setup), "1.4..3");
    EXPECT_EQ(Highlights(setup), "......");
    EXPECT_EQ(setup.selectedID, -1);
    EXPECT_FALSE(setup.IsInTray(4));
    EXPECT_EQ(setup.CountText(), "<size=40>3</size> / 6");
}

TEST(PieceSetup, APieceOnTheBoardCannotBePickedFromTheTray) {
    PieceSetup setup = Placed("0.....");
    EXPECT_FALSE(setup.TouchTray(0));
    EXPECT_EQ(setup.selectedID, -1);
    EXPECT_EQ(Highlights(setup), "......");
}

TEST(PieceSetup, TouchingAPlacedPieceReturnsItToTheTray) {
    PieceSetup setup = Placed("012...");
    ASSERT_TRUE(setup.TouchCell(1));
    EXPECT_EQ(Cells(setup), "0.2...");
    EXPECT_TRUE(setup.IsInTray(1));
    EXPECT_EQ(setup.PlacedCount(), 2);
    EXPECT_FALSE(setup.TouchCell(1)) << "an empty cell does nothing";
}

TEST(PieceSetup, TouchingAPlacedPieceWhileAnotherIsPickedSwapsThem) {
    PieceSetup setup = Placed("01234.");
    ASSERT_TRUE(setup.TouchTray(5));
    ASSERT_TRUE(setup.TouchCell(3));  // the Hunter on slot 3 goes back, the Teller takes its cell
    EXPECT_EQ(Cells(setup), "01254.");
    EXPECT_TRUE(setup.IsInTray(3));
    EXPECT_FALSE(setup.IsInTray(5));
    EXPECT_EQ(setup.selectedID, -1);
    EXPECT_EQ(Highlights(setup), "......");
    EXPECT_EQ(setup.PlacedCount(), 5);
}

TEST(PieceSetup, SixPlacedPiecesEnableTheMatchButton) {
    PieceSetup setup = Placed("54321.");
    ASSERT_TRUE(setup.TouchTray(0));
    // Slot 5 is the one gap in "54321.", and piece 0 the one id still in the tray.
    ASSERT_TRUE(setup.TouchHighlight(5));
    EXPECT_EQ(setup.CountText(), "<size=40>6</size> / 6");
    EXPECT_TRUE(setup.CanStartMatch());
    EXPECT_FLOAT_EQ(setup.MatchButtonAlpha(), 1.0f);
}

TEST(PieceSetup, TheLayoutToStoreListsTheOccupiedCellsInSlotOrder) {
    PieceSetup setup = Placed("3.0..4");
    // The digits 3, 0 and 4 stand for Hunter, Villager and Wolf; the empty slots 1, 3 and 4 give
    // no entry.
    EXPECT_EQ(setup.Layout(),
              (std::vector<Entry>{{0, Piece::Hunter}, {2, Piece::Villager}, {5, Piece::Wolf}}));
}

TEST(PieceSetup, LoadingAStoredLayoutStartsFromAnEmptyBoard) {
    PieceSetup setup = Placed("012345");
    setup.TouchTray(0);  // nothing to pick: all placed
    setup.Load({{1, Piece::Wolf}, {4, Piece::King}});
    // Wolf is id 4 and King id 1, and nothing of the full board from before remains.
    EXPECT_EQ(Cells(setup), ".4..1.");
    EXPECT_EQ(setup.PlacedCount(), 2);
    EXPECT_TRUE(setup.IsInTray(0));
    EXPECT_EQ(setup.selectedID, -1);
}

}  // namespace
