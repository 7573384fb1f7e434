#pragma once

#include "rules/Strategy.h"

// The computer players behind MakeStrategy (include Strategy.h to use them).
namespace rules {

// Uniform among the legal moves.
class RandomPlayer : public Strategy {
  public:
    Move Choose(const Observation& observation, uint64_t seed, int32_t budgetMs) override;
};

}  // namespace rules
