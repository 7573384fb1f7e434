#pragma once

#include "rules/Search.h"
#include "rules/Strategy.h"

// The computer players behind MakeStrategy (include Strategy.h to use them).
namespace rules {

// Uniform among the legal moves.
class RandomPlayer : public Strategy {
  public:
    Move Choose(const Observation& observation, uint64_t seed, int32_t budgetMs) override;
};

// One ply, from what the board shows (a hidden piece may be anything): takes a King it can see, else
// captures something, else keeps its King out of reach, else plays at random. A King never steps onto
// a hidden piece, which could be a Wolf.
class GreedyPlayer : public Strategy {
  public:
    Move Choose(const Observation& observation, uint64_t seed, int32_t budgetMs) override;
};

// Easy: one ply with a light preference for taking pieces and keeping its King safe, and much chance.
class EasyPlayer : public Strategy {
  public:
    Move Choose(const Observation& observation, uint64_t seed, int32_t budgetMs) override;
};

// A look-ahead over worlds that fit the observation (see Belief): Normal looks two plies ahead in a few
// worlds; Strong deepens in more of them for as long as its budget allows.
class SearchPlayer : public Strategy {
  public:
    SearchPlayer(int32_t worlds, int32_t maxDepth, bool timed)
        : worlds_(worlds), maxDepth_(maxDepth), timed_(timed) {}
    Move Choose(const Observation& observation, uint64_t seed, int32_t budgetMs) override;
    const SearchReport& LastReport() const { return report_; }

  private:
    int32_t worlds_;
    int32_t maxDepth_;
    bool timed_;
    SearchReport report_;
};

// The share of the budget the search may use: the rest covers the belief, the last stretch between two
// looks at the clock and a busy machine.
inline constexpr double searchShare = 0.7;

std::unique_ptr<SearchPlayer> MakeNormalPlayer();
std::unique_ptr<SearchPlayer> MakeStrongPlayer();

}  // namespace rules
