#include "rules/PieceKinds.h"

#include <utility>

#include "base/Diagnostics.h"
#include "rules/Const.h"
#include "rules/GameBoard.h"

namespace {
using Mask = std::array<int32_t, 9>;

// Masks for the left, middle and right column, flags in the order of Piece::moveValues:
// forward-left, forward, forward-right, left, self, right, back-left, back, back-right.
void SetMasks(Piece& piece, const Mask& left, const Mask& middle, const Mask& right) {
    piece.moveableArea = {Moveable(left), Moveable(middle), Moveable(right)};
}
}  // namespace

void PieceKind::OnAttack(Piece* to, bool isMine) {
    if (isMine) {
        gameBoard->AddMyHandFromBoard(to);
    } else {
        gameBoard->AddOtherHandFromBoard(to);
    }
    Piece::OnAttack(to, isMine);
}

Villager::Villager(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0});
}

King::King(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, {0, 1, 1, 0, 0, 1, 0, 1, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 0, 1, 0, 0, 1, 1, 0});
}

Night::Night(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, {0, 1, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 1, 0});
}

Hunter::Hunter(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, {0, 0, 1, 0, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1, 0, 0});
}

Wolf::Wolf(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, {0, 1, 1, 0, 0, 1, 0, 1, 0}, {1, 1, 1, 1, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 0, 0, 1, 0});
}

Teller::Teller(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0});
}

void Wolf::OnDefence(Piece* from, bool isMine, int32_t cellIndex) {
    // 1. The attacker goes into the hand of the Wolf's side.
    if (isMine) {
        gameBoard->AddOtherHandFromBoard(from);
    } else {
        gameBoard->AddMyHandFromBoard(from);
    }
    // 2. A King that attacks a hidden Wolf loses the game for its side.
    if (from->id == static_cast<int32_t>(Const::Piece::King) && gameBoard->OnTakeKing) {
        gameBoard->OnTakeKing(gameBoard->GetCellByIndex(index).currentType == gameBoard->myType);
    }
    // 3.-5.
    Diagnostics::Write("人狼が攻撃されました");
    isShowing = true;
    Piece::OnDefence(from, isMine, cellIndex);
}

bool Wolf::CanMoveFor(const Cell& to, Cell::PIECE_TYPE side) const {
    return isShowing ? Piece::CanMoveFor(to, side) : to.IsEmpty();
}

std::unique_ptr<Piece> CreatePiece(int32_t kind) {
    switch (static_cast<Const::Piece>(kind)) {
        case Const::Piece::Villager:
            return std::make_unique<Villager>(kind, "Villager");
        case Const::Piece::King:
            return std::make_unique<King>(kind, "King");
        case Const::Piece::Night:
            return std::make_unique<Night>(kind, "Night");
        case Const::Piece::Hunter:
            return std::make_unique<Hunter>(kind, "Hunter");
        case Const::Piece::Wolf:
            return std::make_unique<Wolf>(kind, "Wolf");
        case Const::Piece::Teller:
            return std::make_unique<Teller>(kind, "Teller");
        default:
            return std::make_unique<Piece>(-1, "None");
    }
}
