#include "rules/Belief.h"

#include <algorithm>

namespace rules {
namespace {

// Beyond this many distinct assignments (only a view without record can have them), random ones are
// tried instead of all.
constexpr size_t enumerationLimit = 50000;
constexpr int32_t randomTries = 4000;

}  // namespace

Belief::Belief(const Observation& observation) : view_(observation) {
    other_ = observation.self == Side::MINE ? Side::OPPONENT : Side::MINE;
    // The kinds not accounted for: each kind twice in all, less every piece the observer can name.
    std::array<int32_t, 6> left = {2, 2, 2, 2, 2, 2};
    const bool hasRecord = !observation.record.empty();
    const auto& kinds = hasRecord ? observation.startKinds : observation.kinds;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        const int8_t kind = kinds[static_cast<size_t>(cell)];
        if (kind == hiddenKind) {
            hiddenCells_.push_back(cell);
        } else if (kind >= 0) {
            --left[static_cast<size_t>(kind)];
        }
    }
    if (!hasRecord) {
        for (HandEntry entry : observation.ownHand) --left[entry & 7];
        handTokens_ = observation.otherHandCount;
    }
    std::vector<int8_t> pool;
    for (int32_t kind = 0; kind < 6; ++kind) {
        for (int32_t i = 0; i < std::max(0, left[static_cast<size_t>(kind)]); ++i)
            pool.push_back(static_cast<int8_t>(kind));
    }
    const size_t tokens = hiddenCells_.size() + static_cast<size_t>(handTokens_);
    // Every piece is on a board or in a hand, so the kinds left are as many as the tokens. A view that is
    // not of a whole game (a few pieces set up by hand) draws its tokens from what is left, with the King.
    while (pool.size() < tokens) pool.push_back(static_cast<int8_t>(villager));
    const bool partial = pool.size() > tokens;
    const bool kingLeft = std::find(pool.begin(), pool.end(), king) != pool.end();
    std::sort(pool.begin(), pool.end());

    World scratch;
    auto tryOne = [&](const std::vector<int8_t>& order, bool mayRepeat) {
        Assignment kindsOf{};
        for (size_t i = 0; i < tokens; ++i) kindsOf[i] = order[i];
        // The other King stands on the board while the game goes on.
        const auto onBoard = kindsOf.begin() + static_cast<std::ptrdiff_t>(hiddenCells_.size());
        if (kingLeft && !hiddenCells_.empty() && std::find(kindsOf.begin(), onBoard, king) == onBoard) return;
        if (!Replay(kindsOf, scratch)) return;
        if (mayRepeat && std::find(fits_.begin(), fits_.end(), kindsOf) != fits_.end()) return;
        fits_.push_back(kindsOf);
        for (int32_t cell = 0; cell < cellCount; ++cell) {
            const auto c = static_cast<size_t>(cell);
            if (view_.kinds[c] == hiddenKind)
                possible_[c] |= static_cast<uint8_t>(1u << scratch.position.KindAt(cell));
        }
    };

    // Distinct orders of a multiset: at most 720 for six tokens of six kinds.
    size_t distinct = 1;
    for (size_t n = 2; n <= pool.size() && distinct <= enumerationLimit; ++n) distinct *= n;
    std::vector<int8_t> order = pool;
    if (!partial && (distinct <= enumerationLimit || pool.size() <= 8)) {
        do {
            tryOne(order, false);
        } while (std::next_permutation(order.begin(), order.end()));
    } else {
        Random random(0x62656c696566ULL);
        for (int32_t t = 0; t < randomTries; ++t) {
            for (size_t i = order.size() - 1; i > 0; --i)
                std::swap(order[i], order[static_cast<size_t>(random.Below(static_cast<int32_t>(i + 1)))]);
            tryOne(order, true);
        }
    }
}

Position Belief::StartOf(const Assignment& kinds) const {
    const bool hasRecord = !view_.record.empty();
    Position position;
    const auto& cellKinds = hasRecord ? view_.startKinds : view_.kinds;
    const auto& cellSides = hasRecord ? view_.startSides : view_.sides;
    size_t token = 0;
    for (int32_t cell = 0; cell < cellCount; ++cell) {
        const auto c = static_cast<size_t>(cell);
        int8_t kind = cellKinds[c];
        if (kind < 0) continue;
        if (kind == hiddenKind) kind = kinds[token++];
        Place(position, cell, kind, cellSides[c]);
    }
    if (!hasRecord) {
        position.shown = view_.shown;
        for (HandEntry entry : view_.ownHand) position.AddToHand(view_.self, entry);
        for (int32_t i = 0; i < handTokens_; ++i)
            position.AddToHand(other_, static_cast<HandEntry>(kinds[token++]));
        position.turnCount = view_.turnCount;
    }
    return position;
}

bool Belief::Replay(const Assignment& kinds, World& world) const {
    world.position = StartOf(kinds);
    world.history.Clear();
    for (const SeenMove& seen : view_.record) {
        Position& position = world.position;
        if (position.Ended()) return false;
        if (position.SideToMove() != seen.side) {
            if (!HasNoMove(position)) return false;
            Pass(position);
        }
        if (!IsLegal(position, seen.move)) return false;
        const Outcome outcome = Apply(position, world.history, seen.move);
        if (outcome.step != seen.step || outcome.taken != seen.taken || outcome.takenShown != seen.takenShown)
            return false;
    }
    return true;
}

World Belief::WorldOf(size_t index) const {
    World world;
    Replay(fits_.at(index), world);
    return world;
}

std::vector<World> Belief::Sample(size_t count, Random& random) const {
    std::vector<size_t> chosen(fits_.size());
    for (size_t i = 0; i < chosen.size(); ++i) chosen[i] = i;
    if (count < chosen.size()) {
        // A partial shuffle: the first `count` are a uniform draw without repeats.
        for (size_t i = 0; i < count; ++i) {
            const size_t j = i + static_cast<size_t>(random.Below(static_cast<int32_t>(chosen.size() - i)));
            std::swap(chosen[i], chosen[j]);
        }
        chosen.resize(count);
    }
    std::vector<World> worlds;
    worlds.reserve(chosen.size());
    for (size_t index : chosen) worlds.push_back(WorldOf(index));
    return worlds;
}

}  // namespace rules
