#pragma once

// Keeps a trouble that repeats quickly (an accept failing ten times a second at the descriptor limit) to
// one log line an interval, with how often it happened.

#include <chrono>
#include <cstdint>

namespace server {

class RepeatLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    explicit RepeatLimiter(Clock::duration interval) : every(interval) {}

    // One more occurrence at `now`. Returns the occurrences to report in a line due now (this one and
    // those held back since the last line), or 0 when the line waits.
    uint64_t Note(Clock::time_point now) {
        ++held;
        if (reported && now - lastLine < every) return 0;
        reported = true;
        lastLine = now;
        const uint64_t count = held;
        held = 0;
        return count;
    }

    // The trouble is over: the occurrences held back since the last line (0 when none were), and the next
    // occurrence is reported at once.
    uint64_t Flush() {
        const uint64_t count = held;
        held = 0;
        reported = false;
        return count;
    }

    Clock::duration Interval() const { return every; }

  private:
    const Clock::duration every;
    Clock::time_point lastLine;
    uint64_t held = 0;
    bool reported = false;
};

}  // namespace server
