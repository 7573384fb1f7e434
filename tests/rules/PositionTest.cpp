// The rules as a value: what a move does, the legal moves, the check on a received move, the repetition
// key and history, and log entries.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "rules/Position.h"
#include "rules/Random.h"

namespace {

using rules::Move;
using rules::Outcome;
using rules::Position;
using rules::Side;
using rules::StepKind;

// The letter's place in the string is the kind number, V 0, K 1, N 2, H 3, W 4 and T 5, so the
// order must match the kind constants in rules. Diagram and Hand index the same string to go back
// from number to letter.
int32_t KindOfLetter(char letter) {
    return static_cast<int32_t>(std::string_view("VKNHWT").find(letter));
}

// A position from 15 cells, row 0 first: V K N H W T for side MINE, lower case for OPPONENT, "." empty,
// "*" after a revealed Wolf; then the turn.
Position At(std::string_view diagram, int32_t turnCount = 0) {
    // Cells count from 0 at the top left, three to a row, so row r and column c is cell 3 * r + c:
    // the K in ".k. ... ... ... .K." stands on 13.
    Position position;
    int32_t cell = 0;
    for (char c : diagram) {
        if (c == ' ' || c == '\n') continue;
        if (c == '*') {
            // The star follows its piece, and cell has already moved past it, so the flag belongs
            // to cell - 1.
            position.SetShown(cell - 1, true);
            continue;
        }
        if (c != '.') {
            const bool mine = c >= 'A' && c <= 'Z';
            // Lower case is raised to upper case for the lookup, and only the choice of side keeps
            // the difference.
            rules::Place(position, cell, KindOfLetter(mine ? c : static_cast<char>(c - 'a' + 'A')),
                         mine ? Side::MINE : Side::OPPONENT);
        }
        ++cell;
    }
    // A diagram with too few or too many cells is reported here, because a shifted piece would
    // otherwise show up as a puzzling failure further on.
    EXPECT_EQ(cell, 15);
    // The parity of the count decides who moves: even is MINE, odd is OPPONENT. A case that lets
    // OPPONENT step therefore needs an odd count.
    position.turnCount = turnCount;
    return position;
}

// Writes the board in the form At reads, one space between rows and a star after a revealed piece,
// so a result can be compared directly with a literal. Turn and hands are left out and need their
// own checks.
std::string Diagram(const Position& position) {
    std::string text;
    for (int32_t cell = 0; cell < 15; ++cell) {
        if (position.IsEmpty(cell)) {
            text += '.';
        } else {
            const char letter = "VKNHWT"[position.KindAt(cell)];
            text += position.SideAt(cell) == Side::OPPONENT ? static_cast<char>(letter - 'A' + 'a') : letter;
            if (position.ShownAt(cell)) text += '*';
        }
        if (cell % 3 == 2 && cell < 14) text += ' ';
    }
    return text;
}

// Lists a hand in index order, the index that Move::Drop takes, with a star after an entry that
// keeps its revealed flag. An empty hand gives an empty string.
std::string Hand(const Position& position, Side side) {
    std::string text;
    for (int32_t i = 0; i < position.HandSize(side); ++i) {
        text += "VKNHWT"[position.HandKind(side, i)];
        if (position.HandShown(side, i)) text += '*';
    }
    return text;
}

// One step with all its expected effects. Both hands are written out even when empty, so a piece
// that lands in the wrong hand fails the case.
struct StepCase {
    const char* what;
    const char* before;
    int32_t turnCount;
    Move move;
    const char* after;
    StepKind step;
    const char* mineHand;
    const char* opponentHand;
    // The side that gains the King, which need not be the side that moved: a King that attacks a
    // hidden Wolf gives the game to the defender. NONE means the game goes on.
    Side kingTakenBy;
};

class PositionSteps : public testing::TestWithParam<StepCase> {};

TEST_P(PositionSteps, DoWhatTheKindsSay) {
    const StepCase& c = GetParam();
    Position position = At(c.before, c.turnCount);
    rules::History history;
    // Apply changes both position and history in place, so the checks below read the state after
    // the step, and c.before is the only record of the old one.
    const Outcome outcome = rules::Apply(position, history, c.move);
    EXPECT_EQ(Diagram(position), c.after);
    EXPECT_EQ(outcome.step, c.step);
    EXPECT_EQ(Hand(position, Side::MINE), c.mineHand);
    EXPECT_EQ(Hand(position, Side::OPPONENT), c.opponentHand);
    EXPECT_EQ(outcome.kingTakenBy, c.kingTakenBy);
    EXPECT_EQ(position.ending, c.kingTakenBy == Side::NONE ? rules::Ending::None : rules::Ending::KingTaken);
    EXPECT_EQ(position.winner, c.kingTakenBy);
    // The turn advances even when the step takes a King and ends the game.
    EXPECT_EQ(position.turnCount, c.turnCount + 1);
    // The stored key is compared with one computed afresh from the squares, which catches a
    // capture or a Wolf defence that changes a square without updating the key.
    EXPECT_EQ(position.key, rules::KeyOf(position.squares)) << "the key follows every change";
    // Every case expects one record, including those that end with a King taken.
    EXPECT_EQ(history.Size(), 1u);
}

// Test names are built from the index because the descriptions hold spaces and apostrophes, which
// GoogleTest does not accept in names. Inserting a case in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PositionSteps,
    testing::Values(
        StepCase{"onto an empty cell", ".k. ... ... ... .K.", 0, Move::Step(13, 10), ".k. ... ... .K. ...",
                 StepKind::Plain, "", "", Side::NONE},
        StepCase{"a capture", ".k. ... n.. .H. .K.", 0, Move::Step(10, 6), ".k. ... H.. ... .K.",
                 StepKind::Capture, "N", "", Side::NONE},
        StepCase{"the hidden Wolf takes its attacker", ".k. ... .w. .N. .K.", 0, Move::Step(10, 7),
                 ".k. ... .w*. ... .K.", StepKind::WolfDefence, "", "N", Side::NONE},
        StepCase{"a King attacking a hidden Wolf loses", ".k. ... .w. .K. ...", 0, Move::Step(10, 7),
                 ".k. ... .w*. ... ...", StepKind::WolfDefence, "", "K", Side::OPPONENT},
        StepCase{"a Teller unmasks the hidden Wolf", ".k. ... .w. .T. .K.", 0, Move::Step(10, 7),
                 ".k. ... .T. ... .K.", StepKind::TellerUnmask, "W", "", Side::NONE},
        StepCase{"a revealed Wolf is taken and keeps its flag in the hand", ".k. ... .w*. .V. .K.", 0,
                 Move::Step(10, 7), ".k. ... .V. ... .K.", StepKind::Capture, "W*", "", Side::NONE},
        StepCase{"a revealed Wolf carries its flag when it steps", ".k. ... ... .W*. .K.", 0,
                 Move::Step(10, 7), ".k. ... .W*. ... .K.", StepKind::Plain, "", "", Side::NONE},
        StepCase{"a revealed Wolf attacking a hidden one goes to its hand revealed", ".K. ... .W. .w*. .k.",
                 1, Move::Step(10, 7), ".K. ... .W*. ... .k.", StepKind::WolfDefence, "W*", "", Side::NONE},
        StepCase{"taking the King", ".k. .V. ... ... .K.", 0, Move::Step(4, 1), ".V. ... ... ... .K.",
                 StepKind::Capture, "K", "", Side::MINE}),
    [](const testing::TestParamInfo<StepCase>& param) { return "Case" + std::to_string(param.index); });

