/*
 * Supplies the behaviour a kind falls back on: an attack raises the King event but moves nothing
 * itself, and a step is refused only onto the mover's own side.
 */
#include "rules/Piece.h"

#include <utility>

#include "base/Diagnostics.h"
#include "rules/Const.h"
#include "rules/GameBoard.h"
#include "rules/Random.h"

Piece::Piece(int32_t id_, std::string name_, int32_t index_)
    : id(id_), index(index_), name(std::move(name_)) {}

void Piece::OnAttack(Piece* to, bool /*isMine*/) {
    if (!to) return;
    if (Diagnostics::Enabled()) Diagnostics::Write(name + " が " + to->name + " に攻撃します");
    // A piece attached to no board raises no event, even for a King.
    if (to->id == static_cast<int32_t>(Const::Piece::King) && gameBoard) {
        // The attacker still stands on its own cell, so that cell tells the capturing side.
        gameBoard->OnTakeKing.Invoke(gameBoard->GetCellByIndex(index).currentType == gameBoard->myType);
    }
}

void Piece::OnDefence(Piece* from, bool /*isMine*/, int32_t /*cellIndex*/) {
    if (from && Diagnostics::Enabled()) Diagnostics::Write(name + " が " + from->name + " 攻撃されました");
}

bool Piece::CanMove(const Cell& to) const {
    // Without a board the piece is judged as side MINE.
    return CanMoveFor(to, gameBoard ? gameBoard->myType : Cell::PIECE_TYPE::MINE);
}

bool Piece::CanMoveFor(const Cell& to, Cell::PIECE_TYPE side) const {
    return to.IsEmpty() || to.currentType != side;
}

int32_t Piece::GetRandomMoveValue(Random& random) const {
    return random.Below(15);
}

int32_t Piece::GetMoveableValue(int32_t index_, Cell::PIECE_TYPE myType) const {
    // Index 1 gives -3, one row forward for MINE, and +3 for OPPONENT; NONE counts as MINE. An
    // index outside 0-8 throws.
    int32_t value = moveValues.at(static_cast<size_t>(index_));
    return myType == Cell::PIECE_TYPE::OPPONENT ? -value : value;
}
