#include <gtest/gtest.h>

#include "server/RepeatLimiter.h"

namespace {

using namespace std::chrono_literals;
using server::RepeatLimiter;

// Ten failures a second for 25 s make four lines, the first at once, then one every 10 s with the count.
TEST(RepeatLimiterTest, ARepeatingTroubleMakesOneLineAnIntervalWithItsCount) {
    RepeatLimiter limiter(10s);
    const RepeatLimiter::Clock::time_point start{};
    std::vector<std::pair<int, uint64_t>> lines;  // (tenth of a second, count)
    for (int tenth = 0; tenth < 250; ++tenth) {
        if (uint64_t count = limiter.Note(start + tenth * 100ms)) lines.emplace_back(tenth, count);
    }
    const std::vector<std::pair<int, uint64_t>> expected{{0, 1}, {100, 100}, {200, 100}};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(limiter.Flush(), 49u) << "what came after the last line";
    EXPECT_EQ(limiter.Flush(), 0u);
    EXPECT_EQ(limiter.Note(start + 25100ms), 1u) << "after the trouble ended, the next one is told at once";
}

}  // namespace