TEST(Position, DropTakesTheHandEntryAndComesBackHidden) {
    Position position = At(".k. ... ... ... .K.", 2);
    position.AddToHand(Side::MINE, rules::villager);
    // A hand entry is the kind with the revealed bit or'ed in. The Wolf goes in revealed so that
    // the hidden one on the board afterwards proves that the drop clears the flag.
    position.AddToHand(Side::MINE, rules::wolf | rules::shownBit);
    rules::History history;
    // Drop takes the cell first and the hand index second: entry 1, the Wolf, goes to cell 7 and
    // the Villager stays in the hand.
    const Outcome outcome = rules::Apply(position, history, Move::Drop(7, 1));
    EXPECT_TRUE(outcome.drop);
    EXPECT_EQ(Diagram(position), ".k. ... .W. ... .K.");
    EXPECT_EQ(Hand(position, Side::MINE), "V");
    EXPECT_EQ(history.Size(), 1u) << "a drop after the first turn is recorded";
    EXPECT_EQ(position.key, rules::KeyOf(position.squares));
}

TEST(Position, LegalMovesOfTheSideToMoveStepsThenDrops) {
    Position position = At("..k ... ... ... V.K", 0);
    position.AddToHand(Side::MINE, rules::night);
    rules::MoveList moves;
    rules::LegalMoves(position, moves);
    // The Villager on 12 has one step and the King on 14 has three, to 10, 11 and 13. The single
    // hand piece can go to each of the 15 - 3 = 12 empty cells.
    ASSERT_EQ(moves.size(), 4u + 12u);
    // The order is part of the contract, since MoveSet::Nth must number the moves in the same way:
    // steps by origin cell, then drops by target cell.
    EXPECT_EQ(moves[0], Move::Step(12, 9));
    EXPECT_EQ(moves[1], Move::Step(14, 10));
    EXPECT_EQ(moves[3], Move::Step(14, 13));
    EXPECT_EQ(moves[4], Move::Drop(0, 0));
    EXPECT_EQ(moves[15], Move::Drop(13, 0));

    // An odd count hands the turn to OPPONENT, whose hand is empty, so only its King's steps
    // remain. They come as 5, 4, 1, the order MINE has turned by 180 degrees.
    position.turnCount = 1;
    // The list still holds the 16 moves from before, so the exact comparison also shows that
    // LegalMoves replaces its content instead of appending.
    rules::LegalMoves(position, moves);
    EXPECT_EQ(std::vector<Move>(moves.begin(), moves.end()),
              (std::vector<Move>{Move::Step(2, 5), Move::Step(2, 4), Move::Step(2, 1)}));

    position.ending = rules::Ending::Repetition;
    rules::LegalMoves(position, moves);
    EXPECT_TRUE(moves.empty()) << "nothing once the game has ended";
}

