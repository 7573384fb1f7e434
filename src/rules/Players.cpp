#include "rules/Players.h"

#include <bit>

#include "rules/Random.h"

namespace rules {
namespace {

// One of `moves`, uniformly, from `random` (not empty).
template <typename Moves>
Move AnyOf(const Moves& moves, Random& random) {
    return moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))];
}

Side Other(Side side) {
    return side == Side::MINE ? Side::OPPONENT : Side::MINE;
}

// The cells a hidden piece of `side` on `cell` might step to, whatever its kind: a King's reach.
uint16_t HiddenReach(int32_t cell, Side side) {
    Position probe;
    Place(probe, cell, king, side);
    return Targets(probe, cell);
}

// Whether some piece of the other side could take `side`'s King on `kingCell` next, judged from what
// `view` shows: a hidden piece as if it could be anything that attacks (a hidden Wolf cannot).
bool KingInReach(const Position& view, const Observation& observation, Side side, int32_t kingCell) {
    const Side other = Other(side);
    for (uint32_t cells = view.occupied[Position::HandSlot(other)]; cells != 0; cells &= cells - 1) {
        const auto cell = static_cast<int32_t>(std::countr_zero(cells));
        const bool hidden = observation.kinds[static_cast<size_t>(cell)] == hiddenKind &&
                            observation.sides[static_cast<size_t>(cell)] == other;
        const uint16_t reach = hidden ? HiddenReach(cell, other) : Targets(view, cell);
        if ((reach >> kingCell) & 1u) return true;
    }
    return false;
}

// What one ply shows of a move, from the observation alone.
struct Glance {
    bool takesKing = false;  // onto the other King, in sight
    bool captures = false;   // onto a piece of the other side
    bool kingRisk = false;   // the King steps onto a hidden piece, or ends where it could be taken
};

Glance Look(const Observation& observation, const Position& view, Move move) {
    Glance glance;
    const Side side = observation.self;
    const bool hiddenTarget = !move.IsDrop() && observation.kinds[static_cast<size_t>(move.to)] == hiddenKind;
    if (!move.IsDrop() && observation.sides[static_cast<size_t>(move.to)] == Other(side)) {
        glance.captures = true;
        const int32_t kind = observation.kinds[static_cast<size_t>(move.to)];
        glance.takesKing = kind == king;
    }
    const bool kingMoves = !move.IsDrop() && view.KindAt(move.from) == king;
    if (kingMoves && hiddenTarget) glance.kingRisk = true;
    Position after = view;
    History scratch;
    Apply(after, scratch, move);
    int32_t kingCell = -1;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        if (after.SideAt(cell) == side && after.KindAt(cell) == king) kingCell = cell;
    }
    // After a step onto a hidden piece `after` has it as a stand-in; the mover's own reach is right, and
    // the other side's pieces are looked at through the observation.
    Observation seen = observation;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        const auto c = static_cast<size_t>(cell);
        seen.sides[c] = after.SideAt(cell);
        if (after.SideAt(cell) == side) seen.kinds[c] = static_cast<int8_t>(after.KindAt(cell));
    }
    if (kingCell >= 0 && KingInReach(after, seen, side, kingCell)) glance.kingRisk = true;
    return glance;
}

}  // namespace

Move RandomPlayer::Choose(const Observation& observation, uint64_t seed, int32_t) {
    MoveList moves;
    LegalMoves(observation, moves);
    if (moves.empty()) return {};
    Random random(seed);
    return AnyOf(moves, random);
}

Move GreedyPlayer::Choose(const Observation& observation, uint64_t seed, int32_t) {
    const Position view = StandInPosition(observation);
    MoveList moves;
    LegalMoves(view, moves);
    if (moves.empty()) return {};
    Random random(seed);
    std::vector<Move> kings, captures, safe;
    for (const Move& move : moves) {
        const Glance glance = Look(observation, view, move);
        if (glance.takesKing) kings.push_back(move);
        if (glance.captures && !glance.kingRisk) captures.push_back(move);
        if (!glance.kingRisk) safe.push_back(move);
    }
    for (const std::vector<Move>* choice : {&kings, &captures, &safe}) {
        if (!choice->empty()) return AnyOf(*choice, random);
    }
    return AnyOf(moves, random);
}

Move EasyPlayer::Choose(const Observation& observation, uint64_t seed, int32_t) {
    const Position view = StandInPosition(observation);
    MoveList moves;
    LegalMoves(view, moves);
    if (moves.empty()) return {};
    Random random(seed);
    // Weights: a plain move 4, a capture more, a move that puts the King at risk 1.
    std::vector<int32_t> weights;
    int32_t total = 0;
    for (const Move& move : moves) {
        const Glance glance = Look(observation, view, move);
        int32_t weight = 4;
        if (glance.takesKing)
            weight = 400;
        else if (glance.captures)
            weight = 12;
        if (glance.kingRisk) weight = 1;
        weights.push_back(weight);
        total += weight;
    }
    int32_t pick = random.Below(total);
    for (size_t i = 0; i < moves.size(); ++i) {
        pick -= weights[i];
        if (pick < 0) return moves[i];
    }
    return moves[moves.size() - 1];
}

Move SearchPlayer::Choose(const Observation& observation, uint64_t seed, int32_t budgetMs) {
    const double start = Now();
    MoveList moves;
    LegalMoves(observation, moves);
    report_ = {};
    if (moves.size() <= 1) return moves.empty() ? Move{} : moves[0];
    Random random(seed);
    const Belief belief(observation);
    std::vector<World> worlds = belief.Sample(static_cast<size_t>(worlds_), random);
    if (worlds.empty()) worlds.push_back({StandInPosition(observation), {}});
    SearchLimits limits;
    limits.maxDepth = maxDepth_;
    limits.nodeCap = IterationCap();
    if (timed_) {
        limits.deadline = start + searchShare * budgetMs;
        limits.clock = [this] { return Now(); };
    }
    return SearchWorlds(worlds, moves, limits, random, &report_);
}

std::unique_ptr<SearchPlayer> MakeNormalPlayer() {
    return std::make_unique<SearchPlayer>(4, 2, false);
}

std::unique_ptr<SearchPlayer> MakeStrongPlayer() {
    return std::make_unique<SearchPlayer>(12, 12, true);
}

}  // namespace rules
