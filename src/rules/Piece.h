#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/Cell.h"

class GameBoard;
class Random;

// The direction mask of one column: flag k allows the step by Piece::moveValues[k].
struct Moveable {
    explicit Moveable(std::array<int32_t, 9> value) : moveable(value) {}

    std::array<int32_t, 9> moveable;
};

// A piece standing on a board or lying in a hand. The six kinds derive from it (PieceKinds.h).
class Piece {
  public:
    // The nine cell offsets of the 3 x 3 neighbourhood, as side MINE sees them (forward is -3).
    static constexpr std::array<int32_t, 9> moveValues = {-4, -3, -2, -1, 0, 1, 2, 3, 4};

    Piece(int32_t id, std::string name, int32_t index = -1);
    virtual ~Piece() = default;
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    virtual void Move() {}
    // This piece captures `to`; `isMine` is true when the attacker belongs to the board's myType.
    virtual void OnAttack(Piece* to, bool isMine);
    // This piece is attacked by `from`; `isMine` is true when the attacker belongs to the board's myType.
    virtual void OnDefence(Piece* from, bool isMine, int32_t cellIndex);
    // Whether this piece, of the board's myType, may step onto `to`: empty or enemy.
    bool CanMove(const Cell& to) const;
    // The same for a piece of `side`.
    virtual bool CanMoveFor(const Cell& to, Cell::PIECE_TYPE side) const;
    // A uniformly random cell index 0-14.
    virtual int32_t GetRandomMoveValue(Random& random) const;
    // moveValues[index], turned round for side OPPONENT.
    virtual int32_t GetMoveableValue(int32_t index, Cell::PIECE_TYPE myType = Cell::PIECE_TYPE::NONE) const;

    GameBoard* gameBoard = nullptr;
    int32_t id;
    int32_t index;
    std::string name;
    bool isShowing = false;
    bool canChange = false;
    bool canAttack = false;
    std::vector<Moveable> moveableArea;
};