// MoveSet is what the playouts pick from: over random games (shuffled layouts, captures, hidden Wolves
// defending, full hands, drops, both sides), its count and every n-th move must be LegalMoves'.
TEST(Position, MoveSetIndexesTheLegalMovesOfRandomGames) {
    rules::MoveList moves;
    int32_t positions = 0, withDrops = 0;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        // All choices in a game come from this one generator, so a failing seed replays the same
        // layouts and moves.
        Random random(seed);
        Position position;
        for (int32_t side = 0; side < 2; ++side) {
            int32_t kinds[6] = {0, 1, 2, 3, 4, 5};
            // A Fisher-Yates shuffle: the entry at i is swapped with one at 0 to i, so each side
            // still has every kind exactly once.
            for (int32_t i = 5; i > 0; --i) std::swap(kinds[i], kinds[random.Below(i + 1)]);
            for (int32_t slot = 0; slot < 6; ++slot) {
                // The two layouts mirror each other through the centre: slot 0 is cell 9 for side
                // 0 and cell 5 for side 1, and each pair of cells adds up to 14.
                rules::Place(position, side == 0 ? 9 + slot : 5 - slot, kinds[slot], static_cast<Side>(side));
            }
        }
        rules::History history;
        for (int32_t ply = 0; ply < 200; ++ply) {
            rules::LegalMoves(position, moves);
            const rules::MoveSet set(position);
            // The comparison comes before the test for the end, so finished positions are checked
            // too, where both must offer nothing. The count is asserted first, so that Nth is
            // asked only for indexes below it.
            ASSERT_EQ(set.Count(), static_cast<int32_t>(moves.size())) << Diagram(position);
            for (size_t n = 0; n < moves.size(); ++n)
                ASSERT_EQ(set.Nth(static_cast<int32_t>(n)), moves[n]) << Diagram(position) << " move " << n;
            ++positions;
            // Drops follow all steps in the list, so looking at the last move is enough to tell
            // whether there are any.
            if (!moves.empty() && moves[moves.size() - 1].IsDrop()) ++withDrops;
            if (position.Ended()) break;
            if (moves.empty()) {
                // An empty list in a game that has not ended means the side to move is stuck, so
                // the turn passes to the other side and play continues.
                rules::Pass(position);
                continue;
            }
            rules::Apply(position, history,
                         moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))]);
        }
    }
    // Guards the test itself: if few positions had drops, the comparison above could pass without
    // exercising them.
    EXPECT_GT(withDrops, positions / 10) << "the games reach positions with drops";
}

