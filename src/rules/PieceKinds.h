#pragma once

#include <memory>

#include "rules/Piece.h"

// The six kinds. Each fixes its three column masks; the Wolf adds its defence and its refusal to attack
// while hidden. A captured piece goes to the captor's hand; a King's capture is raised by the attacker.

// What the six kinds share: a capture puts the captured piece into the attacker's hand.
class PieceKind : public Piece {
  public:
    using Piece::Piece;

    void OnAttack(Piece* to, bool isMine) override;
};

class Villager : public PieceKind {
  public:
    Villager(int32_t id_, std::string name_);
};

class King : public PieceKind {
  public:
    King(int32_t id_, std::string name_);
};

class Night : public PieceKind {
  public:
    Night(int32_t id_, std::string name_);
};

class Hunter : public PieceKind {
  public:
    Hunter(int32_t id_, std::string name_);
};

class Wolf : public PieceKind {
  public:
    Wolf(int32_t id_, std::string name_);

    // While hidden: captures the attacker (unless the board decided a Teller takes it) and is revealed.
    void OnDefence(Piece* from, bool isMine, int32_t cellIndex) override;
    // A hidden Wolf may only step onto an empty cell.
    bool CanMoveFor(const Cell& to, Cell::PIECE_TYPE side) const override;
};

class Teller : public PieceKind {
  public:
    Teller(int32_t id_, std::string name_);
};

// A new piece of `kind` (Const::Piece 0-5); any other kind gives a plain Piece with id -1 named "None".
std::unique_ptr<Piece> CreatePiece(int32_t kind);
