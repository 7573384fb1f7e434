#pragma once

#include <cstdint>

// The rules' only source of randomness: a small seeded generator (PCG32) whose sequence is the same on
// every machine and every standard library, so that seeded games replay identically.
class Random {
  public:
    explicit Random(uint64_t seed = 0x4d6f6f6e666f6c64ULL) { Seed(seed); }

    void Seed(uint64_t seed) {
        _state = 0;
        Next();
        _state += seed;
        Next();
    }

    uint32_t Next() {
        uint64_t old = _state;
        _state = old * 6364136223846793005ULL + _increment;
        auto xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rotation = static_cast<uint32_t>(old >> 59u);
        return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    }

    // A uniform integer in [0, bound); bound must be positive.
    int32_t Below(int32_t bound) {
        auto range = static_cast<uint32_t>(bound);
        uint32_t threshold = (0u - range) % range;  // rejecting the short last stretch keeps it uniform
        for (;;) {
            uint32_t value = Next();
            if (value >= threshold) return static_cast<int32_t>(value % range);
        }
    }

    // A uniform integer in [min, max], both inclusive.
    int32_t Range(int32_t min, int32_t max) { return min + Below(max - min + 1); }

  private:
    uint64_t _state = 0;
    static constexpr uint64_t _increment = 1442695040888963407ULL;
};
