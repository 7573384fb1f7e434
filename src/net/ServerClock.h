#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace net {

// Estimates the room service's 32-bit millisecond clock from ping round trips: each answer gives the
// server's time when it answered; the sample with the shortest round trip among the recent ones is the
// most exact, and half its round trip is added. Fed by the socket thread, read from any thread.
class ServerClock {
  public:
    static constexpr size_t Window = 16;  // recent samples considered

    // A ping sent at local time `sentMs` was answered with `serverTime` and arrived at `receivedMs`.
    void AddSample(int64_t sentMs, int64_t receivedMs, int32_t serverTime);
    void Reset();

    bool HasEstimate() const { return valid.load(std::memory_order_acquire); }
    // The server's clock at local time `localMs`; wraps like the server's.
    int32_t ServerTimeAt(int64_t localMs) const;
    int32_t BestRoundTripMs() const { return bestRoundTrip.load(std::memory_order_relaxed); }

    // later - earlier on the wrapping 32-bit counter, for clock values at most 24 days apart.
    static int32_t Elapsed(int32_t later, int32_t earlier) {
        return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
    }

  private:
    struct Sample {
        int64_t roundTrip;
        int64_t offset;  // server time minus local time, modulo 2^32
    };
    std::mutex mutex;
    std::vector<Sample> samples;
    std::atomic<int64_t> offset{0};
    std::atomic<int32_t> bestRoundTrip{-1};
    std::atomic<bool> valid{false};
};

}  // namespace net
