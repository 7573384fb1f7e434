#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "rules/Observation.h"
#include "rules/Position.h"

// The computer players. Each sees an Observation of its side and nothing else; the same observation,
// seed and budget give the same move (unless the budget is cut short by the clock).
namespace rules {

// Milliseconds on some monotonic clock; only differences matter.
using StrategyClock = std::function<double()>;
// The process's steady clock.
double SteadyMilliseconds();

class Strategy {
  public:
    virtual ~Strategy() = default;

    // A legal move for the observing side, which must be the side to move and have at least one legal
    // move. `budgetMs` is the thinking time it may use (a search stops once it has passed; a player
    // that does not search ignores it).
    virtual Move Choose(const Observation& observation, uint64_t seed, int32_t budgetMs) = 0;

    // The clock the budget is measured on (the steady clock unless a test drives its own).
    void SetClock(StrategyClock clock) { clock_ = std::move(clock); }
    // An upper bound on a search's iterations, whatever the clock says (0: none). Lets a caller get the
    // same move on any machine.
    void SetIterationCap(int64_t cap) { iterationCap_ = cap; }

  protected:
    double Now() const { return clock_ ? clock_() : SteadyMilliseconds(); }
    int64_t IterationCap() const { return iterationCap_; }

  private:
    StrategyClock clock_;
    int64_t iterationCap_ = 0;
};

// The players open to a game: "random" (uniform among the legal moves), "greedy" (one ply: a King when it
// can, else a capture, else no move that loses its King at once), "easy", "normal" and "strong". Null for
// any other name.
std::unique_ptr<Strategy> MakeStrategy(std::string_view name);
// Those names, weakest first.
const std::vector<std::string_view>& StrategyNames();

// A starting layout: the kind (0-5) for each setup slot 0-5 (0-2 the front row, 3-5 the back row, each
// left to right as its owner sees it), each kind once.
using StartingLayout = std::array<int32_t, 6>;
// A varied layout for a computer player, drawn from `seed`: sensible (the King kept back and covered),
// not always the same.
StartingLayout ChooseLayout(uint64_t seed);
// The cell of setup slot `slot` (0-5) for `side`: MINE's front row is 9-11, OPPONENT's is 5-3.
int32_t LayoutCell(int32_t slot, Side side);
// Both layouts placed on an empty position at turn 0.
Position StartPosition(const StartingLayout& mine, const StartingLayout& opponent);

}  // namespace rules
