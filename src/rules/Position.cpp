#include "rules/Position.h"

#include <bit>
#include <cassert>
#include <cstring>
#include <type_traits>

namespace rules {
namespace {

using Mask = std::array<int32_t, 9>;

// Per kind, the masks for the left, middle and right column, flags in offset order -4 .. +4.
constexpr std::array<std::array<Mask, 3>, 6> masks = {{
    {{{0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}}},  // Villager
    {{{0, 1, 1, 0, 0, 1, 0, 1, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 0, 1, 0, 0, 1, 1, 0}}},  // King
    {{{0, 1, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 1, 0}}},  // Night
    {{{0, 0, 1, 0, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 0, 0, 1, 0, 1}, {1, 0, 0, 0, 0, 0, 1, 0, 0}}},  // Hunter
    {{{0, 1, 1, 0, 0, 1, 0, 1, 0}, {1, 1, 1, 1, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 0, 0, 1, 0}}},  // Wolf
    {{{0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0}}},  // Teller
}};

// The cells a piece could reach from each cell on an empty board, in direction order. For OPPONENT the
// offsets are negated and the column mirrored before the mask is chosen: the MINE pattern turned by 180°.
struct Reach {
    uint8_t count = 0;
    std::array<int8_t, 8> cells{};
};
using ReachTable = std::array<std::array<std::array<Reach, cellCount>, 6>, 2>;

constexpr ReachTable MakeReach() {
    ReachTable table{};
    for (int32_t side = 0; side < 2; ++side) {
        for (int32_t kind = 0; kind < 6; ++kind) {
            for (int32_t cell = 0; cell < cellCount; ++cell) {
                int32_t column = cell % 3;
                if (side == 1) column = 2 - column;
                const Mask& mask = masks[static_cast<size_t>(kind)][static_cast<size_t>(column)];
                Reach& reach =
                    table[static_cast<size_t>(side)][static_cast<size_t>(kind)][static_cast<size_t>(cell)];
                for (int32_t k = 0; k < 9; ++k) {
                    const int32_t offset = side == 1 ? -(k - 4) : k - 4;
                    const int32_t target = cell + offset;
                    if (target < 0 || target >= cellCount || mask[static_cast<size_t>(k)] != 1) continue;
                    reach.cells[reach.count++] = static_cast<int8_t>(target);
                }
            }
        }
    }
    return table;
}
constexpr ReachTable reachTable = MakeReach();

// The same as bit sets: bit t for each reachable cell t.
using ReachMasks = std::array<std::array<std::array<uint16_t, cellCount>, 6>, 2>;
constexpr ReachMasks MakeReachMasks() {
    ReachMasks table{};
    for (size_t side = 0; side < 2; ++side) {
        for (size_t kind = 0; kind < 6; ++kind) {
            for (size_t cell = 0; cell < cellCount; ++cell) {
                const Reach& reach = reachTable[side][kind][cell];
                for (uint8_t i = 0; i < reach.count; ++i)
                    table[side][kind][cell] |= static_cast<uint16_t>(1u << reach.cells[i]);
            }
        }
    }
    return table;
}
constexpr ReachMasks reachMasks = MakeReachMasks();

constexpr uint16_t allCells = (1u << cellCount) - 1;

// The reach indexed by a piece's code (its square's byte, plus 32 when it is a revealed Wolf) and its
// cell. A hidden Wolf, which may enter only empty cells, has hiddenWolfFlag set in its entries.
inline constexpr uint32_t shownCode = 32;
inline constexpr uint32_t hiddenWolfFlag = 1u << 15;
using CodeReach = std::array<std::array<uint16_t, 16>, 2 * shownCode>;
constexpr CodeReach MakeCodeReach() {
    CodeReach table{};
    for (int32_t side = 0; side < 2; ++side) {
        for (int32_t kind = 0; kind < 6; ++kind) {
            const Square square = SquareOf(kind, static_cast<Side>(side));
            for (size_t cell = 0; cell < cellCount; ++cell) {
                const uint16_t reach = reachMasks[static_cast<size_t>(side)][static_cast<size_t>(kind)][cell];
                table[square][cell] = static_cast<uint16_t>(reach | (kind == wolf ? hiddenWolfFlag : 0));
                table[square + shownCode][cell] = reach;
            }
        }
    }
    return table;
}
constexpr CodeReach codeReach = MakeCodeReach();

// Where the n-th lowest set bit of a byte is, for every byte.
using NthInByte = std::array<std::array<int8_t, 8>, 256>;
constexpr NthInByte MakeNthInByte() {
    NthInByte table{};
    for (size_t byte = 0; byte < 256; ++byte) {
        int32_t n = 0;
        for (int8_t bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1u) table[byte][static_cast<size_t>(n++)] = bit;
        }
    }
    return table;
}
constexpr NthInByte nthInByte = MakeNthInByte();

// The set bits of each byte. Playouts count cells on every ply, and without a popcount instruction in
// the baseline x86-64 target std::popcount is a library call.
constexpr std::array<uint8_t, 256> MakeBitCounts() {
    std::array<uint8_t, 256> table{};
    for (size_t byte = 1; byte < 256; ++byte)
        table[byte] = static_cast<uint8_t>(table[byte >> 1] + (byte & 1));
    return table;
}
constexpr std::array<uint8_t, 256> bitCounts = MakeBitCounts();

// The set bits of a cell set.
constexpr int32_t CountCells(uint32_t cells) {
    return bitCounts[cells & 0xffu] + bitCounts[(cells >> 8) & 0xffu];
}
static_assert(CountCells(allCells) == 15 && CountCells(0) == 0 && CountCells(0x5001) == 3);

// The cells the piece on `cell` may enter: within reach and, given the cells not of its own side
// (`notOwn`) and the empty ones, not its own side's, and for a hidden Wolf only empty ones.
uint32_t TargetsOf(const Position& position, uint32_t cell, uint32_t notOwn, uint32_t empty) {
    const uint32_t code =
        position.squares[cell] | ((static_cast<uint32_t>(position.shown) << 5 >> cell) & shownCode);
    const uint32_t reach = codeReach[code][cell];
    return reach & ((reach & hiddenWolfFlag) != 0 ? empty : notOwn);
}
uint32_t NotOwn(const Position& position, size_t slot) {
    return allCells & ~static_cast<uint32_t>(position.occupied[slot]);
}
uint32_t EmptyCells(const Position& position) {
    return allCells & ~static_cast<uint32_t>(position.occupied[0] | position.occupied[1]);
}

bool IsCell(int32_t value) {
    return value >= 0 && value < cellCount;
}
bool IsKind(int32_t value) {
    return value >= villager && value <= teller;
}

// Records the position after a move and tells whether it is the fourth occurrence (then it is not
// recorded). `staged` holds the position's squares, staged in `history` by the move.
bool RecordAndCheck(const Position& position, History& history, const Squares& staged) {
    if (1 + history.Count(position.key, staged) >= repetitionLimit) return true;
    history.Commit(position.key);
    return false;
}

// The side of a square known to hold a piece.
Side PieceSide(Square square) {
    return static_cast<Side>((square >> 3) - 1);
}

// Apply's own cell changes, the same as SetSquare's for cells whose contents it knows, in the position
// and in the staged record. Vacate empties a cell that holds `current`; Fill puts `square` on an empty
// cell, revealed or not. (The side of a square is its bit 4.)
void Vacate(Position& position, Squares& staged, int32_t cell, Square current) {
    const auto keep = static_cast<uint16_t>(~(1u << cell));
    position.key ^= KeyPart(cell, current);
    position.occupied[current >> 4] &= keep;
    position.squares[static_cast<size_t>(cell)] = emptySquare;
    staged[static_cast<size_t>(cell)] = emptySquare;
    position.shown &= keep;
}
void Fill(Position& position, Squares& staged, int32_t cell, Square square, bool shown) {
    const auto bit = static_cast<uint16_t>(1u << cell);
    position.key ^= KeyPart(cell, square);
    position.occupied[square >> 4] |= bit;
    position.squares[static_cast<size_t>(cell)] = square;
    staged[static_cast<size_t>(cell)] = square;
    // Cleared first like SetSquare does: a position put together from a view may carry a shown bit on
    // an empty cell.
    position.shown = static_cast<uint16_t>((position.shown & ~bit) | (shown ? bit : 0));
}
static_assert(SquareOf(teller, Side::MINE) >> 4 == 0 && SquareOf(villager, Side::OPPONENT) >> 4 == 1);

void Finish(Position& position, const Outcome& outcome) {
    position.turnCount += 1;
    if (outcome.kingTakenBy != Side::NONE) {
        position.ending = Ending::KingTaken;
        position.winner = outcome.kingTakenBy;
    } else if (outcome.repetition) {
        position.ending = Ending::Repetition;
    }
}

std::string Text(int32_t value) {
    return std::to_string(value);
}

}  // namespace

