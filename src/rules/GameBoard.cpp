/*
 * Keeps a playable board in two forms that must agree: cells, which say what kind and side stand
 * where, and the piece lists, which own the Piece objects. Legal moves are found by copying the
 * board into a rules::Position and asking the rules functions. Steps run from MovePieceFromTo
 * through PutPiece, drops from DropFromHand through PutNewPiece, and both paths end with a
 * repetition check and CheckConsistent. These methods do not advance turnCount themselves; for the
 * computer, CPU::Execute does it after the move.
 */
#include "rules/GameBoard.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "base/Diagnostics.h"
#include "rules/Const.h"
#include "rules/PieceKinds.h"

namespace {

using Side = Cell::PIECE_TYPE;

bool IsCellIndex(int32_t index) {
    return index >= 0 && index < GameBoard::countCell;
}

// The text in what opens the message, as in "step from 15 is not a cell index 0-14".
void RequireCellIndex(int32_t index, const char* what) {
    if (!IsCellIndex(index)) {
        throw std::out_of_range(std::string(what) + " " + std::to_string(index) +
                                " is not a cell index 0-14");
    }
}

char KindLetter(int32_t id) {
    switch (static_cast<Const::Piece>(id)) {
        case Const::Piece::Villager:
            return 'V';
        case Const::Piece::King:
            return 'K';
        case Const::Piece::Night:
            return 'N';
        case Const::Piece::Hunter:
            return 'H';
        case Const::Piece::Wolf:
            return 'W';
        case Const::Piece::Teller:
            return 'T';
        default:
            return '?';
    }
}

char CellLetter(const Cell& cell) {
    if (cell.IsEmpty()) return '.';
    char letter = KindLetter(cell.id);
    // Shifts a capital to its small letter: 'W' - 'A' + 'a' is 'w', so OPPONENT's pieces read as
    // lower case.
    return cell.currentType == Side::OPPONENT ? static_cast<char>(letter - 'A' + 'a') : letter;
}

const char* SideName(Side side) {
    switch (side) {
        case Side::MINE:
            return "MINE";
        case Side::OPPONENT:
            return "OPPONENT";
        default:
            return "NONE";
    }
}

}  // namespace

GameBoard::GameBoard(Cell::PIECE_TYPE type, BoardType _boardType, IBoardEffects* effects)
    : myType(type), boardType(_boardType), computer(std::make_unique<TempCPU>()), _effects(effects) {}

// Searches only the pieces on the board, because a piece in a hand may still carry the index of
// the cell it was taken from. The pointer stays owned by the list; null means no piece stands
// there.
Piece* GameBoard::GetPieceByCellsIndex(int32_t index) const {
    for (const auto* list : {&myPieces, &otherPieces}) {
        for (const auto& piece : *list) {
            if (piece->index == index) return piece.get();
        }
    }
    return nullptr;
}

// When the side has two pieces of the kind on the board, the one added to the list first is
// returned. Any type other than myType, NONE included, searches otherPieces.
Piece* GameBoard::GetPieceByID(int32_t id, Cell::PIECE_TYPE type) const {
    const auto& list = type == myType ? myPieces : otherPieces;
    for (const auto& piece : list) {
        if (piece->id == id) return piece.get();
    }
    return nullptr;
}

// Lists the targets in the order of Piece::moveValues, while the mask from rules::Targets, one bit
// per cell, decides which of them are legal.
std::vector<int32_t> GameBoard::GetLegalSteps(int32_t cellIndex) const {
    std::vector<int32_t> targets;
    if (GetCellByIndex(cellIndex).IsEmpty() || !GetPieceByCellsIndex(cellIndex)) return targets;
    const uint16_t mask = rules::Targets(GetPosition(), cellIndex);
    for (int32_t k = 0; k < 9; ++k) {
        // In direction order, as the side standing there sees it.
        int32_t offset = Piece::moveValues[static_cast<size_t>(k)];
        // The offsets are written as MINE sees them. An offset of -3 leads MINE from cell 10 up to
        // 7; turned into +3 it leads OPPONENT from cell 4 down to 7.
        if (cells[static_cast<size_t>(cellIndex)].currentType == Side::OPPONENT) offset = -offset;
        const int32_t target = cellIndex + offset;
        // The range test comes before the shift, so a target off the board never becomes a shift
        // count.
        if (IsCellIndex(target) && target != cellIndex && ((mask >> target) & 1u)) targets.push_back(target);
    }
    return targets;
}

