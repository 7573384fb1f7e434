// Steps, captures, the hidden Wolf and the Teller, drops, and what a live board does outside itself.
#include <gtest/gtest.h>

#include <stdexcept>

#include "BoardDiagram.h"
#include "rules/Const.h"
#include "rules/PieceKinds.h"

namespace {

using namespace test;
using Events = std::vector<std::string>;
// Tests that expect recorded effects need this board type, since a RECORD board reports none, as
// ReplayBoardHasNoOutwardEffects shows.
constexpr auto INGAME = GameBoard::BoardType::INGAME;

TEST(Move, StepIntoAnEmptyCell) {
    Recorder effects;
    auto board = Board(". . .  . . .  . . .  . . .  . K .", Side::MINE, INGAME, &effects);
    effects.Listen(*board);
    // Setting up the diagram already places pieces and so produces effects; they are cleared so
    // that the list below holds only those of the move.
    effects.events.clear();
    Piece* king = board->GetPieceByCellsIndex(13);

    board->MovePieceFromTo(13, 10);

    EXPECT_EQ(king->index, 10);
    EXPECT_EQ(CellsText(board->cells), "...\n...\n...\n.K.\n...");
    // Moving does not end the turn: the count changes only when the turn is ticked separately.
    EXPECT_EQ(board->turnCount, 0);
    EXPECT_TRUE(board->myHands.empty() && board->otherHands.empty());
    EXPECT_EQ(effects.events, (Events{"sound 7", "move effect 10"}));
    EXPECT_TRUE(board->IsConsistent());
}

TEST(Move, CaptureGoesToTheCaptorsHandOnBothPhones) {
    // A Hunter of MINE on 10 takes the Night of OPPONENT on 6, seen from each phone.
    for (Side myType : {Side::MINE, Side::OPPONENT}) {
        Recorder effects;
        auto board = Board(". . k  . . .  n . .  . H .  . K .", myType, INGAME, &effects);
        effects.Listen(*board);
        effects.events.clear();
        Piece* night = board->GetPieceByCellsIndex(6);

        board->MovePieceFromTo(10, 6);

        // myHands belongs to the side of the phone, while the cells name sides absolutely. The
        // captured Night is thus in myHands on one phone and in otherHands on the other, yet cell
        // 6 belongs to MINE on both.
        bool mine = myType == Side::MINE;
        const auto& captorHand = mine ? board->myHands : board->otherHands;
        ASSERT_EQ(captorHand.size(), 1u);
        EXPECT_EQ(captorHand[0].get(), night) << "the captured object itself goes to the hand";
        EXPECT_TRUE((mine ? board->otherHands : board->myHands).empty());
        EXPECT_EQ(board->GetCellByIndex(10), Cell());
        EXPECT_EQ(board->GetCellByIndex(6).id, 3);
        EXPECT_EQ(board->GetCellByIndex(6).currentType, Side::MINE);
        // The flag of OnTakePiece tells whether the phone's own side lost the piece, so it is the
        // opposite of mine, the captor's view.
        EXPECT_EQ(effects.events,
                  (Events{mine ? "OnTakePiece false" : "OnTakePiece true", "sound 6", "hit effect 6"}));
        EXPECT_TRUE(board->IsConsistent());
    }
}

TEST(Move, KingCaptureIsRaisedBeforeTheAttackerArrivesAndBeforeTheRepetitionCheck) {
    for (Side myType : {Side::MINE, Side::OPPONENT}) {
        auto board = Board(". . .  . k .  . V .  . . .  . K .", myType);
        board->turnCount = 5;
        size_t logsBefore = board->logs.size();
        int raised = 0;
        // The handler runs in the middle of the move, so the expectations inside it see the
        // half-finished board. Counting the calls matters, because a handler that never ran would
        // check nothing.
        board->OnTakeKing += [&](bool mine) {
            ++raised;
            EXPECT_EQ(mine, myType == Side::MINE) << "the capturing side is MINE";
            EXPECT_EQ(board->GetCellByIndex(4).id, 1) << "the King's cell is not rewritten yet";
            EXPECT_EQ(board->GetCellByIndex(7).id, 0) << "the attacker has not left yet";
            EXPECT_EQ(board->logs.size(), logsBefore) << "the repetition check comes later";
        };
        board->MovePieceFromTo(7, 4);
        EXPECT_EQ(raised, 1);
        // Once the move is complete, exactly one entry has been added.
        EXPECT_EQ(board->logs.size(), logsBefore + 1);
        EXPECT_EQ(HandNames(myType == Side::MINE ? board->myHands : board->otherHands),
                  (std::vector<std::string>{"King"}));
    }
}

TEST(Move, HiddenWolfTakesItsAttackerAndIsRevealed) {
    Recorder effects;
    auto board = Board(". . .  . . .  . w .  . N .  . K .", Side::MINE, INGAME, &effects);
    effects.Listen(*board);
    effects.events.clear();
    Piece* wolf = board->GetPieceByCellsIndex(7);

    // The attack turns round: the Night leaves cell 10 for the hand of the Wolf's owner, and the
    // Wolf stays on 7. The code checks that the attacker never occupies the target cell.
    board->MovePieceFromTo(10, 7);

    EXPECT_TRUE(wolf->isShowing);
    EXPECT_EQ(wolf->index, 7);
    EXPECT_EQ(board->GetCellByIndex(7).id, 4);
    EXPECT_EQ(board->GetCellByIndex(7).currentType, Side::OPPONENT);
    EXPECT_EQ(board->GetCellByIndex(10), Cell());
    EXPECT_EQ(HandNames(board->otherHands), (std::vector<std::string>{"Night"}));
    EXPECT_TRUE(board->myHands.empty());
    // The Wolf is shown before the loss is reported. The hit effect belongs to cell 7, where the
    // fight took place, although the piece that vanished came from 10.
    EXPECT_EQ(effects.events, (Events{"ShowWereWolfFound", "OnTakePiece true", "sound 6", "hit effect 7"}));
    EXPECT_TRUE(board->IsConsistent());
}

TEST(Move, KingAttackingAHiddenWolfLosesForItsSide) {
    for (Side myType : {Side::MINE, Side::OPPONENT}) {
        auto board = Board(". k .  . . .  . w .  . K .  . . .", myType);
        Events events;
        board->OnTakeKing += [&](bool mine) { events.push_back(mine ? "king true" : "king false"); };
        board->MovePieceFromTo(10, 7);
        // True on the phone of the Wolf's side (OPPONENT).
        EXPECT_EQ(events, (Events{myType == Side::OPPONENT ? "king true" : "king false"}));
        // HandOf takes an absolute side, so the same line finds the King on both phones.
        EXPECT_EQ(HandNames(board->HandOf(Side::OPPONENT)), (std::vector<std::string>{"King"}));
        EXPECT_TRUE(board->GetPieceByCellsIndex(7)->isShowing);
    }
}

TEST(Move, TellerUnmasksAHiddenWolfByTakingIt) {
    Recorder effects;
    auto board = Board(". . .  . . .  . w .  . T .  . K .", Side::MINE, INGAME, &effects);
    effects.Listen(*board);
    effects.events.clear();
    board->MovePieceFromTo(10, 7);

    ASSERT_EQ(HandNames(board->myHands), (std::vector<std::string>{"Wolf"}));
    // Being unmasked by a Teller does not set the revealed flag; the Wolf enters the hand still
    // hidden.
    EXPECT_FALSE(board->myHands[0]->isShowing);
    EXPECT_EQ(board->GetCellByIndex(7).id, 5);
    EXPECT_EQ(board->GetCellByIndex(7).currentType, Side::MINE);
    EXPECT_EQ(board->GetCellByIndex(10), Cell());
    // TellerAttacked takes the place of ShowWereWolfFound here, and the rest is the sequence of an
    // ordinary capture.
    EXPECT_EQ(effects.events, (Events{"TellerAttacked", "OnTakePiece false", "sound 6", "hit effect 7"}));
}

TEST(Move, TellerTakesTheHiddenKingLikeAnyPiece) {
    auto board = Board(". . .  . . .  . k .  . T .  . K .");
    Events events;
    // The board is seen as MINE, the capturing side, so true is expected. The Teller ends on cell
    // 7, which shows that no special rule stepped in for a King.
    board->OnTakeKing += [&](bool mine) { events.push_back(mine ? "king true" : "king false"); };
    board->MovePieceFromTo(10, 7);
    EXPECT_EQ(events, (Events{"king true"}));
    EXPECT_EQ(board->GetCellByIndex(7).id, 5);
}

TEST(Move, RevealedWolfIsTakenNormallyAndComesBackHiddenWhenDropped) {
    auto board = Board(". k .  . . .  . w* .  . V .  . K .");
    board->turnCount = 1;
    board->MovePieceFromTo(10, 7);
    ASSERT_EQ(HandNames(board->myHands), (std::vector<std::string>{"Wolf"}));
    EXPECT_TRUE(board->myHands[0]->isShowing) << "it keeps its flag in the hand";
    EXPECT_EQ(board->GetCellByIndex(7).id, 0);

    // The arguments are the cell, the index in the hand and the side; the Wolf is the only piece
    // in the hand, hence index 0.
    board->DropFromHand(4, 0, Side::MINE);
    EXPECT_TRUE(board->myHands.empty());
    Piece* dropped = board->GetPieceByCellsIndex(4);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->id, 4);
    EXPECT_FALSE(dropped->isShowing);
    EXPECT_EQ(board->GetCellByIndex(4).currentType, Side::MINE);
    EXPECT_TRUE(board->IsConsistent());
}

