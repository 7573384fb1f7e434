#include "bench/SelfPlay.h"

#include <algorithm>
#include <array>
#include <vector>

#include "records/rating/PlayerStats.h"
#include "rules/Const.h"
#include "rules/PieceKinds.h"

namespace SelfPlay {
namespace {

using Side = Cell::PIECE_TYPE;

// Counts what a live board reports outside itself.
class Counter : public IBoardEffects {
  public:
    explicit Counter(Totals& totals) : _totals(totals) {}

    void PlaySound(Const::SE sound) override {
        if (sound == Const::SE::PieceAttack) ++_totals.captures;
    }
    void SpawnMoveEffect(int32_t) override {}
    void SpawnHitEffect(int32_t) override {}
    void TellerAttacked() override { ++_totals.tellerUnmasks; }
    void ShowWereWolfFound() override { ++_totals.wolfDefences; }
    void DisableHighlightLastMove() override {}
    void ColorLastPutPiece() override {}

  private:
    Totals& _totals;
};

const char* SideName(Side side) {
    return side == Side::MINE ? "MINE" : "OPPONENT";
}

const char* KindName(int32_t kind) {
    static constexpr const char* names[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
    return kind >= 0 && kind < 6 ? names[kind] : "None";
}

// The six kinds in a random order: slot p of the layout holds kinds[p].
std::array<int32_t, 6> DrawLayout(Random& random) {
    std::array<int32_t, 6> kinds = {0, 1, 2, 3, 4, 5};
    for (int32_t i = 5; i > 0; --i)
        std::swap(kinds[static_cast<size_t>(i)], kinds[static_cast<size_t>(random.Below(i + 1))]);
    return kinds;
}

// A replay board holding the same position: the same cells, revealed Wolves and hands.
std::unique_ptr<GameBoard> CopyPosition(const GameBoard& board) {
    auto copy = std::make_unique<GameBoard>(board.myType, GameBoard::BoardType::RECORD);
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
        const Cell& c = board.GetCellByIndex(cell);
        if (c.IsEmpty()) continue;
        copy->PutNewPiece(cell, c.id, c.currentType);
        copy->GetPieceByCellsIndex(cell)->isShowing = board.GetPieceByCellsIndex(cell)->isShowing;
    }
    for (const auto& piece : board.myHands) copy->myHands.push_back(CreatePiece(piece->id));
    for (const auto& piece : board.otherHands) copy->otherHands.push_back(CreatePiece(piece->id));
    return copy;
}

// Whether `side` still has its King after the step or drop, out of reach of every enemy step.
bool KeepsKingSafe(const GameBoard& board, Side side, const Step* step, const Drop* drop) {
    auto after = CopyPosition(board);
    if (step) after->MovePieceFromTo(step->from, step->to);
    if (drop) after->DropFromHand(drop->cellIndex, drop->handIndex, side);
    const Piece* king = after->GetPieceByID(static_cast<int32_t>(Const::Piece::King), side);
    if (!king) return false;
    for (const Step& reply : after->GetLegalSteps(OtherSide(side))) {
        if (reply.to == king->index) return false;
    }
    return true;
}

// A uniform choice among the steps and drops that keep the King safe, or among all when none does.
int32_t ChooseSafely(GameBoard& board, Side side, const std::vector<Step>& steps,
                     const std::vector<Drop>& drops) {
    std::vector<int32_t> safe;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (KeepsKingSafe(board, side, &steps[i], nullptr)) safe.push_back(static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < drops.size(); ++i) {
        if (KeepsKingSafe(board, side, nullptr, &drops[i]))
            safe.push_back(static_cast<int32_t>(steps.size() + i));
    }
    if (safe.empty()) return board.random.Below(static_cast<int32_t>(steps.size() + drops.size()));
    return safe[static_cast<size_t>(board.random.Below(static_cast<int32_t>(safe.size())))];
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::KingTakenByMine:
            return "King taken by MINE";
        case Outcome::KingTakenByOpponent:
            return "King taken by OPPONENT";
        case Outcome::Repetition:
            return "Fourth repetition";
        case Outcome::MoveCap:
            return "Move cap";
    }
    return "?";
}

GameResult PlayGame(uint64_t seed, Totals& totals, const Options& options, const Observer& observer) {
    Counter counter(totals);
    // Alternate the board's own side so that both views of the lists are played.
    Side myType = seed % 2 == 0 ? Side::MINE : Side::OPPONENT;
    GameBoard board(myType, GameBoard::BoardType::INGAME, &counter);
    board.random.Seed(seed);

    GameResult result;
    result.log = GameLog(true, PlayerStats());
    bool over = false;
    board.OnTakeKing += [&](bool takenByMyType) {
        Side winner = takenByMyType ? myType : OtherSide(myType);
        result.outcome = winner == Side::MINE ? Outcome::KingTakenByMine : Outcome::KingTakenByOpponent;
        over = true;
    };
    board.OnRepetition += [&] {
        if (over) return;  // a King capture decided the move first
        result.outcome = Outcome::Repetition;
        over = true;
    };

    // The starting layouts, MINE's then OPPONENT's, each in slot order.
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        auto kinds = DrawLayout(board.random);
        for (int32_t slot = 0; slot < 6; ++slot) {
            int32_t cell = side == Side::MINE ? 9 + slot : 5 - slot;
            result.log.AddLog(Log::New(kinds[static_cast<size_t>(slot)], cell, side, 120));
            board.PutNewPiece(cell, kinds[static_cast<size_t>(slot)], side);
        }
    }
    ++totals.positions;
    if (observer) observer(board, "");