const std::array<int32_t, 9>& StepMask(int32_t kind, int32_t column) {
    return masks.at(static_cast<size_t>(kind)).at(static_cast<size_t>(column));
}

uint64_t KeyOf(const Squares& squares) {
    uint64_t key = 0;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        if (squares[static_cast<size_t>(cell)] != emptySquare)
            key ^= KeyPart(cell, squares[static_cast<size_t>(cell)]);
    }
    return key;
}

void Position::SetShown(int32_t cell, bool value) {
    if (value) {
        shown |= static_cast<uint16_t>(1u << cell);
    } else {
        shown &= static_cast<uint16_t>(~(1u << cell));
    }
}

void Position::AddToHand(Side side, HandEntry entry) {
    const size_t slot = HandSlot(side);
    assert(handCount[slot] < handCapacity);
    if (handCount[slot] >= handCapacity) return;
    hands[slot][handCount[slot]++] = entry;
}

void Position::RemoveFromHand(Side side, int32_t position) {
    auto& hand = hands[HandSlot(side)];
    uint8_t& count = handCount[HandSlot(side)];
    for (int32_t i = position; i + 1 < count; ++i)
        hand[static_cast<size_t>(i)] = hand[static_cast<size_t>(i) + 1];
    hand[--count] = 0;
}