TEST(Move, HandsKeepCaptureOrder) {
    auto board = Board(". . .  . v n  . V K  . . .  . . .");
    board->MovePieceFromTo(7, 4);  // the Villager takes the Villager
    board->MovePieceFromTo(8, 5);  // the King takes the Night
    EXPECT_EQ(HandNames(board->myHands), (std::vector<std::string>{"Villager", "Night"}));
    // True selects myHands. Removing the first entry moves the Night down to index 0, so any index
    // kept from before would now point elsewhere.
    board->RemoveHand(0, true);
    EXPECT_EQ(HandNames(board->myHands), (std::vector<std::string>{"Night"}));
    board->myHands.push_back(CreatePiece(5));
    board->RemoveLastHand(true);
    EXPECT_EQ(HandNames(board->myHands), (std::vector<std::string>{"Night"}));
}

TEST(Move, DropsMarkTheOpponentsPutOnALiveBoard) {
    Recorder effects;
    auto board = Board(". k .  . . .  . . .  . . .  . K .", Side::MINE, INGAME, &effects);
    // The layout is placed in cell order, OPPONENT's King on 1 before MINE's on 13. Only a piece
    // put by OPPONENT brings the two highlight calls.
    EXPECT_EQ(effects.events,
              (Events{"move effect 1", "DisableHighlightLastMove", "ColorLastPutPiece", "move effect 13"}));
    effects.events.clear();
    // Drops are recorded only past the first turn; at turn count 0 they count as layout and the
    // log stays empty.
    board->turnCount = 3;

    board->PutNewPiece(6, 2, Side::OPPONENT);
    EXPECT_EQ(effects.events, (Events{"move effect 6", "DisableHighlightLastMove", "ColorLastPutPiece"}));
    effects.events.clear();
    board->PutNewPiece(8, 2, Side::MINE);
    EXPECT_EQ(effects.events, (Events{"move effect 8"})) << "no sound: the match plays it after a drop";
    EXPECT_EQ(board->logs.size(), 2u) << "every drop after the first turn is recorded";
}

