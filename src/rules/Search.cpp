#include "rules/Search.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace rules {
namespace {

constexpr int32_t infinity = std::numeric_limits<int32_t>::max() / 2;
// The clock is read once per this many positions.
constexpr int64_t clockInterval = 256;

// Material: on the board (a Wolf by whether it is revealed), and in a hand (a Wolf comes back hidden).
constexpr std::array<int32_t, 6> boardWorth = {100, 0, 270, 250, 400, 180};
constexpr int32_t shownWolfWorth = 300;
constexpr std::array<int32_t, 6> handWorth = {120, 0, 290, 270, 420, 200};
constexpr int32_t attackerPenalty = 120;
// A hidden piece next to a King: in the world the search stands in it may be harmless, but the King's
// owner cannot tell a Wolf from a King or a Hunter there.
constexpr int32_t hiddenNeighbourPenalty = 150;
constexpr int32_t kingTakenNext = winScore - 1000;

Side Other(Side side) {
    return side == Side::MINE ? Side::OPPONENT : Side::MINE;
}

// The cell of `side`'s King, -1 when it has none on the board.
int32_t KingCell(const Position& position, Side side) {
    for (uint32_t cells = position.occupied[Position::HandSlot(side)]; cells != 0; cells &= cells - 1) {
        const auto cell = static_cast<int32_t>(std::countr_zero(cells));
        if (position.KindAt(cell) == king) return cell;
    }
    return -1;
}

// How many pieces of `side` could step onto `cell` (a hidden Wolf cannot attack).
int32_t Attackers(const Position& position, Side side, int32_t cell) {
    int32_t count = 0;
    for (uint32_t cells = position.occupied[Position::HandSlot(side)]; cells != 0; cells &= cells - 1) {
        const auto from = static_cast<int32_t>(std::countr_zero(cells));
        count += (Targets(position, from) >> cell) & 1u;
    }
    return count;
}

// The pieces of `side` a King on `cell` could step onto that are not revealed.
int32_t HiddenNeighbours(const Position& position, Side side, int32_t cell) {
    const uint32_t near = Targets(position, cell) & position.occupied[Position::HandSlot(side)] &
                          ~static_cast<uint32_t>(position.shown);
    return std::popcount(near);
}

int32_t Material(const Position& position, Side side) {
    int32_t sum = 0;
    for (uint32_t cells = position.occupied[Position::HandSlot(side)]; cells != 0; cells &= cells - 1) {
        const auto cell = static_cast<int32_t>(std::countr_zero(cells));
        const int32_t kind = position.KindAt(cell);
        // Never true (`occupied` holds only cells with a piece), but without it the optimiser sees the -1
        // of an empty cell index the table.
        if (kind < 0) continue;
        sum +=
            kind == wolf && position.ShownAt(cell) ? shownWolfWorth : boardWorth[static_cast<size_t>(kind)];
        // Forward pieces press on the other King; a little, so that material decides.
        const int32_t row = cell / 3;
        if (kind != king) sum += 6 * (side == Side::MINE ? 4 - row : row);
    }
    for (int32_t i = 0; i < position.HandSize(side); ++i)
        sum += handWorth[static_cast<size_t>(position.HandKind(side, i))];
    return sum;
}

class Searcher {
  public:
    Searcher(const SearchLimits& limits, Side root) : limits_(limits), root_(root) {}

    int32_t Negamax(Position& position, History& history, int32_t depth, int32_t alpha, int32_t beta,
                    int32_t ply) {
        // Leaves are always scored, so that a look-ahead of one ply is never cut short.
        if (position.Ended()) {
            ++nodes_;
            return Terminal(position, ply);
        }
        if (depth <= 0) {
            ++nodes_;
            return Evaluate(position);
        }
        if (Stopped()) return 0;
        MoveList moves;
        LegalMoves(position, moves);
        // No move: the clock runs out on the side to move.
        if (moves.empty()) return -(winScore - ply);
        if (position.SideToMove() == root_) DropKingGuesses(position, moves);
        std::array<int32_t, maxMoves> order;
        Order(position, moves, order);
        int32_t best = -infinity;
        const size_t mark = history.Size();
        for (size_t i = 0; i < moves.size(); ++i) {
            const Move move = moves[static_cast<size_t>(order[i])];
            Position child = position;
            Apply(child, history, move);
            const int32_t value = -Negamax(child, history, depth - 1, -beta, -alpha, ply + 1);
            history.Truncate(mark);
            if (value > best) best = value;
            if (best > alpha) alpha = best;
            if (alpha >= beta) break;
        }
        return best;
    }

