#include "records/GameRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "rules/Const.h"

namespace {

using Side = Cell::PIECE_TYPE;

constexpr int32_t WolfID = static_cast<int32_t>(Const::Piece::Wolf);

bool IsCellIndex(int32_t value) { return value >= 0 && value < GameBoard::countCell; }
bool IsKind(int32_t value) {
    return value >= static_cast<int32_t>(Const::Piece::Villager) && value <= static_cast<int32_t>(Const::Piece::Teller);
}

const char* PieceName(int32_t kind) {
    switch (static_cast<Const::Piece>(kind)) {
        case Const::Piece::Villager: return "Villager";
        case Const::Piece::King: return "King";
        case Const::Piece::Night: return "Night";
        case Const::Piece::Hunter: return "Hunter";
        case Const::Piece::Wolf: return "Wolf";
        case Const::Piece::Teller: return "Teller";
        default: return "None";
    }
}

// Why `entry` cannot be applied to the position on `board`; empty when it can. This is what the board
// itself does not check (it trusts its caller) and what stepping back relies on: what the entry says stood
// on the cells must be what stands there.
std::string Misfit(const GameBoard& board, const Log& entry) {
    const Side side = entry.currentType;
    if (side != Side::MINE && side != Side::OPPONENT) return "it belongs to no side";
    const std::vector<int32_t>& at = entry.index;
    switch (entry.type) {
        case Log::LogType::New:
        case Log::LogType::Put: {
            const size_t size = entry.type == Log::LogType::New ? 1 : 2;
            if (at.size() != size) return "it has " + std::to_string(at.size()) + " indexes, not " + std::to_string(size);
            if (!IsKind(entry.pieceID)) return "piece kind " + std::to_string(entry.pieceID) + " is not 0-5";
            if (!IsCellIndex(at[0])) return "cell " + std::to_string(at[0]) + " is not on the board";
            if (!board.GetCellByIndex(at[0]).IsEmpty()) return "cell " + std::to_string(at[0]) + " is not empty";
            if (entry.type == Log::LogType::New) return {};
            const auto& hand = board.HandOf(side);
            if (at[1] < 0 || static_cast<size_t>(at[1]) >= hand.size())
                return "hand position " + std::to_string(at[1]) + " is outside a hand of " +
                       std::to_string(hand.size());
            if (hand[static_cast<size_t>(at[1])]->id != entry.pieceID)
                return "the hand holds another kind at position " + std::to_string(at[1]);
            return {};
        }
        case Log::LogType::Move: {
            if (at.size() != 4) return "it has " + std::to_string(at.size()) + " indexes, not 4";
            const int32_t from = at[0], to = at[1], toPieceID = at[2], toPieceVisible = at[3];
            if (!IsCellIndex(from) || !IsCellIndex(to) || from == to)
                return "a step from " + std::to_string(from) + " to " + std::to_string(to) + " is not on the board";
            const Cell& source = board.GetCellByIndex(from);
            if (source.currentType != side || source.id != entry.pieceID)
                return "cell " + std::to_string(from) + " does not hold the moving piece";
            const Cell& target = board.GetCellByIndex(to);
            if (target.currentType == side) return "cell " + std::to_string(to) + " holds a piece of the mover";
            if (target.id != toPieceID) return "cell " + std::to_string(to) + " does not hold the piece it names";
            const Piece* met = board.GetPieceByCellsIndex(to);
            const int32_t visible = met != nullptr && met->isShowing ? 1 : 0;
            if (toPieceVisible != visible) return "the revealed state of the piece on cell " + std::to_string(to) + " differs";
            return {};
        }
    }
    return "its type " + std::to_string(static_cast<int32_t>(entry.type)) + " is unknown";
}

bool IsOpeningPosition(const GameBoard& replayed, const GameBoard& opened) {
    return replayed.cells == opened.cells && replayed.myHands.empty() && replayed.otherHands.empty();
}

}  // namespace

GameRecord::GameRecord(GameLog log)
    : gameBoard(std::make_unique<GameBoard>(log.isFirstHand ? Side::MINE : Side::OPPONENT,
                                            GameBoard::BoardType::RECORD)),
      _gameLog(std::move(log)),
      _dropped(_gameLog.logs.size()) {}

Result<GameRecord> GameRecord::Open(const GameLog& log) {
    if (log.logs.size() < static_cast<size_t>(startIndex)) {
        return Result<GameRecord>::Failure("the game has " + std::to_string(log.logs.size()) +
                                           " entries, fewer than the " + std::to_string(startIndex) +
                                           " of the two starting layouts");
    }
    // Replays the whole game forwards, checking each entry against the position, then backwards to the
    // opening: a game that passes cannot break either button.
    try {
        GameRecord trial(log);
        for (int32_t i = 0; i < trial.EntryCount(); ++i) {
            const std::string misfit = Misfit(*trial.gameBoard, log.logs[static_cast<size_t>(i)]);
            if (!misfit.empty())
                return Result<GameRecord>::Failure("entry " + std::to_string(i + 1) + " does not fit: " + misfit);
            trial.ForwardBoard();
        }
        GameRecord opened(log);
        for (int32_t i = 0; i < startIndex; ++i) opened.ForwardBoard();
        while (trial.index >= startIndex) trial.BackBoard();
        if (!IsOpeningPosition(*trial.gameBoard, *opened.gameBoard))
            return Result<GameRecord>::Failure("stepping back through the game does not return to its opening");
        return Result<GameRecord>::Success(std::move(opened));
    } catch (const std::exception& error) {
        return Result<GameRecord>::Failure(std::string("the board cannot replay it: ") + error.what());
    }
}

