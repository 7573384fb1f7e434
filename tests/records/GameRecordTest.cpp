/*
 * Tests the replay of a saved game: opening it, stepping forwards and back, refusing logs that
 * break the rules, and formatting the clock. Most stepping tests open a log through Opened, call
 * Forward and Back a set number of times, and compare the text that Diagram makes of the board and
 * both hands. Back has to restore what a move destroyed, such as a taken piece, a Wolf's revealed
 * state or a place in the hand, so the awkward moves have tests of their own. The refusal tests
 * call GameRecord::Open directly and look at the returned error instead.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "ReplayGames.h"
#include "SampleGames.h"
#include "records/GameRecord.h"

namespace {

using namespace replaygames;

// The position as rows of cells (upper case for side MINE, lower case for side OPPONENT, "*" after a
// revealed Wolf, "." for an empty cell), then the two hands of the board, oldest first.
std::string Diagram(const GameBoard& board) {
    static constexpr char letters[] = "VKNHWT";
    auto letter = [](int32_t id, Side side) {
        // An id outside 0 to 5 prints as "?" for MINE. For OPP the shift to lower case adds 32 to
        // it as well, so it comes out as "_". Either way the comparison fails visibly instead of
        // reading past the letters.
        char c = id >= 0 && id < 6 ? letters[id] : '?';
        return side == OPP ? static_cast<char>(c - 'A' + 'a') : c;
    };
    std::string text;
    for (int32_t i = 0; i < 15; ++i) {
        const Cell& cell = board.GetCellByIndex(i);
        if (cell.IsEmpty()) {
            text += '.';
        } else {
            text += letter(cell.id, cell.currentType);
            const Piece* piece = board.GetPieceByCellsIndex(i);
            // The star is printed for pieces on the board only. The hands below print bare
            // letters, so a test that cares about the revealed state of a piece in hand must read
            // isShowing itself.
            if (piece != nullptr && piece->isShowing) text += '*';
        }
        text += i % 3 == 2 ? '\n' : ' ';
    }
    // The hand of myType comes first whichever side that is, so on an OPPONENT board "my hand"
    // lists lower-case letters.
    for (Side side : {board.myType, OtherSide(board.myType)}) {
        text += side == board.myType ? "my hand:" : "other hand:";
        for (const auto& piece : board.HandOf(side)) text += std::string(" ") + letter(piece->id, side);
        text += '\n';
    }
    return text;
}

// Throws on a refused game so that the calling test fails with the replay's own message, rather
// than going on with a record that does not exist. Use it only for logs that are expected to open.
GameRecord Opened(const GameLog& log) {
    Result<GameRecord> record = GameRecord::Open(log);
    if (!record) throw std::runtime_error("the replay refused the game: " + record.Error());
    return std::move(record).Value();
}

TEST(GameRecord, OpensWithTheTwelveLayoutPiecesAndTheCountersAtZeroAndOne) {
    GameRecord record = Opened(WolfGame());
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n v w\n"
              ". . .\n"
              "V K N\n"
              "H W T\n"
              "my hand:\nother hand:\n");
    // The index is that of the last entry applied: twelve layout entries occupy 0 to 11, so 11
    // means that no move has been played yet.
    EXPECT_EQ(record.index, 11);
    EXPECT_EQ(record.BackHandText(), "0手目");
    EXPECT_EQ(record.NextHandText(), "1手目");
    EXPECT_FALSE(record.CanBack());
    EXPECT_TRUE(record.CanForward());
    EXPECT_EQ(record.gameBoard->boardType, GameBoard::BoardType::RECORD);
}

// The third move sends the Night from cell 8 onto the hidden Wolf on cell 5. The Wolf stays,
// becomes revealed, and the attacker goes to the other hand. Back must therefore undo three
// things: take the Night out of that hand, put it on cell 8 and hide the Wolf.
TEST(GameRecord, SteppingBackOverAWolfsDefenceBringsTheAttackerBackAndHidesTheWolf) {
    GameRecord record = Opened(WolfGame());
    for (int i = 0; i < 3; ++i) record.Forward();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n . w*\n"
              ". v .\n"
              "V K .\n"
              "H W T\n"
              "my hand:\nother hand: n\n");
    record.Back();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n . w\n"
              ". v N\n"
              "V K .\n"
              "H W T\n"
              "my hand:\nother hand:\n");
    EXPECT_EQ(record.BackHandText(), "2手目");
    EXPECT_EQ(record.NextHandText(), "3手目");
}

// In the seventh move the King steps from cell 11 onto the revealed Wolf on cell 8. The Wolf was
// already revealed before it was taken, so undoing the capture has to bring it back with its star.
TEST(GameRecord, SteppingBackOverTheCaptureOfARevealedWolfReturnsItRevealed) {
    GameRecord record = Opened(WolfGame());
    for (int i = 0; i < 7; ++i) record.Forward();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n n .\n"
              ". v K\n"
              "V . .\n"
              "H W T\n"
              "my hand: W\nother hand:\n");
    record.Back();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n n .\n"
              ". v w*\n"
              "V . K\n"
              "H W T\n"
              "my hand:\nother hand:\n");
}

TEST(GameRecord, SteppingBackOverADropPutsThePieceBackWhereItWasTakenFromTheHand) {
    GameRecord record = Opened(WolfGame());
    for (int i = 0; i < 11; ++i) record.Forward();
    EXPECT_FALSE(record.CanForward());
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k .\n"
              "n K t\n"
              ". W .\n"
              "V v .\n"
              "H W T\n"
              "my hand: N\nother hand:\n");
    // The Wolf was revealed when it was captured, but a drop starts it hidden again. The diagram
    // shows this by the missing star; this line checks the piece itself.
    EXPECT_FALSE(record.gameBoard->GetPieceByCellsIndex(7)->isShowing) << "a dropped Wolf is hidden";
    // The Wolf was the older of two pieces in hand, so it must return in front of the Night,
    // giving "W N". Appending it would give "N W", and hand positions named by other entries would
    // then point at the wrong piece.
    record.Back();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k .\n"
              "n K t\n"
              ". . .\n"
              "V v .\n"
              "H W T\n"
              "my hand: W N\nother hand:\n");
    // Stepping back over the earlier drop of the opponent returns his Night to his hand.
    for (int i = 0; i < 5; ++i) record.Back();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n . .\n"
              ". v w*\n"
              "V . K\n"
              "H W T\n"
              "my hand:\nother hand: n\n");
}

// A Teller stepping onto a hidden Wolf takes it, unlike the Night in WolfGame, which is taken
// itself. Here the Teller goes from cell 6 to cell 9, and the Wolf passes to the hand of the local
// player, who is OPPONENT in this game.
TEST(GameRecord, SteppingBackOverATellersUnmaskingReturnsTheWolfHidden) {
    GameRecord record = Opened(TellerGame());
    EXPECT_EQ(record.myType(), OPP);
    for (int i = 0; i < 4; ++i) record.Forward();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k n\n"
              ". v w\n"
              ". N .\n"
              "t K .\n"
              "H V T\n"
              "my hand: w\nother hand:\n");
    // Diagram prints no star in a hand, so the hidden state of the taken Wolf needs its own check.
    EXPECT_FALSE(record.gameBoard->myHands[0]->isShowing);
    record.Back();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k n\n"
              ". v w\n"
              "t N .\n"
              "W K .\n"
              "H V T\n"
              "my hand:\nother hand:\n");
}

TEST(GameRecord, SteppingBackOverARevealedWolfsAttackOnAHiddenWolfBringsTheAttackerBackRevealed) {
    // The opponent's Wolf, revealed by the Night's attack, attacks the first-hand player's hidden Wolf
    // and is taken by it.
    GameLog log = Game(true, "VKNHWT", "hktnvw");
    // The last two arguments name the piece on the target cell and its revealed flag. The third
    // move reveals the opponent's Wolf, which then walks 5, 8, 11 and attacks cell 13. That
    // entry's 4, 0 describes the defending Wolf as hidden; it says nothing about the attacker,
    // which is already revealed.
    for (const Log& entry :
         {M(MINE, 2, 11, 8), M(OPP, 0, 4, 7), M(MINE, 2, 8, 5, 4, 0), M(OPP, 4, 5, 8), M(MINE, 0, 9, 6),
          M(OPP, 4, 8, 11), M(MINE, 1, 10, 7, 0, 0), M(OPP, 4, 11, 13, 4, 0)}) {
        log.AddLog(entry);
    }
    GameRecord record = Opened(log);
    for (int i = 0; i < 8; ++i) record.Forward();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n . .\n"
              "V K .\n"
              ". . .\n"
              "H W* T\n"
              "my hand: V W\nother hand: n\n");
    // Two Wolves change in one step back: the attacker returns from the hand to cell 11 with its
    // star, and the defender on cell 13 loses the star it gained.
    record.Back();
    EXPECT_EQ(Diagram(*record.gameBoard),
              "h k t\n"
              "n . .\n"
              "V K .\n"
              ". . w*\n"
              "H W T\n"
              "my hand: V\nother hand: n\n");
}

TEST(GameRecord, TheButtonsStopAtTheOpeningAndAtTheLastEntry) {
    GameRecord record = Opened(WolfGame());
    record.Back();
    EXPECT_EQ(record.index, 11);
    EXPECT_EQ(record.handIndex, 0);
    // WolfGame has eleven moves, so the last nine of these calls must do nothing: the index ends
    // at 11 + 11 = 22. The next label still counts on to 12, although there is no such move.
    for (int i = 0; i < 20; ++i) record.Forward();
    EXPECT_EQ(record.index, 22);
    EXPECT_EQ(record.BackHandText(), "11手目");
    EXPECT_EQ(record.NextHandText(), "12手目");
}

TEST(GameRecord, AWholeGameForwardsThenBackReturnsEveryPositionAndEndsWithEmptyHands) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const GameLog log = SampleGames::Play(seed);
        GameRecord record = Opened(log);
        const int32_t moves = record.EntryCount() - GameRecord::startIndex;
        // seen[i] is the position after i moves, with the opening at seen[0], so stepping back
        // over move i must give seen[i - 1].
        std::vector<std::string> seen{Diagram(*record.gameBoard)};
        for (int32_t i = 0; i < moves; ++i) {
            ASSERT_TRUE(record.CanForward());
            record.Forward();
            seen.push_back(Diagram(*record.gameBoard));
        }
        EXPECT_FALSE(record.CanForward()) << "seed " << seed;
        EXPECT_EQ(record.BackHandText(), std::to_string(moves) + "手目");
        for (int32_t i = moves; i > 0; --i) {
            // The assertions stop at the first mismatch, since every later position would differ
            // as well; the message gives the seed and move needed to repeat it.
            ASSERT_TRUE(record.CanBack());
            record.Back();
            ASSERT_EQ(Diagram(*record.gameBoard), seen[static_cast<size_t>(i - 1)])
                << "seed " << seed << ", move " << i;
        }
        EXPECT_FALSE(record.CanBack());
        EXPECT_TRUE(record.gameBoard->myHands.empty());
        EXPECT_TRUE(record.gameBoard->otherHands.empty());
        EXPECT_EQ(record.BackHandText(), "0手目");
        // Forwards again, the game is the same.
        for (int32_t i = 1; i <= moves; ++i) {
            record.Forward();
            ASSERT_EQ(Diagram(*record.gameBoard), seen[static_cast<size_t>(i)])
                << "seed " << seed << ", move " << i;
        }
    }
}

// Appends a few entries to the layouts of WolfGame and expects Open to refuse the result with a
// message. Where a case needs a certain situation, valid moves lead up to the bad one: three moves
// put a Night in the opponent's hand before his faulty drop, so the missing piece or turn is not
// what is wrong.
TEST(GameRecord, RefusesAGameThatDoesNotFitTheBoard) {
    struct Case {
        const char* what;
        std::vector<Log> moves;  // after the two layouts of WolfGame
        // The default keeps both layouts, so only the cases about short logs have to set it.
        size_t keepLayoutEntries = 12;
    };
    const std::vector<Case> cases = {
        {"no entries at all", {}, 0},
        {"only eleven layout entries", {}, 11},
        {"a step from an empty cell", {M(MINE, 2, 6, 3)}},
        {"a step onto a cell of the mover", {M(MINE, 1, 10, 11, 2, 0)}},
        {"a step onto a piece the entry does not name", {M(MINE, 0, 9, 6), M(OPP, 2, 3, 6, -1, 0)}},
        {"a step naming a piece on an empty cell", {M(MINE, 0, 9, 6, 1, 0)}},
        {"a step whose revealed flag is wrong", {M(MINE, 0, 9, 6), M(OPP, 2, 3, 6, 0, 1)}},
        {"a step of a piece of another kind", {M(MINE, 5, 9, 6)}},
        {"two steps of one side in a row", {M(MINE, 0, 9, 6), M(MINE, 2, 11, 8)}},
        {"a step off the board", {M(MINE, 0, 9, -3)}},
        {"a step with three indexes", {Log(Log::LogType::Move, 0, {9, 6, -1}, MINE, 100)}},
        {"a drop from an empty hand", {P(MINE, 2, 6, 0)}},
        {"a drop onto an occupied cell",
         {M(MINE, 2, 11, 8), M(OPP, 0, 4, 7), M(MINE, 2, 8, 5, 4, 0), P(OPP, 2, 7, 0)}},
        {"a drop of a kind the hand does not hold there",
         {M(MINE, 2, 11, 8), M(OPP, 0, 4, 7), M(MINE, 2, 8, 5, 4, 0), P(OPP, 3, 4, 0)}},
        {"a layout piece of kind 7", {Log::New(7, 6, MINE, 120)}},
        {"a layout piece off the board", {Log::New(0, 15, MINE, 120)}},
        {"an entry of no side", {M(Side::NONE, 0, 9, 6)}},
        {"an entry of an unknown type", {Log(static_cast<Log::LogType>(3), 0, {9, 6}, MINE, 100)}},
    };
    const GameLog full = WolfGame();
    for (const Case& c : cases) {
        GameLog log(true, PlayerStats());
        for (size_t i = 0; i < c.keepLayoutEntries; ++i) log.AddLog(full.logs[i]);
        for (const Log& entry : c.moves) log.AddLog(entry);
        const Result<GameRecord> record = GameRecord::Open(log);
        EXPECT_FALSE(record.IsOk()) << c.what;
        EXPECT_FALSE(record.Error().empty()) << c.what;
    }
}

// The replay opens on the position after the twelfth entry; that is the position before the first move
// only when the twelve entries are the two layouts. A saved game whose layouts are short or run on (an
// entry read with its type missing becomes a layout piece) is refused, not opened a move or two in.
TEST(GameRecord, RefusesAGameWhoseTwelveLeadingEntriesAreNotTheTwoLayouts) {
    struct Case {
        const char* what;
        size_t keepLayoutEntries;
        std::vector<Log> then;
        // Part of the expected message, which shows that the intended rule refused the game and
        // not a later check. Entries are counted from 1 there: after ten layout pieces the first
        // move is entry 11.
        const char* error;
    };
    const std::vector<Case> cases = {
        // Ten layout pieces, then a step and a capture: the twelfth entry takes a piece into a hand.
        {"ten layout pieces, then moves",
         10,
         {M(MINE, 0, 9, 6), M(OPP, 2, 3, 6, 0, 0), M(MINE, 2, 11, 8)},
         "entry 11 is not a layout piece"},
        {"a thirteenth layout piece before the first move",
         12,
         {Log::New(0, 6, OPP, 120), M(MINE, 0, 9, 6)},
         "entry 13 is a layout piece"},
        {"seven layout pieces of the first-hand side and five of the other",
         11,
         {Log::New(0, 7, MINE, 120), M(MINE, 0, 9, 6)},
         "hold 7 pieces of the first-hand side"},
    };
    const GameLog full = WolfGame();
    for (const Case& c : cases) {
        GameLog log(true, PlayerStats());
        // The leading entries come from a good game. Keeping eleven leaves six pieces of the
        // first-hand side and five of the other, so one more for MINE makes twelve entries but a
        // split of 7 and 5.
        for (size_t i = 0; i < c.keepLayoutEntries; ++i) log.AddLog(full.logs[i]);
        for (const Log& entry : c.then) log.AddLog(entry);
        const Result<GameRecord> record = GameRecord::Open(log);
        ASSERT_FALSE(record.IsOk()) << c.what;
        EXPECT_NE(record.Error().find(c.error), std::string::npos) << c.what << ": " << record.Error();
    }
}

TEST(GameRecord, OpensTwoLayoutsPlacedInEitherOrderOnTheSameEmptyHandedPosition) {
    // Both phones place the two layouts as the messages arrive, so the sides' pieces may interleave.
    const GameLog inOrder = WolfGame();
    GameLog interleaved(true, PlayerStats());
    // Alternates one entry from each layout, the second layout first, so every entry keeps its own
    // cell and only the order changes.
    for (size_t i = 0; i < 6; ++i) {
        interleaved.AddLog(inOrder.logs[6 + i]);
        interleaved.AddLog(inOrder.logs[i]);
    }
    for (size_t i = 12; i < inOrder.logs.size(); ++i) interleaved.AddLog(inOrder.logs[i]);
    GameRecord record = Opened(interleaved);
    // Only the position is compared, since the order in which the pieces were placed legitimately
    // differs between the two records.
    EXPECT_EQ(Diagram(*record.gameBoard), Diagram(*Opened(inOrder).gameBoard));
    EXPECT_TRUE(record.gameBoard->myHands.empty() && record.gameBoard->otherHands.empty());
}

// At zero or above, the label is the time in whole minutes and seconds, rounded down: 97.25 gives
// 01:37 and 59.99 gives 00:59. Below zero, ten is added first, so -3.5 becomes 6.5 and shows
// 00:06. At -10 and beyond the label stays at 00:00.
TEST(GameRecord, ClockLabelsShowMinutesAndSecondsWithTheCountDownAsTimePlusTen) {
    struct Case {
        float time;
        const char* label;
    };
    for (const Case& c : {Case{120, "02:00"}, Case{97.25f, "01:37"}, Case{60, "01:00"}, Case{59.99f, "00:59"},
                          Case{0, "00:00"}, Case{-3.5f, "00:06"}, Case{-0.25f, "00:09"}, Case{-10, "00:00"},
                          Case{-12, "00:00"}}) {
        EXPECT_EQ(FormatRecordClock(c.time), c.label) << c.time;
    }
}

}  // namespace
