/*
 * Draws all numbers from one 64-bit engine, so a given seed and the same order of calls repeat the
 * same results.
 */
#include "platform/Random.h"

namespace platform {

Random::Random(std::optional<std::uint64_t> seed) {
    // random_device gives 32 bits a call, so two calls fill the 64-bit seed.
    Seed(seed ? *seed : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}());
}

void Random::Seed(std::uint64_t seed) {
    seed_ = seed;
    engine_.seed(seed);
}

int Random::Range(int min, int maxExclusive) {
    // The distribution requires min <= max; Range(3, 3) returns 3 without advancing the engine.
    if (maxExclusive <= min) return min;
    return std::uniform_int_distribution<int>(min, maxExclusive - 1)(engine_);
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(engine_);
}

float Random::Value() {
    return std::uniform_real_distribution<float>(0.f, 1.f)(engine_);
}

}  // namespace platform