int32_t History::CountRecorded(uint64_t key, const Squares& squares) const {
    // A branch-free pass over the keys, the squares only for a match.
    int32_t matches = 0;
    for (size_t i = 0; i < size_; ++i) matches += keys_[i] == key;
    if (matches == 0) return 0;
    int32_t count = 0;
    for (size_t i = 0; i < size_; ++i) {
        if (keys_[i] == key && squares_[i] == squares) ++count;
    }
    return count;
}

StepKind ClassifyStep(int32_t attackerKind, Square target, bool targetShown) {
    if (target == emptySquare) return StepKind::Plain;
    if (KindOf(target) == wolf && !targetShown) {
        return attackerKind == teller ? StepKind::TellerUnmask : StepKind::WolfDefence;
    }
    return StepKind::Capture;
}

void AppendSteps(const Position& position, Side side, MoveList& out) {
    if (side == Side::NONE) return;
    const size_t slot = Position::HandSlot(side);
    Move* next = out.Data() + out.size();
    // Source cells ascending; each piece's targets in direction order, which for MINE is ascending cell
    // order and for OPPONENT (offsets negated) descending.
    const uint32_t notOwn = NotOwn(position, slot), empty = EmptyCells(position);
    for (uint32_t pieces = position.occupied[slot]; pieces != 0; pieces &= pieces - 1) {
        const auto cell = static_cast<int32_t>(std::countr_zero(pieces));
        uint32_t targets = TargetsOf(position, static_cast<uint32_t>(cell), notOwn, empty);
        if (slot == 0) {
            for (; targets != 0; targets &= targets - 1)
                *next++ = Move::Step(cell, std::countr_zero(targets));
        } else {
            for (; targets != 0;) {
                const int32_t target = 31 - std::countl_zero(targets);
                *next++ = Move::Step(cell, target);
                targets &= ~(1u << target);
            }
        }
    }
    out.SetSize(static_cast<size_t>(next - out.Data()));
}

