#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/Result.h"
#include "rules/Cell.h"
#include "rules/Log.h"

// The rules as a value: a position that copies with memcpy, the moves open to the side to move and what
// a move does. GameBoard, the replay, the self-play and the check of a received move all stand on this;
// nothing here allocates except History as it grows.
namespace rules {

using Side = Cell::PIECE_TYPE;

inline constexpr int32_t cellCount = 15;
// A hand never holds more than the eleven other pieces; one spare keeps a careless caller in bounds.
inline constexpr int32_t handCapacity = 12;
// The number of equal positions that ends the game.
inline constexpr int32_t repetitionLimit = 4;

inline constexpr int32_t villager = 0, king = 1, night = 2, hunter = 3, wolf = 4, teller = 5;

// The direction mask of `kind` (0-5) for a piece standing in `column` as side MINE sees the board: flag k
// allows the offset -4 + k (forward-left, forward, forward-right, left, self, right, back-left, back,
// back-right).
const std::array<int32_t, 9>& StepMask(int32_t kind, int32_t column);

// One cell's kind and side in a byte, exactly what the repetition rule compares: 0 for an empty cell, else
// (side + 1) << 3 | kind.
using Square = uint8_t;
inline constexpr Square emptySquare = 0;
constexpr Square SquareOf(int32_t kind, Side side) {
    return static_cast<Square>(((static_cast<int32_t>(side) + 1) << 3) | kind);
}
constexpr int32_t KindOf(Square square) {
    return square == emptySquare ? -1 : square & 7;
}
constexpr Side SideOf(Square square) {
    return square == emptySquare ? Side::NONE : static_cast<Side>((square >> 3) - 1);
}
using Squares = std::array<Square, cellCount>;

// The repetition rule's key of a set of squares (the incremental key of Position equals it): one random
// word per (cell, square), XORed over the occupied cells.
uint64_t KeyOf(const Squares& squares);

namespace detail {
inline constexpr size_t squareCodes = 24;
using KeyTable = std::array<std::array<uint64_t, squareCodes>, cellCount>;
constexpr KeyTable MakeKeys() {
    KeyTable table{};
    uint64_t state = 0x4d6f6f6e666f6c64ULL;
    for (auto& cell : table) {
        for (size_t code = 1; code < squareCodes; ++code) {
            // splitmix64
            state += 0x9e3779b97f4a7c15ULL;
            uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            cell[code] = z ^ (z >> 31);
        }
    }
    return table;
}
inline constexpr KeyTable keyTable = MakeKeys();
}  // namespace detail

inline uint64_t KeyPart(int32_t cell, Square square) {
    return detail::keyTable[static_cast<size_t>(cell)][square];
}

enum class Ending : uint8_t {
    None,
    KingTaken,   // `winner` took the other side's King (or the other King attacked `winner`'s hidden Wolf)
    Repetition,  // a position occurred for the fourth time: both players lose
};

// A hand entry: the kind, and bit 3 when it is a Wolf that was revealed when it was captured.
using HandEntry = uint8_t;
inline constexpr HandEntry shownBit = 8;

// Everything the rules know of a game: the cells (kind, side, revealed), both hands in capture order, the
// turn and the end. `key` (the repetition key) and `occupied` follow `squares`: change cells only through
// SetSquare.
struct Position {
    Squares squares{};
    uint16_t shown = 0;                  // bit c: the piece on cell c is a revealed Wolf
    std::array<uint16_t, 2> occupied{};  // bit c: a piece of MINE (0) / OPPONENT (1) stands on cell c
    std::array<uint8_t, 2> handCount{};
    std::array<std::array<HandEntry, handCapacity>, 2> hands{};
    int32_t turnCount = 0;  // moves and drops so far; MINE moves when it is even
    Ending ending = Ending::None;
    Side winner = Side::NONE;  // with Ending::KingTaken
    uint64_t key = 0;

    Side SideToMove() const { return turnCount % 2 == 0 ? Side::MINE : Side::OPPONENT; }
    bool Ended() const { return ending != Ending::None; }
    int32_t KindAt(int32_t cell) const { return KindOf(squares[static_cast<size_t>(cell)]); }
    Side SideAt(int32_t cell) const { return SideOf(squares[static_cast<size_t>(cell)]); }
    bool ShownAt(int32_t cell) const { return (shown >> cell) & 1u; }
    bool IsEmpty(int32_t cell) const { return squares[static_cast<size_t>(cell)] == emptySquare; }