    int32_t Terminal(const Position& position, int32_t ply) const {
        if (position.ending == Ending::Repetition)
            return position.SideToMove() == root_ ? -repetitionScore : repetitionScore;
        return position.winner == position.SideToMove() ? winScore - ply : -(winScore - ply);
    }

    bool Stopped() {
        ++nodes_;
        if (stopped_) return true;
        if (limits_.nodeCap > 0 && nodes_ >= limits_.nodeCap) {
            stopped_ = stoppedByCap_ = true;
        } else if (limits_.clock && nodes_ - lastCheck_ >= clockInterval) {
            lastCheck_ = nodes_;
            if (limits_.clock() >= limits_.deadline) stopped_ = stoppedByClock_ = true;
        }
        return stopped_;
    }

    // In each world the search knows every kind, but a player does not: a King that steps onto a hidden
    // piece while a hidden Wolf of the other side is on the board is a guess that can lose the game.
    // Below the root the searching side makes no such guess, so that it does not count on taking a King
    // it could not tell from a Wolf (at the root the worlds weigh the guess honestly). The other side is
    // left every move: the search fears the worst of it.
    static void DropKingGuesses(const Position& position, MoveList& moves) {
        const Side side = position.SideToMove();
        const uint16_t theirs = position.occupied[Position::HandSlot(Other(side))];
        bool hiddenWolf = false;
        for (uint32_t cells = theirs; cells != 0; cells &= cells - 1) {
            const auto cell = static_cast<int32_t>(std::countr_zero(cells));
            if (position.KindAt(cell) == wolf && !position.ShownAt(cell)) hiddenWolf = true;
        }
        if (!hiddenWolf) return;
        size_t kept = 0;
        MoveList& out = moves;
        std::array<Move, maxMoves> keep;
        for (const Move& move : moves) {
            const bool guess = !move.IsDrop() && position.KindAt(move.from) == king &&
                               ((theirs >> move.to) & 1u) != 0 && !position.ShownAt(move.to);
            if (!guess) keep[kept++] = move;
        }
        if (kept == 0 || kept == moves.size()) return;
        out.clear();
        for (size_t i = 0; i < kept; ++i) out.push_back(keep[i]);
    }

    // King captures, then other captures by what they take, plain steps, drops; a step into a hidden
    // Wolf last.
    static void Order(const Position& position, const MoveList& moves, std::array<int32_t, maxMoves>& order) {
        std::array<int32_t, maxMoves> keys;
        for (size_t i = 0; i < moves.size(); ++i) {
            const Move move = moves[i];
            int32_t key = 0;
            if (move.IsDrop()) {
                key = 10;
            } else {
                const Square target = position.squares[static_cast<size_t>(move.to)];
                const StepKind step =
                    ClassifyStep(position.KindAt(move.from), target, position.ShownAt(move.to));
                if (step == StepKind::WolfDefence) {
                    key = -1000;
                } else if (target != emptySquare) {
                    key = KindOf(target) == king ? 100000
                                                 : 1000 + boardWorth[static_cast<size_t>(KindOf(target))];
                } else {
                    key = 20;
                }
            }
            keys[i] = key;
            order[i] = static_cast<int32_t>(i);
        }
        std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(moves.size()),
                         [&](int32_t a, int32_t b) {
                             return keys[static_cast<size_t>(a)] > keys[static_cast<size_t>(b)];
                         });
    }

    bool stopped_ = false;
    bool stoppedByClock_ = false;
    bool stoppedByCap_ = false;
    int64_t nodes_ = 0;

  private:
    int64_t lastCheck_ = 0;
    const SearchLimits& limits_;
    Side root_;
};