void AppendDrops(const Position& position, Side side, MoveList& out) {
    if (side == Side::NONE) return;
    const int32_t handSize = position.HandSize(side);
    const uint32_t empty = EmptyCells(position);
    Move* next = out.Data() + out.size();
    for (int32_t hand = 0; hand < handSize; ++hand) {
        for (uint32_t cells = empty; cells != 0; cells &= cells - 1)
            *next++ = Move::Drop(std::countr_zero(cells), hand);
    }
    out.SetSize(static_cast<size_t>(next - out.Data()));
}

void LegalMoves(const Position& position, MoveList& out) {
    out.clear();
    if (position.Ended()) return;
    const Side side = position.SideToMove();
    AppendSteps(position, side, out);
    AppendDrops(position, side, out);
}

namespace {
// The cell of the n-th lowest set bit of a cell set.
int32_t NthBit(uint32_t bits, int32_t n) {
    // Which byte holds it is random in playouts: it is computed, not branched on (a conditional choice
    // between two looked-up bytes compiles to a branch).
    const int32_t inLow = CountCells(bits & 0xffu);
    const auto high = static_cast<int32_t>(n >= inLow);
    const uint32_t byte = (bits >> (8 * high)) & 0xffu;
    const int32_t within = n - (inLow & -high);
    return 8 * high + nthInByte[byte][static_cast<size_t>(within) & 7];
}

// The targets of the piece on `cell` as seen from it: bit j for the cell at offset j - 4. Every step
// lands within four cells of its start, so nine bits hold them all (bit 4, the piece's own cell, is
// never set).
constexpr uint32_t Window(uint32_t targets, uint32_t cell) {
    return ((targets << 4) >> cell) & 0x1ffu;
}
// The reach of codeReach as windows; a hidden Wolf's entries carry windowHiddenWolf, far above every
// bit that a mask shifted by a cell can have.
inline constexpr uint32_t windowHiddenWolf = 1u << 31;
using CodeWindows = std::array<std::array<uint32_t, 16>, 2 * shownCode>;
constexpr CodeWindows MakeCodeWindows() {
    CodeWindows table{};
    for (size_t code = 0; code < table.size(); ++code) {
        for (uint32_t cell = 0; cell < cellCount; ++cell) {
            const uint32_t reach = codeReach[code][cell];
            table[code][cell] =
                Window(reach & allCells, cell) | ((reach & hiddenWolfFlag) != 0 ? windowHiddenWolf : 0);
        }
    }
    return table;
}
constexpr CodeWindows codeWindows = MakeCodeWindows();

// For every window: how many targets it holds, and per side the offsets of its targets in that side's
// direction order (ascending for MINE, descending for OPPONENT), a byte each, with 0 (the piece's own
// cell) in the bytes after the last. Adding the cell to every byte at once gives the target cells: the
// offsets lie within -4..4 and each sum is a cell, so in the wrapped sum of the whole words no byte
// spills into the next.
struct WindowTables {
    std::array<uint8_t, 512> counts{};
    std::array<std::array<uint64_t, 512>, 2> offsets{};
};
constexpr WindowTables MakeWindowTables() {
    WindowTables tables{};
    for (size_t window = 0; window < 512; ++window) {
        std::array<uint64_t, 8> ascending{4, 4, 4, 4, 4, 4, 4, 4};
        size_t k = 0;
        for (uint64_t bit = 0; bit < 9; ++bit) {
            if (((window >> bit) & 1u) == 0) continue;
            if (k < 8) ascending[k] = bit;
            ++k;
        }
        tables.counts[window] = static_cast<uint8_t>(k);
        const size_t count = k < 8 ? k : 8;
        for (size_t i = 0; i < 8; ++i) {
            tables.offsets[0][window] += (ascending[i] - 4) << (8 * i);
            tables.offsets[1][window] += ((i < count ? ascending[count - 1 - i] : 4) - 4) << (8 * i);
        }
    }
    return tables;
}
constexpr WindowTables windowTables = MakeWindowTables();
inline constexpr uint64_t everyByte = 0x0101010101010101ULL;

// n / d for n < 4096 and 1 <= d <= 15 by a multiplication.
constexpr std::array<uint32_t, 16> MakeReciprocals() {
    std::array<uint32_t, 16> table{};
    for (uint32_t d = 1; d < 16; ++d) table[d] = (65536u + d - 1) / d;
    return table;
}
constexpr std::array<uint32_t, 16> reciprocals = MakeReciprocals();
}  // namespace