// A Wolf of the side to move captures once revealed and only then; MoveSet reads the revealed bits only
// when such a Wolf stands, and must agree with LegalMoves either way, for both sides.
TEST(Position, MoveSetLetsOnlyARevealedWolfOfTheMoverCapture) {
    struct Case {
        const char* what;
        const char* diagram;
        int32_t turn;
        // The step in question. It must appear among the legal moves exactly when legal is true.
        Move capture;
        bool legal;
    };
    // The last case has a revealed Wolf on the other side only: its bit must not let the mover's
    // hidden Wolf capture.
    const Case cases[] = {
        {"MINE's revealed Wolf", ".k. .v. .W*. ... .K.", 0, Move::Step(7, 4), true},
        {"MINE's hidden Wolf", ".k. .v. .W. ... .K.", 0, Move::Step(7, 4), false},
        {"OPPONENT's revealed Wolf", ".k. ... .w*. .V. .K.", 1, Move::Step(7, 10), true},
        {"OPPONENT's hidden Wolf", ".k. ... .w. .V. .K.", 1, Move::Step(7, 10), false},
        {"MINE's hidden Wolf beside the other's revealed one", ".k. .w*. .W. ... .K.", 0, Move::Step(7, 4),
         false},
    };
    rules::MoveList moves;
    for (const Case& c : cases) {
        const Position position = At(c.diagram, c.turn);
        rules::LegalMoves(position, moves);
        const rules::MoveSet set(position);
        ASSERT_EQ(set.Count(), static_cast<int32_t>(moves.size())) << c.what;
        bool found = false;
        for (size_t n = 0; n < moves.size(); ++n) {
            ASSERT_EQ(set.Nth(static_cast<int32_t>(n)), moves[n]) << c.what << ", move " << n;
            found = found || moves[n] == c.capture;
        }
        EXPECT_EQ(found, c.legal) << c.what;
    }
}