TEST(Move, ReplayBoardHasNoOutwardEffects) {
    Recorder effects;
    auto board =
        Board(". . .  . . .  . w .  . T .  . K .", Side::MINE, GameBoard::BoardType::RECORD, &effects);
    // The same Teller attack gives four events on a live board in
    // TellerUnmasksAHiddenWolfByTakingIt. With the plain step and OPPONENT's put that follow, each
    // source of effects is tried once.
    board->MovePieceFromTo(10, 7);
    board->MovePieceFromTo(13, 10);
    board->PutNewPiece(0, 1, Side::OPPONENT);
    EXPECT_TRUE(effects.events.empty());
}

TEST(Move, StartingLayoutIsNotRecorded) {
    auto board = Board("h k t  n v w  . . .  W V N  T K H");
    // The board is still at turn count 0, so placing all twelve pieces leaves no log entry.
    EXPECT_TRUE(board->logs.empty());
    EXPECT_EQ(board->myPieces.size(), 6u);
    EXPECT_EQ(board->otherPieces.size(), 6u);
    EXPECT_TRUE(board->IsConsistent());
}

TEST(Move, CallerErrorsThrowBeforeAnythingChanges) {
    auto board = Board(". k .  . . .  . . .  . . .  . K .");
    // With exactly one piece in the hand, index 1 is the first invalid one, and index 0 is valid,
    // so the drop onto cell 13 can fail only because that cell is occupied.
    board->myHands.push_back(CreatePiece(0));
    const std::string before = BoardText(*board);
    EXPECT_THROW(board->MovePieceFromTo(6, 3), std::invalid_argument);  // empty source
    // Cells run from 0 to 14, so 15 and -1 lie just outside either end. An index out of range and
    // a forbidden argument raise different exception types, which callers can tell apart.
    EXPECT_THROW(board->MovePieceFromTo(13, 15), std::out_of_range);
    EXPECT_THROW(board->MovePieceFromTo(-1, 3), std::out_of_range);
    EXPECT_THROW(board->MovePieceFromTo(13, 13), std::invalid_argument);
    EXPECT_THROW(board->PutNewPiece(1, 0, Side::MINE), std::invalid_argument);  // occupied
    EXPECT_THROW(board->PutNewPiece(3, 6, Side::MINE), std::invalid_argument);  // no such kind
    EXPECT_THROW(board->PutNewPiece(3, 0, Side::NONE), std::invalid_argument);
    EXPECT_THROW(board->DropFromHand(3, 1, Side::MINE), std::out_of_range);
    EXPECT_THROW(board->DropFromHand(13, 0, Side::MINE), std::invalid_argument);
    EXPECT_THROW(board->RemoveHand(1, true), std::out_of_range);
    // False selects the other side's hand, which is empty here.
    EXPECT_THROW(board->RemoveLastHand(false), std::out_of_range);
    EXPECT_EQ(BoardText(*board), before);
    EXPECT_TRUE(board->logs.empty());
    EXPECT_TRUE(board->IsConsistent());
}

TEST(Move, ConsistencyCheckSpotsABrokenBoard) {
    auto board = Board(". k .  . . .  . . .  . . .  . K .");
    // The cell now claims a piece of MINE, but no piece object stands there.
    board->cells[5] = Cell(Side::MINE);
    EXPECT_FALSE(board->IsConsistent());
    // The first damage is undone so that the second failure can come only from the moved piece.
    board->cells[5] = Cell();
    // MINE's only piece is its King on 13; index 1 puts it on the cell of OPPONENT's King, while
    // the cells still show it on 13.
    board->myPieces[0]->index = 1;  // two pieces on one cell
    EXPECT_FALSE(board->IsConsistent());
}

}  // namespace