    static size_t HandSlot(Side side) { return static_cast<size_t>(side == Side::OPPONENT); }
    int32_t HandSize(Side side) const { return handCount[HandSlot(side)]; }
    int32_t HandKind(Side side, int32_t position) const { return HandAt(side, position) & 7; }
    bool HandShown(Side side, int32_t position) const { return (HandAt(side, position) & shownBit) != 0; }
    HandEntry HandAt(Side side, int32_t position) const {
        return hands[HandSlot(side)][static_cast<size_t>(position)];
    }

    // The cell becomes `square` (hidden); the key and the occupancy follow.
    void SetSquare(int32_t cell, Square square) {
        Square& current = squares[static_cast<size_t>(cell)];
        const auto bit = static_cast<uint16_t>(1u << cell);
        if (current != emptySquare) {
            key ^= KeyPart(cell, current);
            occupied[HandSlot(SideOf(current))] &= static_cast<uint16_t>(~bit);
        }
        current = square;
        if (square != emptySquare) {
            key ^= KeyPart(cell, square);
            occupied[HandSlot(SideOf(square))] |= bit;
        }
        shown &= static_cast<uint16_t>(~bit);
    }
    void SetShown(int32_t cell, bool value);
    void AddToHand(Side side, HandEntry entry);
    void RemoveFromHand(Side side, int32_t position);

    bool operator==(const Position&) const = default;
};
static_assert(std::is_trivially_copyable_v<Position>);

// A step of the piece on `from` to `to`, or a drop of the hand entry at `hand` (0 = oldest) of the side
// to move onto the empty cell `to`. Both read like their log entries: Step(from, to), Drop(cell, hand).
struct Move {
    int8_t from = -1;  // -1 for a drop
    int8_t to = -1;
    int8_t hand = -1;  // -1 for a step
    // Four bytes in all: a three-byte value is put together on the stack and read back whole, which
    // stalls the hot paths that return one.
    int8_t padding = 0;

    static constexpr Move Step(int32_t from, int32_t to) {
        return {static_cast<int8_t>(from), static_cast<int8_t>(to), -1, 0};
    }
    static constexpr Move Drop(int32_t cell, int32_t hand) {
        return {-1, static_cast<int8_t>(cell), static_cast<int8_t>(hand), 0};
    }
    bool IsDrop() const { return from < 0; }
    bool operator==(const Move&) const = default;
};

// Enough room for every move of a side: with p pieces on the board and h in the hand (p + h <= 11 while the
// other King stands), at most 8p steps and h * (14 - p) drops.
inline constexpr size_t maxMoves = 160;

// A caller's buffer of moves: fixed capacity, no allocation.
class MoveList {
  public:
    void clear() { size_ = 0; }
    void push_back(Move move) { moves_[size_++] = move; }
    // For the generators: write past the end, then say how many are now held.
    Move* Data() { return moves_.data(); }
    void SetSize(size_t size) { size_ = size; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Move& operator[](size_t i) const { return moves_[i]; }
    const Move* begin() const { return moves_.data(); }
    const Move* end() const { return moves_.data() + size_; }

  private:
    std::array<Move, maxMoves> moves_;
    size_t size_ = 0;
};

// What a step does, decided before anything changes.
enum class StepKind : uint8_t {
    Plain,         // onto an empty cell
    Capture,       // the target goes to the hand of the attacker's side, the attacker takes its cell
    WolfDefence,   // the hidden Wolf takes its attacker and is revealed; it keeps its cell
    TellerUnmask,  // a Teller takes a hidden Wolf like any other piece
};
StepKind ClassifyStep(int32_t attackerKind, Square target, bool targetShown);

// What a move did.
struct Outcome {
    StepKind step = StepKind::Plain;  // Plain for a drop
    bool drop = false;
    int8_t taken = -1;        // the kind that went into a hand (the target, or a Wolf's attacker)
    bool takenShown = false;  // it went there as a revealed Wolf
    Side hand = Side::NONE;   // whose hand it went into
    Side kingTakenBy = Side::NONE;
    bool repetition = false;  // the position after it occurred for the fourth time
};

// The positions reached after each move and drop, for the repetition rule: a key and the squares, so that
// two positions with the same key are still compared in full. A search keeps one history and undoes by
// Truncate(size taken before the move).
class History {
  public:
    History() { Grow(256); }

    // How many recorded positions have these squares. Mostly none: the filter says so at once.
    int32_t Count(uint64_t key, const Squares& squares) const {
        if (((seen_[(key >> 6) % seen_.size()] >> (key & 63)) & 1u) == 0) return 0;
        return CountRecorded(key, squares);
    }
    int32_t Count(const Position& position) const { return Count(position.key, position.squares); }
    void Add(uint64_t key, const Squares& squares) {
        Stage(squares);
        Commit(key);
    }
    size_t Size() const { return size_; }
    void Truncate(size_t size) {
        if (size < size_) size_ = size;
    }
    void Clear() {
        size_ = 0;
        // Two words at a time: a plain fill compiles to a string store, whose start-up alone costs
        // several times these stores, and every playout clears its history first.
        for (size_t i = 0; i < seen_.size(); i += 2) {
            seen_[i] = 0;
            seen_[i + 1] = 0;
        }
    }