std::vector<Step> GameBoard::GetLegalSteps(Cell::PIECE_TYPE side) const {
    std::vector<Step> steps;
    GetLegalSteps(side, steps);
    return steps;
}

// Clears out before the side is looked at, so a caller reusing its vector never finds steps of an
// earlier call, even for NONE.
void GameBoard::GetLegalSteps(Cell::PIECE_TYPE side, std::vector<Step>& out) const {
    out.clear();
    if (side == Side::NONE) return;
    rules::MoveList moves;
    rules::AppendSteps(GetPosition(), side, moves);
    for (const rules::Move& move : moves) out.push_back({move.from, move.to});
}

std::vector<Drop> GameBoard::GetLegalDrops(Cell::PIECE_TYPE side) const {
    std::vector<Drop> drops;
    GetLegalDrops(side, drops);
    return drops;
}

void GameBoard::GetLegalDrops(Cell::PIECE_TYPE side, std::vector<Drop>& out) const {
    out.clear();
    if (side == Side::NONE) return;
    rules::MoveList moves;
    rules::AppendDrops(GetPosition(), side, moves);
    // move.hand counts within the position's hand, so this lookup relies on GetPosition copying
    // the hand in list order without leaving a piece out.
    const auto& hand = HandOf(side);
    for (const rules::Move& move : moves) {
        out.push_back({move.to, move.hand, hand[static_cast<size_t>(move.hand)]->id});
    }
}

// Checks that the cells exist but not that the step is legal, so callers choose from
// GetLegalSteps. The side is read before the source cell is cleared, as PutPiece needs it.
void GameBoard::MovePieceFromTo(int32_t fromCellIndex, int32_t toCellIndex) {
    RequireCellIndex(fromCellIndex, "step from");
    RequireCellIndex(toCellIndex, "step to");
    Side side = cells[static_cast<size_t>(fromCellIndex)].currentType;
    PutPiece(toCellIndex, fromCellIndex, side);
    ResetCell(fromCellIndex);
    // The repetition check comes last, once the source cell is empty.
    if (IsRepetition(cells)) OnRepetition.Invoke();
    // Checked only now: between PutPiece and ResetCell the source cell still names a piece that
    // has left it, and IsConsistent would return false.
    CheckConsistent();
}

// Carries out the target's side of a step and leaves the source cell untouched; the caller has to
// reset it afterwards. An empty target only moves the attacker, and an occupied one is settled by
// ClassifyStep from the attacker's kind, the target's square and whether the target is shown.
void GameBoard::PutPiece(int32_t toCellIndex, int32_t fromPieceIndex, Cell::PIECE_TYPE type) {
    RequireCellIndex(toCellIndex, "step to");
    RequireCellIndex(fromPieceIndex, "step from");
    if (toCellIndex == fromPieceIndex) throw std::invalid_argument("a step must leave its cell");
    Piece* attacker = GetPieceByCellsIndex(fromPieceIndex);
    if (!attacker) throw std::invalid_argument("no piece stands on cell " + std::to_string(fromPieceIndex));
    Cell& to = cells[static_cast<size_t>(toCellIndex)];
    auto standOnTarget = [&] {
        attacker->index = toCellIndex;
        to.id = attacker->id;
        to.currentType = type;
    };
    if (to.IsEmpty()) {
        standOnTarget();
        if (auto* effects = Live()) {
            effects->PlaySound(Const::SE::PieceMove);
            effects->SpawnMoveEffect(toCellIndex);
        }
        return;
    }
    Piece* target = GetPieceByCellsIndex(toCellIndex);
    if (!target) return;
    // Whose hand a piece goes to is decided now, before anything changes.
    bool isMine = to.currentType != myType;
    switch (rules::ClassifyStep(attacker->id, rules::SquareOf(to.id, to.currentType), target->isShowing)) {
        case rules::StepKind::Plain:
            break;
        case rules::StepKind::TellerUnmask:
            // A Teller unmasks a hidden Wolf by capturing it.
            if (auto* effects = Live()) effects->TellerAttacked();
            // The capture comes before standOnTarget because RemoveBoard picks its list by the
            // side still written on the cell. Once the attacker's side stood there, the captured
            // piece would be sought in the wrong list.
            attacker->OnAttack(target, isMine);
            standOnTarget();
            break;
        case rules::StepKind::WolfDefence:
            // A hidden Wolf takes its attacker and is revealed; its cell stays as it was.
            if (auto* effects = Live()) effects->ShowWereWolfFound();
            // The attacker's index and its source cell are still unchanged here, so RemoveBoard
            // can find it by them; MovePieceFromTo clears that cell afterwards.
            target->OnDefence(attacker, isMine, toCellIndex);
            break;
        case rules::StepKind::Capture:
            attacker->OnAttack(target, isMine);
            standOnTarget();
            break;
    }
    // Every attack ends with its sound and hit effect.
    if (auto* effects = Live()) {
        effects->PlaySound(Const::SE::PieceAttack);
        effects->SpawnHitEffect(toCellIndex);
    }
}

