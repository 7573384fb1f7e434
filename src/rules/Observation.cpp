/*
 * Works out how a game looks to one side: its own pieces and hand in full, the other side's
 * unrevealed pieces as hiddenKind and its hand as a mere count. The view is built by replaying
 * moves from a starting position, by first turning log entries into such moves, or from a single
 * position. StandInPosition goes the other way and fills the unknown places with one chosen kind,
 * so that the rules for legal moves can run on a view.
 */
#include "rules/Observation.h"

#include "rules/GameBoard.h"

namespace rules {
namespace {

// Writes -1 for an empty cell. `shown` may be null, as it is for the starting cells; otherwise it
// receives the bits of the whole board, the viewer's own pieces included.
void ViewCells(const Position& position, Side self, std::array<int8_t, cellCount>& kinds,
               std::array<Side, cellCount>& sides, uint16_t* shown) {
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        const auto c = static_cast<size_t>(cell);
        const Side side = position.SideAt(cell);
        sides[c] = side;
        if (side == Side::NONE) {
            kinds[c] = -1;
        } else if (side == self || position.ShownAt(cell)) {
            kinds[c] = static_cast<int8_t>(position.KindAt(cell));
        } else {
            kinds[c] = hiddenKind;
        }
    }
    if (shown) *shown = position.shown;
}

void ViewNow(const Position& position, Side self, Observation& view) {
    view.self = self;
    view.toMove = position.SideToMove();
    view.turnCount = position.turnCount;
    view.ending = position.ending;
    view.winner = position.winner;
    ViewCells(position, self, view.kinds, view.sides, &view.shown);
    // A view passed in again would otherwise keep its old entries in front of the new ones.
    view.ownHand.clear();
    for (int32_t i = 0; i < position.HandSize(self); ++i) view.ownHand.push_back(position.HandAt(self, i));
    view.otherHandCount = position.HandSize(self == Side::MINE ? Side::OPPONENT : Side::MINE);
}

}  // namespace

Observation Observation::Of(const Position& start, std::span<const Move> moves, Side side) {
    Observation view;
    ViewCells(start, side, view.startKinds, view.startSides, nullptr);
    Position position = start;
    History history;
    view.record.reserve(moves.size());
    for (const Move& move : moves) {
        // Moves after the end are dropped, so the record can be shorter than `moves`.
        if (position.Ended()) break;
        // A pass is not in the move list. It is inferred when the move does not fit the side to
        // move and that side has no move at all.
        if (!IsLegal(position, move) && HasNoMove(position)) Pass(position);
        // Read after a possible pass and before Apply changes the position.
        const Side mover = position.SideToMove();
        const Outcome outcome = Apply(position, history, move);
        view.record.push_back({mover, move, outcome.step, outcome.taken, outcome.takenShown});
    }
    ViewNow(position, side, view);
    return view;
}

Result<Observation> Observation::Of(std::span<const ::Log> entries, Side side) {
    Position position;
    History history;
    Position start;
    std::vector<Move> moves;
    bool started = false;
    for (const ::Log& entry : entries) {
        if (entry.type != ::Log::LogType::New && !started) {
            // The start is the layout just before the first step or drop is applied.
            start = position;
            started = true;
        }
        if (entry.type != ::Log::LogType::New) {
            // The inferred pass is made on a copy, used only to translate the entry; `position`
            // itself goes to Apply as it was.
            Position before = position;
            if (entry.currentType != before.SideToMove() && HasNoMove(before)) Pass(before);
            Result<Move> move = MoveOf(before, entry);
            if (!move) return Result<Observation>::Failure(move.Error());
            moves.push_back(move.Value());
        }
        Result<Outcome> applied = Apply(position, history, entry);
        if (!applied) return Result<Observation>::Failure(applied.Error());
    }
    if (!started) start = position;
    // The moves are replayed a second time here, now recording what `side` sees.
    return Result<Observation>::Success(Of(start, moves, side));
}

Observation Observation::Of(const GameBoard& board, Side side) {
    return OfPosition(board.GetPosition(), side);
}

Observation Observation::OfPosition(const Position& position, Side side) {
    Observation view;
    // Without a record the starting cells are unknown: the present ones stand for them.
    ViewCells(position, side, view.startKinds, view.startSides, nullptr);
    ViewNow(position, side, view);
    return view;
}

Position StandInPosition(const Observation& observation, int32_t standIn) {
    Position position;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        const auto c = static_cast<size_t>(cell);
        const int8_t kind = observation.kinds[c];
        // Negative means empty, so hiddenKind must not be negative or hidden pieces would be left
        // out.
        if (kind < 0) continue;
        Place(position, cell, kind == hiddenKind ? standIn : kind, observation.sides[c]);
        // Bit number equals cell index: shown = 4 marks cell 2 alone.
        if ((observation.shown >> cell) & 1u) position.SetShown(cell, true);
    }
    const Side self = observation.self;
    const Side other = self == Side::MINE ? Side::OPPONENT : Side::MINE;
    // Added in the order ViewNow read them, since a drop names its hand entry by position.
    for (HandEntry entry : observation.ownHand) position.AddToHand(self, entry);
    for (int32_t i = 0; i < observation.otherHandCount; ++i)
        position.AddToHand(other, static_cast<HandEntry>(standIn));
    position.turnCount = observation.turnCount;
    position.ending = observation.ending;
    position.winner = observation.winner;
    return position;
}

// For the side that is not `self`, moves of hidden pieces and drops follow the assumed kind, not
// the real one.
void LegalMoves(const Observation& observation, MoveList& out) {
    LegalMoves(StandInPosition(observation), out);
}

}  // namespace rules
