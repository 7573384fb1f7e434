// Random games played through the value core and through GameBoard side by side: at every ply both hold
// the same cells, revealed Wolves, hands and end, and offer the same moves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/GameBoard.h"
#include "rules/Position.h"
#include "rules/Random.h"

namespace {

using rules::Move;
using rules::Position;
using Side = Cell::PIECE_TYPE;

// Counts the board's outward calls that tell which kind of attack happened.
class AttackCounter : public IBoardEffects {
  public:
    void PlaySound(Const::SE) override {}
    void SpawnMoveEffect(int32_t) override {}
    void SpawnHitEffect(int32_t) override { ++hits; }
    void TellerAttacked() override { ++tellers; }
    void ShowWereWolfFound() override { ++wolves; }
    void DisableHighlightLastMove() override {}
    void ColorLastPutPiece() override {}

    // Running totals for the whole game; PlayBoth reads them before and after a move, so that the
    // difference tells what that one move did.
    int hits = 0, tellers = 0, wolves = 0;
};

// Where the two disagree, as text; empty when they agree.
std::string Difference(const rules::Position& core, const GameBoard& board) {
    // The cells are compared first, as they cover kind and side for the whole board. The loop
    // below then needs to look only at whether a piece object exists and at its revealed flag.
    if (rules::CellsOf(core) != board.cells)
        return "cells\n" + BoardText(core) + "board\n" + BoardText(board);
    for (int32_t cell = 0; cell < rules::cellCount; ++cell) {
        const Piece* piece = board.GetPieceByCellsIndex(cell);
        // Both operands mean "occupied", so the test is true when exactly one of the two has a
        // piece here. Past this line a null piece means that the cell is empty in both.
        if ((piece != nullptr) != !core.IsEmpty(cell)) return "piece on cell " + std::to_string(cell);
        if (piece && piece->isShowing != core.ShownAt(cell))
            return "revealed flag on cell " + std::to_string(cell);
    }
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        const auto& hand = board.HandOf(side);
        // The sizes must match before the entries are compared, since the loop uses the board's
        // indices to read the core's hand. Entries are compared position by position: a drop names
        // its piece by hand index, so the same pieces in another order count as a difference.
        if (static_cast<int32_t>(hand.size()) != core.HandSize(side)) return "hand size";
        for (size_t i = 0; i < hand.size(); ++i) {
            const auto at = static_cast<int32_t>(i);
            if (hand[i]->id != core.HandKind(side, at) || hand[i]->isShowing != core.HandShown(side, at)) {
                return "hand entry " + std::to_string(i);
            }
        }
    }
    // This concerns the core alone: the key it carries from move to move must equal the one
    // computed afresh from its squares.
    if (core.key != rules::KeyOf(core.squares)) return "the incremental key";
    return {};
}

// Sums over all the games played. The test requires each to be above zero, because agreement
// proves nothing about a rule that no game reached.
struct Coverage {
    int wolfDefences = 0, tellerUnmasks = 0, kingsLostToWolves = 0, kingCaptures = 0, repetitions = 0;
};