// Serves both the starting layout and drops. All arguments are checked before the first change, so
// a refused call leaves cells and lists as they were.
void GameBoard::PutNewPiece(int32_t toCellIndex, int32_t fromPieceId, Cell::PIECE_TYPE type) {
    RequireCellIndex(toCellIndex, "put on");
    if (!cells[static_cast<size_t>(toCellIndex)].IsEmpty()) {
        throw std::invalid_argument("cell " + std::to_string(toCellIndex) + " is not empty");
    }
    if (fromPieceId < static_cast<int32_t>(Const::Piece::Villager) ||
        fromPieceId > static_cast<int32_t>(Const::Piece::Teller)) {
        throw std::invalid_argument("piece kind " + std::to_string(fromPieceId) + " is not 0-5");
    }
    if (type == Side::NONE) throw std::invalid_argument("a piece must belong to a side");
    Cell& to = cells[static_cast<size_t>(toCellIndex)];
    to.id = fromPieceId;
    to.currentType = type;
    // AddPiece fills only the list, so the cell has to be written here as well.
    AddPiece(fromPieceId, toCellIndex, type);
    if (auto* effects = Live()) {
        effects->SpawnMoveEffect(toCellIndex);
        // Only a piece of the side other than myType replaces the highlight of the last move.
        if (type != myType) {
            effects->DisableHighlightLastMove();
            effects->ColorLastPutPiece();
        }
    }
    // The starting layout is put at turn 0 and never recorded.
    if (turnCount > 0 && IsRepetition(cells)) OnRepetition.Invoke();
    CheckConsistent();
}

// Only the kind passes from the hand to the board: PutNewPiece creates a fresh Piece, and the one
// in the hand is destroyed with its shown flag.
void GameBoard::DropFromHand(int32_t toCellIndex, int32_t handIndex, Cell::PIECE_TYPE type) {
    const auto& hand = HandOf(type);
    if (handIndex < 0 || static_cast<size_t>(handIndex) >= hand.size()) {
        throw std::out_of_range("hand position " + std::to_string(handIndex) + " is outside the hand");
    }
    PutNewPiece(toCellIndex, hand[static_cast<size_t>(handIndex)]->id, type);
    // The hand shrinks last, so when PutNewPiece throws for an occupied cell the piece is still in
    // the hand.
    RemoveHand(handIndex, type == myType);
}

// A drop belongs to SideToMove, so turnCount must not be advanced before this call; a step takes
// its side from the source cell.
void GameBoard::ApplyMove(const rules::Move& move) {
    if (move.IsDrop()) {
        DropFromHand(move.to, move.hand, SideToMove());
    } else {
        MovePieceFromTo(move.from, move.to);
    }
}