    std::vector<Step> steps;
    std::vector<Drop> drops;
    for (int32_t turn = 0; turn < options.moveCap && !over; ++turn) {
        Side side = board.SideToMove();
        board.GetLegalSteps(side, steps);
        board.GetLegalDrops(side, drops);
        auto takesKing = std::find_if(steps.begin(), steps.end(), [&](const Step& step) {
            return board.GetCellByIndex(step.to).id == static_cast<int32_t>(Const::Piece::King);
        });
        auto choices = static_cast<int32_t>(steps.size() + drops.size());
        std::string what = std::to_string(turn + 1) + ". " + SideName(side) + " ";
        // The clock is not played: each entry carries the full main time.
        const float time = 120.0f;

        if (choices == 0) {
            ++totals.passes;
            what += "cannot move";
        } else {
            int32_t choice = takesKing != steps.end() ? static_cast<int32_t>(takesKing - steps.begin())
                                                      : ChooseSafely(board, side, steps, drops);
            if (choice < static_cast<int32_t>(steps.size())) {
                const Step step = steps[static_cast<size_t>(choice)];
                const Cell from = board.GetCellByIndex(step.from);
                const Cell to = board.GetCellByIndex(step.to);
                const Piece* target = board.GetPieceByCellsIndex(step.to);
                bool visible = target && target->isShowing;
                result.log.AddLog(Log::Move(from.id, to.id, step.from, step.to, visible ? 1 : 0, side, time));
                what += std::string(KindName(from.id)) + " " + std::to_string(step.from) +
                        (to.IsEmpty() ? "-" : "x") + std::to_string(step.to);
                if (!to.IsEmpty())
                    what += std::string(" (") + (visible ? "revealed " : "") + KindName(to.id) + ")";
                board.MovePieceFromTo(step.from, step.to);
                ++totals.moves;
            } else {
                const Drop drop = drops[static_cast<size_t>(choice) - steps.size()];
                result.log.AddLog(Log::Put(drop.pieceId, drop.cellIndex, drop.handIndex, side, time));
                what +=
                    std::string("drops ") + KindName(drop.pieceId) + " on " + std::to_string(drop.cellIndex);
                board.DropFromHand(drop.cellIndex, drop.handIndex, side);
                ++totals.drops;
            }
        }
        board.TurnTick();
        ++totals.positions;
        if (observer) observer(board, what);
    }
    if (!over) result.outcome = Outcome::MoveCap;
    result.log.SetWin(result.outcome == Outcome::KingTakenByMine);
    ++totals.games;
    ++totals.outcomes[static_cast<int>(result.outcome)];
    return result;
}

Totals PlayGames(uint64_t firstSeed, int32_t count, const Options& options) {
    Totals totals;
    for (int32_t i = 0; i < count; ++i) PlayGame(firstSeed + static_cast<uint64_t>(i), totals, options);
    return totals;
}

std::string Report(const Totals& totals) {
    std::string text = "Games: " + std::to_string(totals.games) + "\n";
    for (Outcome outcome :
         {Outcome::KingTakenByMine, Outcome::KingTakenByOpponent, Outcome::Repetition, Outcome::MoveCap}) {
        text += std::string(OutcomeName(outcome)) + ": " +
                std::to_string(totals.outcomes[static_cast<int>(outcome)]) + "\n";
    }
    text += "Moves: " + std::to_string(totals.moves) + "\n";
    text += "Drops: " + std::to_string(totals.drops) + "\n";
    text += "Passes: " + std::to_string(totals.passes) + "\n";
    text += "Captures: " + std::to_string(totals.captures) + "\n";
    text += "Wolf defences: " + std::to_string(totals.wolfDefences) + "\n";
    text += "Teller unmasks: " + std::to_string(totals.tellerUnmasks) + "\n";
    text += "Positions: " + std::to_string(totals.positions) + "\n";
    return text;
}

}  // namespace SelfPlay