    // A move writes the squares it makes into the next record as it changes them: the record starts as
    // a copy of `before` and takes the same byte writes as the position. Copying the position's squares
    // after the move instead would read back, whole, bytes just written one at a time, which stalls.
    // The record is kept only by Commit; until then Count does not see it. Valid until the next Stage.
    Squares& Stage(const Squares& before) {
        if (size_ == keys_.size()) Grow(2 * size_);
        Squares& record = squares_[size_];
        record = before;
        return record;
    }
    void Commit(uint64_t key) {
        keys_[size_++] = key;
        seen_[(key >> 6) % seen_.size()] |= uint64_t{1} << (key & 63);
    }

  private:
    int32_t CountRecorded(uint64_t key, const Squares& squares) const;
    void Grow(size_t capacity) {
        keys_.resize(capacity);
        squares_.resize(capacity);
    }

    // A filter over the keys: bit (key mod 1024) set for every key added since the last Clear (Truncate
    // leaves it, which only makes it pass more). A clear bit means no recorded key is equal.
    std::array<uint64_t, 16> seen_{};
    // Apart, so that the scan over the keys reads only keys. Both hold the capacity; the first size_
    // entries are recorded, the one after them may be staged.
    std::vector<uint64_t> keys_;
    std::vector<Squares> squares_;
    size_t size_ = 0;
};

// The legal moves of the side to move (none once the game has ended), into `out` (cleared first): its
// steps by ascending source cell, each piece's in direction order, then its drops by hand position and
// cell. The same order as GameBoard's lists.
void LegalMoves(const Position& position, MoveList& out);
// The legal moves of the side to move, for playouts: each piece's steps written eight at a time from
// bit sets, the drops counted and indexed without a list. Nth(n) is LegalMoves' n-th move
// (0 <= n < Count()).
class MoveSet {
  public:
    explicit MoveSet(const Position& position);
    int32_t Count() const { return total_; }
    Move Nth(int32_t n) const;

  private:
    // Step n goes from froms_[n] to tos_[n] (n < steps_). Each piece writes eight bytes of each from its
    // first step (its own steps, then bytes the next piece writes over), so that finding a step is one
    // load, not a search.
    std::array<int8_t, cellCount * 8 + 8> froms_;
    std::array<int8_t, cellCount * 8 + 8> tos_;
    int32_t steps_ = 0;
    int32_t total_ = 0;
    uint16_t empty_ = 0;
    uint8_t empties_ = 0;
};
// The same for any side, ended or not (what GameBoard offers).
void AppendSteps(const Position& position, Side side, MoveList& out);
void AppendDrops(const Position& position, Side side, MoveList& out);
// The legal targets of the piece on `cell` for the side standing there, bit t for cell t.
uint16_t Targets(const Position& position, int32_t cell);

// Whether `move` is legal for the side to move: the check on a move received from the other phone.
bool IsLegal(const Position& position, Move move);

// Applies a move the caller knows to be legal (from LegalMoves, or checked by IsLegal), records the
// position in `history` for the repetition rule, advances the turn and sets the end.
Outcome Apply(Position& position, History& history, Move move);

// A side with no legal move passes: the turn goes to the other side, nothing else changes. (A match lets
// its clock run out; the self-play and the stored games it makes go on.)
bool HasNoMove(const Position& position);
void Pass(Position& position);

// A piece of a starting layout (turn 0): nothing is recorded and the turn does not change.
void Place(Position& position, int32_t cell, int32_t kind, Side side);

// The log entry of `move` made in `position` by the side to move, whose clock shows `remainingTime`.
Log LogOf(const Position& position, Move move, float remainingTime);

// The move a Put or Move entry describes, or why it does not fit `position`: the entry's side must be the
// side to move, and what it says stands on the cells and in the hand must be there.
Result<Move> MoveOf(const Position& position, const Log& entry);

// Applies one log entry (a layout piece, a drop or a step) after checking it fits; refused, with the
// reason, when it does not (the position is then unchanged). An entry of the side not to move follows a
// pass when the side to move had no move.
Result<Outcome> Apply(Position& position, History& history, const Log& entry);

// The cells as GameBoard holds them.
Cells CellsOf(const Position& position);
Squares SquaresOf(const Cells& cells);

}  // namespace rules
