#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "rules/Observation.h"
#include "rules/Position.h"
#include "rules/Random.h"

// What one side can work out about the other side's hidden pieces. Every piece of the other side that
// is not known either stood in its starting layout or came back from its hand, and the record says which
// hand entry each drop took and what every capture took; so the whole hidden state is the kinds of the
// other side's starting pieces. An assignment of kinds to them fits when replaying the record with it
// makes every step of the other side legal (a piece that stepped diagonally cannot be a Villager, a piece
// that captured was no hidden Wolf) and every capture come out as it did.
namespace rules {

// A whole game as it might be: the position and its history for the repetition rule.
struct World {
    Position position;
    History history;
};

class Belief {
  public:
    explicit Belief(const Observation& observation);

    // How many assignments fit (at least one for any observation of a real game).
    size_t Count() const { return fits_.size(); }
    // The kinds (bit k) a hidden piece of the other side on `cell` may have; 0 for any other cell.
    uint8_t PossibleKinds(int32_t cell) const { return possible_[static_cast<size_t>(cell)]; }
    // `count` worlds among those that fit, drawn without repeats (all of them when no more fit).
    std::vector<World> Sample(size_t count, Random& random) const;
    // The world of fit number `index`.
    World WorldOf(size_t index) const;

  private:
    // Tokens: the hidden starting cells (then, for a view without record, the other hand's entries).
    using Assignment = std::array<int8_t, 12>;
    bool Replay(const Assignment& kinds, World& world) const;
    Position StartOf(const Assignment& kinds) const;

    const Observation& view_;
    Side other_;
    std::vector<int32_t> hiddenCells_;
    int32_t handTokens_ = 0;
    std::vector<Assignment> fits_;
    std::array<uint8_t, cellCount> possible_{};
};

}  // namespace rules