MoveSet::MoveSet(const Position& position) {
    if (position.Ended()) return;
    const size_t slot = Position::HandSlot(position.SideToMove());
    const std::array<uint64_t, 512>& offsets = windowTables.offsets[slot];
    // Locals, not members, in the loop: the byte stores below could otherwise alias them.
    size_t total = 0;
    const uint32_t notOwn = NotOwn(position, slot), empty = EmptyCells(position);
    // The masks and the revealed bits moved as the windows are, so that one shift by the cell puts a
    // piece's neighbourhood at bit 4.
    const uint32_t notOwnAround = notOwn << 4, emptyAround = empty << 4;
    const uint32_t shownCodes = static_cast<uint32_t>(position.shown) << 5;
    const uint32_t pieces = position.occupied[slot];
    // A revealed Wolf of the side to move is rare: without one, a piece's code is its square.
    auto addSteps = [&](auto anyShown) {
        for (uint32_t own = pieces; own != 0; own &= own - 1) {
            const auto cell = static_cast<uint32_t>(std::countr_zero(own));
            uint32_t code = position.squares[cell];
            if constexpr (decltype(anyShown)::value) code |= (shownCodes >> cell) & shownCode;
            const uint32_t reach = codeWindows[code][cell];
            // The shifted mask clears the flag.
            const uint32_t window =
                reach & (((reach & windowHiddenWolf) != 0 ? emptyAround : notOwnAround) >> cell);
            const uint64_t from = everyByte * cell;
            const uint64_t to = offsets[window] + from;
            std::memcpy(froms_.data() + total, &from, sizeof from);
            std::memcpy(tos_.data() + total, &to, sizeof to);
            total += windowTables.counts[window];
        }
    };
    if ((position.shown & pieces) != 0) {
        addSteps(std::true_type{});
    } else {
        addSteps(std::false_type{});
    }
    steps_ = static_cast<int32_t>(total);
    empty_ = static_cast<uint16_t>(empty);
    empties_ = static_cast<uint8_t>(CountCells(empty_));
    total_ = steps_ + position.handCount[slot] * empties_;
}

Move MoveSet::Nth(int32_t n) const {
    if (n < steps_) return Move::Step(froms_[static_cast<size_t>(n)], tos_[static_cast<size_t>(n)]);
    n -= steps_;
    const auto hand = static_cast<int32_t>((static_cast<uint32_t>(n) * reciprocals[empties_]) >> 16);
    return Move::Drop(NthBit(empty_, n - hand * empties_), hand);
}

uint16_t Targets(const Position& position, int32_t cell) {
    if (!IsCell(cell) || position.IsEmpty(cell)) return 0;
    return static_cast<uint16_t>(TargetsOf(position, static_cast<uint32_t>(cell),
                                           NotOwn(position, Position::HandSlot(position.SideAt(cell))),
                                           EmptyCells(position)));
}

bool IsLegal(const Position& position, Move move) {
    if (position.Ended() || !IsCell(move.to)) return false;
    const Side side = position.SideToMove();
    if (move.IsDrop()) {
        return move.from == -1 && move.hand >= 0 && move.hand < position.HandSize(side) &&
               position.IsEmpty(move.to);
    }
    if (!IsCell(move.from) || move.hand != -1 || position.SideAt(move.from) != side) return false;
    return (Targets(position, move.from) >> move.to) & 1u;
}