TEST(Position, IsLegalChecksAReceivedMove) {
    Position position = At(".k. ... .v. .W. .K.", 0);
    position.AddToHand(Side::MINE, rules::hunter);
    struct Case {
        const char* what;
        Move move;
        bool legal;
    };
    const Case cases[] = {
        {"a step of the side to move", Move::Step(13, 12), true},
        {"a drop onto an empty cell", Move::Drop(0, 0), true},
        {"a hidden Wolf may not attack", Move::Step(10, 7), false},
        {"a step out of the piece's reach", Move::Step(13, 7), false},
        {"a step of the other side", Move::Step(1, 4), false},
        {"a step from an empty cell", Move::Step(3, 0), false},
        {"a step onto its own piece", Move::Step(13, 10), false},
        {"a step off the board", Move::Step(13, 16), false},
        {"a drop onto an occupied cell", Move::Drop(7, 0), false},
        {"a drop from beyond the hand", Move::Drop(0, 1), false},
        {"a move that is neither step nor drop", Move{3, 6, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(rules::IsLegal(position, c.move), c.legal) << c.what;
    // The step tried next is the first case above, which was legal, so the ending alone must
    // refuse it.
    position.ending = rules::Ending::KingTaken;
    EXPECT_FALSE(rules::IsLegal(position, Move::Step(13, 12))) << "nothing after the end";
}

TEST(Position, ShufflingKingsEndTheGameOnMoveThirteenAndTruncateUndoes) {
    Position position = At(".k. ... ... ... .K.");
    rules::History history;
    const Move cycle[] = {Move::Step(13, 12), Move::Step(1, 0), Move::Step(12, 13), Move::Step(0, 1)};
    // The starting position is not in the history, as At records nothing. It recurs after moves 4,
    // 8 and 12, which makes three records, so no repetition is due before move 13.
    for (int move = 1; move <= 12; ++move) {
        EXPECT_FALSE(rules::Apply(position, history, cycle[(move - 1) % 4]).repetition) << move;
    }
    EXPECT_EQ(history.Size(), 12u);
    // Saved with both Kings back on their first cells, ready for the undo below.
    const Position before = position;
    const Outcome outcome = rules::Apply(position, history, cycle[0]);
    EXPECT_TRUE(outcome.repetition);
    EXPECT_EQ(position.ending, rules::Ending::Repetition);
    EXPECT_EQ(history.Size(), 12u) << "the fourth occurrence is not recorded";
    rules::MoveList moves;
    rules::LegalMoves(position, moves);
    EXPECT_TRUE(moves.empty());

    // A search undoes by restoring the value and truncating the history.
    position = before;
    // Keeps the records of moves 1 to 8. The position after cycle[0] is then on record twice, from
    // moves 1 and 5, so playing it again is its third occurrence and the game goes on.
    history.Truncate(8);
    EXPECT_FALSE(rules::Apply(position, history, cycle[0]).repetition);
}

TEST(Position, ARepetitionIsFoundWhenTheHistoryGrowsUnderTheMoves) {
    // 256 earlier records, as many as a new history holds: the first move's record makes it grow.
    rules::History history;
    const Position other = At("k.. ... ... ... ..K");
    // The squares are the same in all 256 records but the keys differ, so each counts as a
    // separate entry and none matches the Kings' positions below.
    for (uint64_t i = 0; i < 256; ++i) history.Add(other.key + i, other.squares);
    Position position = At(".k. ... ... ... .K.");
    const Move cycle[] = {Move::Step(13, 12), Move::Step(1, 0), Move::Step(12, 13), Move::Step(0, 1)};
    for (int move = 1; move <= 12; ++move) {
        EXPECT_FALSE(rules::Apply(position, history, cycle[(move - 1) % 4]).repetition) << move;
    }
    EXPECT_EQ(history.Size(), 256u + 12u);
    EXPECT_EQ(history.Count(other.key + 255, other.squares), 1) << "the earlier records survive the growth";
    EXPECT_TRUE(rules::Apply(position, history, cycle[0]).repetition);
}

TEST(Position, KeyCoversKindAndSideOnly) {
    const Position teller = At(".k. ... .T. ... .K.");
    Position villager = At(".k. ... .V. ... .K.");
    EXPECT_NE(teller.key, villager.key);
    // Differs from the position it is compared with in the revealed flag, the turn and OPPONENT's
    // hand, but not in the squares' kinds and sides.
    Position revealed = At(".k. ... .W*. ... .K.", 5);
    revealed.AddToHand(Side::OPPONENT, rules::night);
    EXPECT_EQ(revealed.key, At(".k. ... .W. ... .K.").key) << "hands, turn and revealed flags are not part";
}

TEST(Position, HistoryComparesInFullWhenKeysCollide) {
    rules::History history;
    const Position position = At(".k. ... ... ... .K.");
    // Another arrangement filed under the same key, as a collision would be.
    const Position other = At("k.. ... ... ... ..K");
    // Three records under the position's own key: a count by key alone would give 3 here and 4
    // after the real record, instead of 0 and 1.
    for (int i = 0; i < 3; ++i) history.Add(position.key, other.squares);
    EXPECT_EQ(history.Count(position), 0);
    history.Add(position.key, position.squares);
    EXPECT_EQ(history.Count(position), 1);
}

TEST(Position, LogEntriesRoundTripAndMisfitsAreRefused) {
    Position position = At(".k. ... .w*. .V. .K.", 2);
    position.AddToHand(Side::MINE, rules::hunter);
    const Log step = rules::LogOf(position, Move::Step(10, 7), 97.25f);
    // The entry names both kinds, 0 for the moving Villager and 4 for the Wolf on the target, then
    // the cells and the target's revealed flag. That lets a reader check it against the position.
    EXPECT_EQ(step, Log::Move(0, 4, 10, 7, 1, Side::MINE, 97.25f));
    const Log drop = rules::LogOf(position, Move::Drop(3, 0), 50.0f);
    EXPECT_EQ(drop, Log::Put(3, 3, 0, Side::MINE, 50.0f)) << "index [cell, hand position]";
    EXPECT_EQ(rules::MoveOf(position, step).Value(), Move::Step(10, 7));
    EXPECT_EQ(rules::MoveOf(position, drop).Value(), Move::Drop(3, 0));

    // The first eight each depart in one respect from an entry that would fit, so each exercises a
    // separate check. An empty target is written as kind -1 with flag 0.
    const Log misfits[] = {
        Log::Move(0, 4, 10, 7, 1, Side::OPPONENT, 1),  // not its turn
        Log::Move(0, 4, 10, 7, 0, Side::MINE, 1),      // the Wolf is revealed
        Log::Move(2, 4, 10, 7, 1, Side::MINE, 1),      // another kind moves
        Log::Move(0, -1, 10, 7, 0, Side::MINE, 1),     // something stands there
        Log::Move(1, -1, 13, 10, 0, Side::MINE, 1),    // onto its own piece
        Log::Put(0, 3, 0, Side::MINE, 1),              // the hand holds a Hunter there
        Log::Put(3, 3, 1, Side::MINE, 1),              // outside the hand
        Log::Put(3, 7, 0, Side::MINE, 1),              // onto a piece
        Log::New(0, 3, Side::MINE, 120),               // a layout piece
        Log(Log::LogType::Move, 0, {10, 7}, Side::MINE, 1),
    };
    for (const Log& entry : misfits) {
        rules::History history;
        // Apply works in place, so each entry gets a fresh copy, and the original stays available
        // to show that a refusal left no partial change.
        Position copy = position;
        const auto applied = rules::Apply(copy, history, entry);
        EXPECT_FALSE(applied.IsOk()) << entry.ToJsonText();
        EXPECT_FALSE(applied.Error().empty());
        EXPECT_EQ(copy, position) << "a refused entry changes nothing";
    }

    rules::History history;
    Position ended = position;
    ended.ending = rules::Ending::KingTaken;
    EXPECT_FALSE(rules::Apply(ended, history, step)) << "nothing after the end";
}

TEST(Position, AStoredEntryOfTheOtherSideFollowsAPassOnlyWhenTheSideToMoveIsStuck) {
    // MINE's pieces block each other and its hand is empty: it has no move, so it passes.
    Position stuck = At("KV. VV. ... ... ..k", 2);
    ASSERT_TRUE(rules::HasNoMove(stuck));
    rules::History history;
    ASSERT_TRUE(rules::Apply(stuck, history, Log::Move(1, -1, 14, 11, 0, Side::OPPONENT, 1)));
    EXPECT_EQ(Diagram(stuck), "KV. VV. ... ..k ...");
    // The count rises twice, from 2 to 3 for the implied pass and to 4 for OPPONENT's step.
    EXPECT_EQ(stuck.turnCount, 4);

    // MINE can still move here, so an entry of OPPONENT is out of turn and no pass may be assumed.
    Position free = At(".k. ... ... ... .K.", 2);
    EXPECT_FALSE(rules::HasNoMove(free));
    EXPECT_FALSE(rules::Apply(free, history, Log::Move(1, -1, 1, 4, 0, Side::OPPONENT, 1)));
}

}  // namespace