// The list takes ownership and the returned pointer is only borrowed. The matching cell is left to
// the caller.
Piece* GameBoard::AddPiece(int32_t pieceId, int32_t pieceIndex, Cell::PIECE_TYPE type) {
    auto piece = CreatePiece(pieceId);
    piece->gameBoard = this;
    piece->index = pieceIndex;
    auto& list = ListOf(type);
    list.push_back(std::move(piece));
    return list.back().get();
}

// The event carries false for a piece entering myHands and true for one entering otherHands. It is
// raised after the move between lists, so listeners see the hand already grown.
void GameBoard::AddMyHandFromBoard(Piece* add) {
    if (auto piece = RemoveBoard(add->index)) myHands.push_back(std::move(piece));
    OnTakePiece.Invoke(false);
}

void GameBoard::AddOtherHandFromBoard(Piece* add) {
    if (auto piece = RemoveBoard(add->index)) otherHands.push_back(std::move(piece));
    OnTakePiece.Invoke(true);
}

// Hands ownership to the caller, or null when no piece has that index. The cell itself is not
// cleared, so the caller must overwrite or reset it, and until then it must still name the piece's
// side.
std::unique_ptr<Piece> GameBoard::RemoveBoard(int32_t index) {
    auto& list = ListOf(GetCellByIndex(index).currentType);
    auto it =
        std::find_if(list.begin(), list.end(), [index](const auto& piece) { return piece->index == index; });
    if (it == list.end()) return nullptr;
    auto piece = std::move(*it);
    list.erase(it);
    return piece;
}

void GameBoard::RemoveHand(int32_t index, bool isMine) {
    auto& hand = isMine ? myHands : otherHands;
    if (index < 0 || static_cast<size_t>(index) >= hand.size()) {
        throw std::out_of_range("hand position " + std::to_string(index) + " is outside the hand");
    }
    hand.erase(hand.begin() + index);
}

void GameBoard::RemoveLastHand(bool isMine) {
    auto& hand = isMine ? myHands : otherHands;
    if (hand.empty()) throw std::out_of_range("the hand is empty");
    hand.pop_back();
}

// Extends logs and _history together, so both hold the same positions.
void GameBoard::AddLog(const Cells& list) {
    logs.push_back(list);
    const rules::Squares squares = rules::SquaresOf(list);
    _history.Add(rules::KeyOf(squares), squares);
}

// Tests and records in one call, so it must run exactly once per move; a second call would count
// the same position again. Only kinds and sides on the cells are compared, not hands or shown
// flags.
bool GameBoard::IsRepetition(const Cells& list) {
    const rules::Squares squares = rules::SquaresOf(list);
    // The 1 stands for the position being tested, which is not in _history yet.
    const int32_t count = 1 + _history.Count(rules::KeyOf(squares), squares);
    // A position that reaches the limit is reported without being recorded.
    if (count >= repetitionCount) return true;
    AddLog(list);
    return false;
}

// Builds a snapshot from both forms of the board: kinds and sides come from cells, shown flags
// from the piece lists, and hands from their own lists. Later changes to the board do not reach
// it.
rules::Position GameBoard::GetPosition() const {
    rules::Position position;
    const rules::Squares squares = rules::SquaresOf(cells);
    for (int32_t cell = 0; cell < countCell; ++cell)
        position.SetSquare(cell, squares[static_cast<size_t>(cell)]);
    for (const auto* list : {&myPieces, &otherPieces}) {
        for (const auto& piece : *list) {
            if (piece->isShowing && IsCellIndex(piece->index)) position.SetShown(piece->index, true);
        }
    }
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        for (const auto& piece : HandOf(side)) {
            // The size test keeps the position's fixed hand capacity from being exceeded, and a
            // negative id could not be packed into a hand entry.
            if (position.HandSize(side) >= rules::handCapacity || piece->id < 0) continue;
            position.AddToHand(
                side, static_cast<rules::HandEntry>(piece->id | (piece->isShowing ? rules::shownBit : 0)));
        }
    }
    position.turnCount = turnCount;
    return position;
}