// How the worlds are added up. A lost game counts several times over: a move that wins in one world and
// loses in another is a gamble the side to move declines while it has anything safer. A won game counts
// for little more than a large gain of material: in its world the search knew every kind, and a win that
// needs that knowledge is seldom there in the game.
constexpr int64_t lossWeight = 4;
constexpr int64_t winWorth = 3000;
constexpr int64_t guessLossWeight = 6;
constexpr int32_t decisive = winScore - 2000;
int64_t Weighed(int32_t value) {
    if (value >= decisive) return winWorth;
    return value <= -decisive ? lossWeight * value : value;
}

}  // namespace

int32_t Evaluate(const Position& position) {
    const Side side = position.SideToMove();
    const Side other = Other(side);
    const int32_t theirKing = KingCell(position, other);
    if (theirKing >= 0 && Attackers(position, side, theirKing) > 0) return kingTakenNext;
    int32_t score = Material(position, side) - Material(position, other);
    const int32_t ownKing = KingCell(position, side);
    if (ownKing >= 0) {
        score -= attackerPenalty * Attackers(position, other, ownKing);
        score -= hiddenNeighbourPenalty * HiddenNeighbours(position, other, ownKing);
    }
    if (theirKing >= 0) score += hiddenNeighbourPenalty * HiddenNeighbours(position, side, theirKing);
    return score;
}

Move SearchWorlds(std::vector<World>& worlds, const MoveList& moves, const SearchLimits& limits,
                  Random& random, SearchReport* report) {
    SearchReport local;
    SearchReport& out = report ? *report : local;
    out = {};
    out.worlds = static_cast<int32_t>(worlds.size());
    if (moves.empty()) return {};
    // A shuffled order of the root moves, so that equal values do not always favour the first cell.
    std::vector<size_t> rootOrder(moves.size());
    for (size_t i = 0; i < rootOrder.size(); ++i) rootOrder[i] = i;
    for (size_t i = rootOrder.size() - 1; i > 0; --i)
        std::swap(rootOrder[i], rootOrder[static_cast<size_t>(random.Below(static_cast<int32_t>(i + 1)))]);
    if (moves.size() == 1 || worlds.empty()) return moves[rootOrder[0]];

    const Side root = worlds.front().position.SideToMove();
    Searcher searcher(limits, root);
    std::vector<int64_t> finished(moves.size(), 0);
    std::vector<int64_t> sums(moves.size());
    for (int32_t depth = 1; depth <= std::max(1, limits.maxDepth); ++depth) {
        if (depth > 1 && limits.clock && limits.clock() >= limits.deadline) {
            searcher.stoppedByClock_ = true;
            break;
        }
        std::fill(sums.begin(), sums.end(), 0);

        for (World& world : worlds) {
            for (size_t r : rootOrder) {
                Position child = world.position;
                const size_t mark = world.history.Size();
                Apply(child, world.history, moves[r]);
                const int32_t value =
                    -searcher.Negamax(child, world.history, depth - 1, -infinity, infinity, 1);
                world.history.Truncate(mark);
                // A King lost on this very move (onto a hidden Wolf) is a loss the side to move chose:
                // it weighs more than one the other side would still have to find.
                const bool lostNow = child.ending == Ending::KingTaken && child.winner != root;
                sums[r] += (lostNow ? guessLossWeight : 1) * Weighed(value);
            }
            if (searcher.stopped_ && depth > 1) break;
        }
        if (searcher.stopped_ && depth > 1) break;
        finished = sums;
        out.depth = depth;
        // Every world agrees on a win or on nothing better than losing: deeper will not change it.
        const int64_t best = *std::max_element(finished.begin(), finished.end());
        const bool decided =
            best >= winWorth * static_cast<int64_t>(worlds.size()) ||
            best <= -lossWeight * static_cast<int64_t>(winScore - 100) * static_cast<int64_t>(worlds.size());
        if (decided || searcher.stopped_) break;
    }
    out.nodes = searcher.nodes_;
    out.stoppedByClock = searcher.stoppedByClock_;
    out.stoppedByCap = searcher.stoppedByCap_;
    out.values = finished;
    size_t bestMove = rootOrder[0];
    for (size_t r : rootOrder) {
        if (finished[r] > finished[bestMove]) bestMove = r;
    }
    return moves[bestMove];
}

}  // namespace rules