Outcome Apply(Position& position, History& history, Move move) {
    // The caller vouches for the move; at least it must lie within the board and the hand.
    assert(IsCell(move.to) &&
           (move.IsDrop() ? move.hand >= 0 && move.hand < position.HandSize(position.SideToMove())
                          : IsCell(move.from) && !position.IsEmpty(move.from)));
    Outcome outcome;
    const int32_t to = move.to;
    // Every cell change below goes to the position and to the staged record alike.
    Squares& staged = history.Stage(position.squares);
    if (move.IsDrop()) {
        const auto slot = static_cast<size_t>(position.turnCount & 1);  // the side to move's
        const auto side = static_cast<Side>(slot);
        outcome.drop = true;
        const int32_t kind = position.hands[slot][static_cast<size_t>(move.hand)] & 7;
        position.RemoveFromHand(side, move.hand);
        // A dropped piece is a new piece of the dropping side: a Wolf comes back hidden.
        Fill(position, staged, to, SquareOf(kind, side), false);
    } else {
        const int32_t from = move.from;
        const Square attacker = position.squares[static_cast<size_t>(from)];
        const Square target = position.squares[static_cast<size_t>(to)];
        // Both cells' pieces read without the empty-cell case: the attacker is there, and the target
        // is only read once it is known to be there. A legal target is the other side's.
        const Side side = PieceSide(attacker);
        const bool attackerShown = position.ShownAt(from);
        const bool targetShown = position.ShownAt(to);
        outcome.step = ClassifyStep(attacker & 7, target, targetShown);
        switch (outcome.step) {
            case StepKind::Plain:
                break;
            case StepKind::Capture:
            case StepKind::TellerUnmask:
                // The target goes to the hand of the side it does not belong to (the attacker's).
                outcome.taken = static_cast<int8_t>(target & 7);
                outcome.takenShown = targetShown;
                outcome.hand = side;
                if ((target & 7) == king) outcome.kingTakenBy = side;
                break;
            case StepKind::WolfDefence:
                // The attacker goes to the hand of the Wolf's side, and a King lost this way loses the game.
                outcome.taken = static_cast<int8_t>(attacker & 7);
                outcome.takenShown = attackerShown;
                outcome.hand = PieceSide(target);
                if ((attacker & 7) == king) outcome.kingTakenBy = outcome.hand;
                break;
        }
        if (outcome.hand != Side::NONE) {
            position.AddToHand(outcome.hand,
                               static_cast<HandEntry>(outcome.taken | (outcome.takenShown ? shownBit : 0)));
        }
        if (outcome.step == StepKind::WolfDefence) {
            position.SetShown(to, true);
        } else {
            if (target != emptySquare) Vacate(position, staged, to, target);
            Fill(position, staged, to, attacker, attackerShown);
        }
        Vacate(position, staged, from, attacker);
    }
    // The starting layout is put at turn 0 and never recorded; every later move and drop is.
    if (!outcome.drop || position.turnCount > 0)
        outcome.repetition = RecordAndCheck(position, history, staged);
    Finish(position, outcome);
    return outcome;
}

bool HasNoMove(const Position& position) {
    MoveList moves;
    LegalMoves(position, moves);
    return moves.empty() && !position.Ended();
}

void Pass(Position& position) {
    position.turnCount += 1;
}

void Place(Position& position, int32_t cell, int32_t kind, Side side) {
    position.SetSquare(cell, SquareOf(kind, side));
}

Log LogOf(const Position& position, Move move, float remainingTime) {
    const Side side = position.SideToMove();
    if (move.IsDrop()) {
        return Log::Put(position.HandKind(side, move.hand), move.to, move.hand, side, remainingTime);
    }
    return Log::Move(position.KindAt(move.from), position.KindAt(move.to), move.from, move.to,
                     position.ShownAt(move.to) ? 1 : 0, side, remainingTime);
}

