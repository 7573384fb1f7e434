#pragma once

#include <cstdint>
#include <optional>
#include <random>

namespace platform {

// The app's random numbers. Seeded from the system unless a seed is given (tests and tools give one).
class Random {
  public:
    explicit Random(std::optional<std::uint64_t> seed = std::nullopt);

    void Seed(std::uint64_t seed);
    std::uint64_t SeedUsed() const { return seed_; }
    // An integer in [min, max): min when the range is empty.
    int Range(int min, int maxExclusive);
    // A number in [min, max].
    float Range(float min, float max);
    // A number in [0, 1).
    float Value();
    std::mt19937_64& Engine() { return engine_; }

  private:
    std::uint64_t seed_ = 0;
    std::mt19937_64 engine_;
};

}  // namespace platform
