/*
 * Gives the six kinds their step masks and settles which hand a beaten piece goes to. An ordinary
 * capture runs through PieceKind::OnAttack, while an attack on a hidden Wolf runs through
 * Wolf::OnDefence, where the attacker is the piece lost. Both dereference gameBoard, so a piece
 * must be attached to a board before either is called.
 */
#include "rules/PieceKinds.h"

#include <utility>

#include "base/Diagnostics.h"
#include "rules/Const.h"
#include "rules/GameBoard.h"
#include "rules/Position.h"

namespace {
// The three column masks of a kind come from the rules' one table.
void SetMasks(Piece& piece, int32_t kind) {
    // Left, middle, right column, in that order. A kind outside 0-5 throws in StepMask.
    piece.moveableArea = {Moveable(rules::StepMask(kind, 0)), Moveable(rules::StepMask(kind, 1)),
                          Moveable(rules::StepMask(kind, 2))};
}
}  // namespace

void PieceKind::OnAttack(Piece* to, bool isMine) {
    if (isMine) {
        gameBoard->AddMyHandFromBoard(to);
    } else {
        gameBoard->AddOtherHandFromBoard(to);
    }
    // The base still reads the captured piece's name and id, so it must stay alive after the hand
    // call.
    Piece::OnAttack(to, isMine);
}

Villager::Villager(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, rules::villager);
}

King::King(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, rules::king);
}

Night::Night(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, rules::night);
}

Hunter::Hunter(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, rules::hunter);
}

Wolf::Wolf(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, rules::wolf);
}

Teller::Teller(int32_t id_, std::string name_) : PieceKind(id_, std::move(name_), -1) {
    SetMasks(*this, rules::teller);
}

void Wolf::OnDefence(Piece* from, bool isMine, int32_t cellIndex) {
    // The attacker goes into the hand of the Wolf's side.
    if (isMine) {
        gameBoard->AddOtherHandFromBoard(from);
    } else {
        gameBoard->AddMyHandFromBoard(from);
    }
    // A King that attacks a hidden Wolf loses the game for its side.
    if (from->id == static_cast<int32_t>(Const::Piece::King)) {
        // Here index is the Wolf's own cell, so the event again tells whether the winner is
        // myType: if myType's King attacked, the Wolf is the other side's and false is sent.
        gameBoard->OnTakeKing.Invoke(gameBoard->GetCellByIndex(index).currentType == gameBoard->myType);
    }
    // Then the Wolf is revealed.
    Diagnostics::Write("人狼が攻撃されました");
    isShowing = true;
    Piece::OnDefence(from, isMine, cellIndex);
}

bool Wolf::CanMoveFor(const Cell& to, Cell::PIECE_TYPE side) const {
    // Once OnDefence has set isShowing, the Wolf may capture like the other kinds.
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
            // Kind 6, for example, ends here: the piece has no masks, and a capture by it fills no
            // hand.
            return std::make_unique<Piece>(-1, "None");
    }
}