Result<Move> MoveOf(const Position& position, const Log& entry) {
    using R = Result<Move>;
    const Side side = entry.currentType;
    const std::vector<int32_t>& at = entry.index;
    if (side != Side::MINE && side != Side::OPPONENT) return R::Failure("it belongs to no side");
    if (position.Ended()) return R::Failure("the game has already ended");
    if (side != position.SideToMove()) return R::Failure("it is not the turn of its side");
    switch (entry.type) {
        case Log::LogType::New:
            return R::Failure("a layout piece comes only before the first move");
        case Log::LogType::Put: {
            if (at.size() != 2)
                return R::Failure("it has " + Text(static_cast<int32_t>(at.size())) + " indexes, not 2");
            if (!IsKind(entry.pieceID))
                return R::Failure("piece kind " + Text(entry.pieceID) + " is not 0-5");
            if (!IsCell(at[0])) return R::Failure("cell " + Text(at[0]) + " is not on the board");
            if (!position.IsEmpty(at[0])) return R::Failure("cell " + Text(at[0]) + " is not empty");
            if (at[1] < 0 || at[1] >= position.HandSize(side)) {
                return R::Failure("hand position " + Text(at[1]) + " is outside a hand of " +
                                  Text(position.HandSize(side)));
            }
            if (position.HandKind(side, at[1]) != entry.pieceID) {
                return R::Failure("the hand holds another kind at position " + Text(at[1]));
            }
            return R::Success(Move::Drop(at[0], at[1]));
        }
        case Log::LogType::Move: {
            if (at.size() != 4)
                return R::Failure("it has " + Text(static_cast<int32_t>(at.size())) + " indexes, not 4");
            const int32_t from = at[0], to = at[1], toPieceID = at[2], toPieceVisible = at[3];
            if (!IsCell(from) || !IsCell(to) || from == to) {
                return R::Failure("a step from " + Text(from) + " to " + Text(to) + " is not on the board");
            }
            if (position.SideAt(from) != side || position.KindAt(from) != entry.pieceID) {
                return R::Failure("cell " + Text(from) + " does not hold the moving piece");
            }
            if (position.SideAt(to) == side)
                return R::Failure("cell " + Text(to) + " holds a piece of the mover");
            if (position.KindAt(to) != toPieceID) {
                return R::Failure("cell " + Text(to) + " does not hold the piece it names");
            }
            if (toPieceVisible != (position.ShownAt(to) ? 1 : 0)) {
                return R::Failure("the revealed state of the piece on cell " + Text(to) + " differs");
            }
            return R::Success(Move::Step(from, to));
        }
    }
    return R::Failure("its type " + Text(static_cast<int32_t>(entry.type)) + " is unknown");
}

Result<Outcome> Apply(Position& position, History& history, const Log& entry) {
    if (entry.type == Log::LogType::New) {
        const std::vector<int32_t>& at = entry.index;
        std::string misfit;
        if (entry.currentType != Side::MINE && entry.currentType != Side::OPPONENT) {
            misfit = "it belongs to no side";
        } else if (position.turnCount != 0) {
            misfit = "a layout piece comes only before the first move";
        } else if (at.size() != 1) {
            misfit = "it has " + Text(static_cast<int32_t>(at.size())) + " indexes, not 1";
        } else if (!IsKind(entry.pieceID)) {
            misfit = "piece kind " + Text(entry.pieceID) + " is not 0-5";
        } else if (!IsCell(at[0])) {
            misfit = "cell " + Text(at[0]) + " is not on the board";
        } else if (!position.IsEmpty(at[0])) {
            misfit = "cell " + Text(at[0]) + " is not empty";
        }
        if (!misfit.empty()) return Result<Outcome>::Failure(misfit);
        Place(position, at[0], entry.pieceID, entry.currentType);
        return Result<Outcome>::Success(Outcome{});
    }
    Position after = position;
    if (entry.currentType != after.SideToMove() && HasNoMove(after)) Pass(after);
    Result<Move> move = MoveOf(after, entry);
    if (!move) return Result<Outcome>::Failure(move.Error());
    const Outcome outcome = Apply(after, history, move.Value());
    position = after;
    return Result<Outcome>::Success(outcome);
}

Cells CellsOf(const Position& position) {
    Cells cells;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        cells[static_cast<size_t>(cell)].id = position.KindAt(cell);
        cells[static_cast<size_t>(cell)].currentType = position.SideAt(cell);
    }
    return cells;
}

Squares SquaresOf(const Cells& cells) {
    Squares squares{};
    for (size_t cell = 0; cell < squares.size(); ++cell) {
        const Cell& c = cells[cell];
        squares[cell] = c.IsEmpty() || !IsKind(c.id) ? emptySquare : SquareOf(c.id, c.currentType);
    }
    return squares;
}

}  // namespace rules
