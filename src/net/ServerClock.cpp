/*
 * Turns ping round trips into an offset from local to server time, taken from the quickest recent
 * one; writers hold the mutex, readers use only the atomics.
 */
#include "net/ServerClock.h"

#include <algorithm>

namespace net {

void ServerClock::AddSample(int64_t sentMs, int64_t receivedMs, int32_t serverTime) {
    if (receivedMs < sentMs) return;
    // Sent at 1000, received at 1040, server time 5000: the offset is 5000 + 20 - 1040 = 3980, so
    // local 1040 reads as 5020.
    const int64_t roundTrip = receivedMs - sentMs;
    // The server answered about halfway through the round trip.
    const int64_t sample =
        static_cast<int64_t>(static_cast<uint32_t>(serverTime)) + roundTrip / 2 - receivedMs;
    std::lock_guard lock(mutex);
    samples.push_back({roundTrip, sample});
    if (samples.size() > Window) samples.erase(samples.begin());
    const Sample& best =
        *std::min_element(samples.begin(), samples.end(),
                          [](const Sample& a, const Sample& b) { return a.roundTrip < b.roundTrip; });
    offset.store(best.offset, std::memory_order_relaxed);
    bestRoundTrip.store(static_cast<int32_t>(best.roundTrip), std::memory_order_relaxed);
    // Stored last, with release, so a reader that sees true also sees an offset.
    valid.store(true, std::memory_order_release);
}

void ServerClock::Reset() {
    std::lock_guard lock(mutex);
    samples.clear();
    valid.store(false, std::memory_order_release);
    bestRoundTrip.store(-1, std::memory_order_relaxed);
}

int32_t ServerClock::ServerTimeAt(int64_t localMs) const {
    const int64_t estimate = localMs + offset.load(std::memory_order_relaxed);
    // Keeps the low 32 bits, so the result wraps.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(estimate)));
}

}  // namespace net