// Replaces cells, pieces, hands and turnCount without sounds, effects or events. Piece pointers
// obtained earlier become invalid, because clearing the lists destroys their objects. logs and
// _history are left as they are, so positions recorded before still count towards a repetition.
void GameBoard::SetPosition(const rules::Position& position) {
    myPieces.clear();
    otherPieces.clear();
    myHands.clear();
    otherHands.clear();
    cells = rules::CellsOf(position);
    for (int32_t cell = 0; cell < countCell; ++cell) {
        if (position.IsEmpty(cell)) continue;
        // The cell was already filled from the position, so only the Piece object is added, and
        // its shown flag is set through the returned pointer.
        AddPiece(position.KindAt(cell), cell, position.SideAt(cell))->isShowing = position.ShownAt(cell);
    }
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        auto& hand = side == myType ? myHands : otherHands;
        for (int32_t i = 0; i < position.HandSize(side); ++i) {
            auto piece = CreatePiece(position.HandKind(side, i));
            piece->gameBoard = this;
            piece->isShowing = position.HandShown(side, i);
            hand.push_back(std::move(piece));
        }
    }
    turnCount = position.turnCount;
    CheckConsistent();
}

void GameBoard::PrintBoardToCells(const Cells& list) const {
    if (Diagnostics::Enabled()) Diagnostics::Write(CellsText(list));
}

// Holds when each piece on the board has a cell of its own that agrees with its kind and side, and
// points back to this board. Hands are not examined.
bool GameBoard::IsConsistent() const {
    std::array<bool, countCell> occupied{};
    auto check = [&](const std::vector<std::unique_ptr<Piece>>& list, bool mine) {
        for (const auto& piece : list) {
            if (!IsCellIndex(piece->index) || occupied[static_cast<size_t>(piece->index)]) return false;
            occupied[static_cast<size_t>(piece->index)] = true;
            const Cell& cell = cells[static_cast<size_t>(piece->index)];
            bool sideMatches = mine ? cell.currentType == myType
                                    : cell.currentType != myType && cell.currentType != Side::NONE;
            if (cell.id != piece->id || !sideMatches || piece->gameBoard != this) return false;
        }
        return true;
    };
    if (!check(myPieces, true) || !check(otherPieces, false)) return false;
    for (size_t i = 0; i < cells.size(); ++i) {
        // A cell without a piece must equal a default Cell, with both id -1 and side NONE, so
        // clearing just the side is not enough.
        if (!occupied[i] && cells[i] != Cell()) return false;
    }
    return true;
}

void GameBoard::CheckConsistent() const {
    // With NDEBUG defined, assert does not evaluate its argument, so the check costs nothing there
    // and nothing may depend on it.
    assert(IsConsistent());
}

std::string CellsText(const Cells& cells) {
    std::string text;
    for (size_t i = 0; i < cells.size(); ++i) {
        text += CellLetter(cells[i]);
        // Breaks the line after cells 2, 5, 8 and 11 but not after 14, giving 15 letters and 4
        // line feeds.
        if (i % 3 == 2 && i + 1 < cells.size()) text += '\n';
    }
    return text;
}

// Writes three characters per cell and trims the end of the row: a hidden V, an empty cell and a
// shown w give "V  .  w*". Unlike CellsText, it ends each row with a line feed and adds both
// hands.
std::string BoardText(const rules::Position& position) {
    // Indexed by kind, so the order must follow Const::Piece from Villager (0) to Teller (5).
    static constexpr const char* names[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
    const Cells cells = rules::CellsOf(position);
    std::string text;
    for (int32_t row = 0; row < 5; ++row) {
        std::string line;
        for (int32_t i = row * 3; i < row * 3 + 3; ++i) {
            line += CellLetter(cells[static_cast<size_t>(i)]);
            line += position.ShownAt(i) ? "* " : "  ";
        }
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + '\n';
    }
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        text += std::string("hand of ") + SideName(side) + ":";
        for (int32_t i = 0; i < position.HandSize(side); ++i) {
            text += std::string(" ") + names[position.HandKind(side, i)];
        }
        text += '\n';
    }
    return text;
}

std::string BoardText(const GameBoard& board) {
    return BoardText(board.GetPosition());
}