// One game from random layouts. In a shuffling game each side mostly steps its last moved piece back,
// so that positions recur and the repetition rule is reached.
void PlayBoth(uint64_t seed, bool shuffling, Coverage& coverage) {
    // The layouts and the choice of moves all draw from this one generator, so the seed printed by
    // a failing assertion is enough to replay its game.
    Random random(seed);
    const Side myType = seed % 2 == 0 ? Side::MINE : Side::OPPONENT;
    AttackCounter effects;
    GameBoard board(myType, GameBoard::BoardType::INGAME, &effects);
    Side boardWinner = Side::NONE;
    bool boardRepetition = false;
    // The board reports the capture relative to its own side, while the core names the winner
    // outright. With myType OPPONENT, a false here therefore becomes MINE.
    board.OnTakeKing += [&](bool mine) { boardWinner = mine ? myType : OtherSide(myType); };
    board.OnRepetition += [&] { boardRepetition = true; };

    rules::Position core;
    rules::History history;
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        int32_t kinds[6] = {0, 1, 2, 3, 4, 5};
        // Shuffles in place by swapping each slot, from the last down, with one at or before it,
        // so each of the six kinds still appears exactly once.
        for (int32_t i = 5; i > 0; --i) std::swap(kinds[i], kinds[random.Below(i + 1)]);
        for (int32_t slot = 0; slot < 6; ++slot) {
            // The layouts face each other through a half turn: slot 0 is cell 9 for MINE and 5 for
            // OPPONENT, slot 5 is 14 and 0, and the two cells of a slot add up to 14.
            const int32_t cell = side == Side::MINE ? 9 + slot : 5 - slot;
            rules::Place(core, cell, kinds[slot], side);
            board.PutNewPiece(cell, kinds[slot], side);
        }
    }
    ASSERT_EQ(Difference(core, board), "") << "seed " << seed << " layout";

    rules::MoveList moves;
    Move last[2] = {};
    // Random play need not reach an end, so the game is cut off after 300 plies; a pass uses up a
    // ply too.
    for (int32_t ply = 0; ply < 300 && !core.Ended(); ++ply) {
        const Side side = core.SideToMove();
        rules::LegalMoves(core, moves);
        std::vector<Move> offered;
        // Steps are gathered before drops because the vectors are compared in order: the board and
        // the core must list the same moves in the same sequence.
        for (const Step& step : board.GetLegalSteps(side)) offered.push_back(Move::Step(step.from, step.to));
        for (const Drop& drop : board.GetLegalDrops(side))
            offered.push_back(Move::Drop(drop.cellIndex, drop.handIndex));
        ASSERT_EQ(offered, std::vector<Move>(moves.begin(), moves.end()))
            << "seed " << seed << " ply " << ply;
        // With no move the turn still has to go over to the other side, by Pass in the core and by
        // TurnTick alone on the board. The comparisons below are skipped, and the next ply checks
        // the offered moves again.
        if (moves.empty()) {
            rules::Pass(core);
            board.TurnTick();
            continue;
        }

        Move move = moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))];
        // The reverse of this side's previous move: after 9 to 6 it is 6 to 9. It may no longer be
        // possible, for example when the piece has been taken, hence the IsLegal test before it is
        // used.
        const Move back = Move::Step(last[Position::HandSlot(side)].to, last[Position::HandSlot(side)].from);
        // Nine of the ten values 0 to 9 pass, so about one move in ten stays random. The draw
        // happens only in shuffling games, as && stops at the first false operand.
        if (shuffling && random.Below(10) < 9 && !last[Position::HandSlot(side)].IsDrop() &&
            rules::IsLegal(core, back)) {
            move = back;
        }
        ASSERT_TRUE(rules::IsLegal(core, move));
        last[Position::HandSlot(side)] = move;

        const int tellersBefore = effects.tellers, wolvesBefore = effects.wolves;
        const rules::Outcome outcome = rules::Apply(core, history, move);
        board.ApplyMove(move);
        board.TurnTick();

        const std::string where = "seed " + std::to_string(seed) + " ply " + std::to_string(ply);
        ASSERT_EQ(Difference(core, board), "") << where;
        ASSERT_EQ(board.turnCount, core.turnCount) << where;
        ASSERT_EQ(effects.tellers - tellersBefore, outcome.step == rules::StepKind::TellerUnmask ? 1 : 0)
            << where;
        ASSERT_EQ(effects.wolves - wolvesBefore, outcome.step == rules::StepKind::WolfDefence ? 1 : 0)
            << where;
        ASSERT_EQ(boardWinner, core.ending == rules::Ending::KingTaken ? core.winner : Side::NONE) << where;
        ASSERT_EQ(boardRepetition, core.ending == rules::Ending::Repetition) << where;
        ASSERT_EQ(board.logs.size(), history.Size()) << where;
        // The board's own view as a value is the core's position but for the end, which it does not keep.
        rules::Position unended = core;
        unended.ending = rules::Ending::None;
        unended.winner = Side::NONE;
        ASSERT_EQ(board.GetPosition(), unended) << where;

        coverage.wolfDefences += outcome.step == rules::StepKind::WolfDefence;
        coverage.tellerUnmasks += outcome.step == rules::StepKind::TellerUnmask;
        // A King lost to a Wolf is counted here as well as in the next sum.
        coverage.kingCaptures += outcome.kingTakenBy != Side::NONE;
        coverage.kingsLostToWolves +=
            outcome.kingTakenBy != Side::NONE && outcome.step == rules::StepKind::WolfDefence;
        coverage.repetitions += outcome.repetition;
    }
}

TEST(CoreAgreesWithBoard, AtEveryPlyOfRandomGames) {
    Coverage coverage;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        // Seeds divisible by 3 shuffle, which makes 100 of the 300 games. They include odd and
        // even seeds, so the repetition rule is tried with the board seen from either side.
        PlayBoth(seed, seed % 3 == 0, coverage);
        // A failed ASSERT in PlayBoth returns only from PlayBoth; without this check the remaining
        // seeds would run on and bury the first failure.
        if (HasFatalFailure()) return;
    }
    // The games went through every special rule.
    EXPECT_GT(coverage.wolfDefences, 0);
    EXPECT_GT(coverage.tellerUnmasks, 0);
    EXPECT_GT(coverage.kingsLostToWolves, 0);
    // Strictly greater, since the first number includes the second: at least one King must have
    // fallen in some way other than by attacking a Wolf.
    EXPECT_GT(coverage.kingCaptures, coverage.kingsLostToWolves);
    EXPECT_GT(coverage.repetitions, 0);
}

}  // namespace
