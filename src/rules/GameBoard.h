#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Event.h"
#include "rules/CPU.h"
#include "rules/Cell.h"
#include "rules/IBoardEffects.h"
#include "rules/Piece.h"
#include "rules/Position.h"
#include "rules/Random.h"

// A step of the piece on `from` to `to`.
struct Step {
    int32_t from;
    int32_t to;
    bool operator==(const Step&) const = default;
};

// A drop onto the empty cell `cellIndex` of the hand entry at `handIndex` (0 = oldest), of kind `pieceId`:
// cell first, like a Put entry's index [cell, hand position].
struct Drop {
    int32_t cellIndex;
    int32_t handIndex;
    int32_t pieceId;
    bool operator==(const Drop&) const = default;
};

// The state of one game: 15 cells (3 columns x 5 rows, index = row * 3 + column), the pieces on them, the
// two hands and the history of positions. `my` and `other` are relative to `myType`.
//
// The board is the object model over the rules' value core (rules/Position.h): what a step does, the legal
// steps and drops and the repetition rule are the core's; the board carries them out on its pieces and
// lists in the order its events promise. It does not check legality (the caller offers only legal steps
// and drops, see GetLegalSteps and GetLegalDrops). Calls that would break its invariant — an index outside
// 0-14, a step from an empty cell, a drop onto an occupied cell, a hand position outside the hand — throw
// (std::out_of_range or std::invalid_argument) before anything changes.
class GameBoard {
  public:
    enum class BoardType : int32_t {
        NONE = 0,
        INGAME = 1,  // a live match: has outward effects
        RECORD = 2,  // a replay: none
    };

    static constexpr int32_t countCell = 15;

    // `effects` is used only when `_boardType` is INGAME; it must outlive the board.
    GameBoard(Cell::PIECE_TYPE type, BoardType _boardType, IBoardEffects* effects = nullptr);
    GameBoard(const GameBoard&) = delete;
    GameBoard& operator=(const GameBoard&) = delete;

    // Lookups.
    Piece* GetPieceByCellsIndex(int32_t index) const;
    Piece* GetPieceByID(int32_t id, Cell::PIECE_TYPE type) const;
    const Cell& GetCellByIndex(int32_t index) const { return cells.at(static_cast<size_t>(index)); }

    // The legal targets of the piece on `cellIndex`, for the side standing there, in ascending order of
    // direction; empty for an empty cell.
    std::vector<int32_t> GetLegalSteps(int32_t cellIndex) const;
    // Every legal step of `side`, by ascending source cell. The second form reuses `out`.
    std::vector<Step> GetLegalSteps(Cell::PIECE_TYPE side) const;
    void GetLegalSteps(Cell::PIECE_TYPE side, std::vector<Step>& out) const;
    // Every drop open to `side`: each entry of its hand onto each empty cell, by hand position then cell.
    std::vector<Drop> GetLegalDrops(Cell::PIECE_TYPE side) const;
    void GetLegalDrops(Cell::PIECE_TYPE side, std::vector<Drop>& out) const;
    // The hand of a side.
    const std::vector<std::unique_ptr<Piece>>& HandOf(Cell::PIECE_TYPE side) const {
        return side == myType ? myHands : otherHands;
    }

    // Moves and drops.
    // A step with whatever capture follows, then the repetition check.
    void MovePieceFromTo(int32_t fromCellIndex, int32_t toCellIndex);
    // The heart of a step; does not empty the source cell.
    void PutPiece(int32_t toCellIndex, int32_t fromPieceIndex, Cell::PIECE_TYPE type);
    // A new piece of kind `fromPieceId` (0-5) for side `type` on an empty cell; after the first turn,
    // the repetition check.
    void PutNewPiece(int32_t toCellIndex, int32_t fromPieceId, Cell::PIECE_TYPE type);
    // A drop as the match applies it: PutNewPiece, then RemoveHand.
    void DropFromHand(int32_t toCellIndex, int32_t handIndex, Cell::PIECE_TYPE type);
    // A step (MovePieceFromTo) or a drop of the side to move (DropFromHand); the turn is not advanced.
    void ApplyMove(const rules::Move& move);
    Piece* AddPiece(int32_t pieceId, int32_t pieceIndex, Cell::PIECE_TYPE type);
    void AddMyHandFromBoard(Piece* add);
    void AddOtherHandFromBoard(Piece* add);
    // Takes the piece on cell `index` out of the board lists (the cell is unchanged) and hands it over;
    // null when there is none.
    std::unique_ptr<Piece> RemoveBoard(int32_t index);
    void ResetCell(int32_t index) { cells.at(static_cast<size_t>(index)) = Cell(); }
    void RemoveHand(int32_t index, bool isMine);
    void RemoveLastHand(bool isMine);
    void TurnTick() { ++turnCount; }

    // Position history.
    void AddLog(const Cells& list);
    // Whether `list` (the board's cells) is the fourth occurrence; when it is not, records it.
    bool IsRepetition(const Cells& list);
    void PrintBoardToCells(const Cells& list) const;

    // The position as a value (cells, revealed Wolves, hands, turn; no end, the board has none), and the
    // board rebuilt from one (new piece objects; the history is kept).
    rules::Position GetPosition() const;
    void SetPosition(const rules::Position& position);

    // The invariant: each piece on the board has its own cell, which carries its kind and side; every
    // other cell is empty. Checked after every move and drop in debug builds.
    bool IsConsistent() const;

    // The side to move: MINE when turnCount is even.
    Cell::PIECE_TYPE SideToMove() const {
        return turnCount % 2 == 0 ? Cell::PIECE_TYPE::MINE : Cell::PIECE_TYPE::OPPONENT;
    }

    int32_t repetitionCount = 4;
    Cell::PIECE_TYPE myType;
    BoardType boardType;
    std::unique_ptr<CPU> computer;
    int32_t turnCount = 0;
    Cells cells;
    std::vector<std::unique_ptr<Piece>> myPieces;
    std::vector<std::unique_ptr<Piece>> otherPieces;
    std::vector<std::unique_ptr<Piece>> myHands;
    std::vector<std::unique_ptr<Piece>> otherHands;
    int32_t selectedHandButtonIndex = -1;
    // The events are raised from inside a move or drop, before it has finished: a handler may read the
    // board but must not change or destroy it.
    // Raised when a King is captured; true when the capturing side is myType.
    base::Event<bool> OnTakeKing;
    // Raised when a position occurs for the fourth time.
    base::Event<> OnRepetition;
    // Raised when a piece goes into a hand; false for myHands, true for otherHands.
    base::Event<bool> OnTakePiece;
    // Written only through AddLog, which also keeps the core's history of keys.
    std::vector<Cells> logs;
    // The board's own seeded source (the computer player draws from it).
    Random random;

  private:
    IBoardEffects* Live() const { return boardType == BoardType::INGAME ? _effects : nullptr; }
    std::vector<std::unique_ptr<Piece>>& ListOf(Cell::PIECE_TYPE side) {
        return side == myType ? myPieces : otherPieces;
    }
    void CheckConsistent() const;

    IBoardEffects* _effects;
    rules::History _history;
};

// The cells as text, three per line, one character per kind: V K N H W T for side MINE, lower case for
// side OPPONENT, "." for an empty cell.
std::string CellsText(const Cells& cells);

// The board as a diagram for people: rows of cells (a revealed Wolf carries a "*"), then both hands.
std::string BoardText(const GameBoard& board);
std::string BoardText(const rules::Position& position);