void GameRecord::Back() {
    if (!CanBack()) return;
    UpdateHandText(false);
    BackBoard();
}

void GameRecord::Forward() {
    if (!CanForward()) return;
    UpdateHandText(true);
    ForwardBoard();
}

void GameRecord::ForwardBoard() {
    index += 1;
    const Log& entry = CurrentEntry();
    const std::vector<int32_t>& at = entry.index;
    switch (entry.type) {
        case Log::LogType::New:
            gameBoard->PutNewPiece(at[0], entry.pieceID, entry.currentType);
            break;
        case Log::LogType::Put: {
            gameBoard->PutNewPiece(at[0], entry.pieceID, entry.currentType);
            // The hand's piece is kept for the step back, so that it returns as it was (a captured
            // revealed Wolf stays revealed in the hand).
            auto& hand = entry.currentType == myType() ? gameBoard->myHands : gameBoard->otherHands;
            _dropped[static_cast<size_t>(index)] = std::move(hand.at(static_cast<size_t>(at[1])));
            gameBoard->RemoveHand(at[1], entry.currentType == myType());
            break;
        }
        case Log::LogType::Move:
            // The capture rules run again: a hidden Wolf defends and is revealed as in the match.
            gameBoard->MovePieceFromTo(at[0], at[1]);
            break;
    }
}

void GameRecord::BackBoard() {
    const Log& entry = CurrentEntry();
    const std::vector<int32_t>& at = entry.index;
    switch (entry.type) {
        case Log::LogType::Move:
            RevertMove(entry);
            break;
        case Log::LogType::Put: {
            gameBoard->RemoveBoard(at[0]);
            gameBoard->ResetCell(at[0]);
            auto& hand = entry.currentType == myType() ? gameBoard->myHands : gameBoard->otherHands;
            std::unique_ptr<Piece> piece = std::move(_dropped[static_cast<size_t>(index)]);
            // The hand slot shows only the kind; a plain piece of that kind stands in when none was kept.
            if (!piece) piece = std::make_unique<Piece>(entry.pieceID, PieceName(entry.pieceID));
            hand.insert(hand.begin() + at[1], std::move(piece));
            break;
        }
        case Log::LogType::New:
            gameBoard->RemoveBoard(at[0]);
            gameBoard->ResetCell(at[0]);
            break;
    }
    index -= 1;
}

void GameRecord::RevertMove(const Log& entry) {
    const int32_t from = entry.index[0], to = entry.index[1], toPieceID = entry.index[2];
    const Side side = entry.currentType;
    // 1. A step onto an empty cell.
    if (toPieceID < 0) {
        gameBoard->MovePieceFromTo(to, from);
        return;
    }
    // 2. A capture of any piece but a Wolf.
    if (toPieceID != WolfID) {
        RevertMoveAndHand(entry);
        return;
    }
    // 3. The step met a Wolf.
    if (gameBoard->GetCellByIndex(to).currentType != side) {
        // The Wolf defended and still stands there: it is hidden again, the attacker comes back and
        // leaves the hand of the Wolf's side. An attacker that was itself a revealed Wolf comes back
        // revealed: the hand still holds it as it was.
        if (Piece* wolf = gameBoard->GetPieceByCellsIndex(to)) wolf->isShowing = false;
        const auto& wolfHand = side != myType() ? gameBoard->myHands : gameBoard->otherHands;
        const bool attackerShowing = !wolfHand.empty() && wolfHand.back()->isShowing;
        gameBoard->PutNewPiece(from, entry.pieceID, side);
        gameBoard->GetPieceByCellsIndex(from)->isShowing = attackerShowing;
        gameBoard->RemoveLastHand(side != myType());
    } else {
        // The mover captured the Wolf, which returns as it was.
        RevertMoveAndHand(entry);
        if (Piece* wolf = gameBoard->GetPieceByCellsIndex(to)) wolf->isShowing = entry.index[3] == 1;
    }
}

void GameRecord::RevertMoveAndHand(const Log& entry) {
    const int32_t from = entry.index[0], to = entry.index[1], toPieceID = entry.index[2];
    const Side side = entry.currentType;
    // 1. The mover steps back; `from` is empty.
    gameBoard->MovePieceFromTo(to, from);
    // 2. The captured piece returns, as a new piece.
    gameBoard->PutNewPiece(to, toPieceID, OtherSide(side));
    // 3. It leaves the capturing side's hand, where it is the newest entry.
    gameBoard->RemoveLastHand(side == myType());
}

void GameRecord::UpdateHandText(bool isNext) { handIndex += isNext ? 1 : -1; }

std::string GameRecord::BackHandText() const { return std::to_string(handIndex) + "手目"; }
std::string GameRecord::NextHandText() const { return std::to_string(handIndex + 1) + "手目"; }

std::string FormatRecordClock(float time) {
    // A clock never shows more than its main time; the bound only keeps an absurd saved value printable.
    double shown = time < 0 ? static_cast<double>(time) + 10.0 : static_cast<double>(time);
    if (!(shown > 0.0)) shown = 0.0;  // also a value that is not a number
    const auto seconds = static_cast<long long>(std::min(std::floor(shown), 5999.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}
