// The client's small parts: service addresses and the server-clock estimate.

#include <gtest/gtest.h>

#include "net/ServerClock.h"
#include "net/ServiceUrl.h"

namespace {

TEST(ServiceUrlTest, ReadsHostPortAndPath) {
    struct Case {
        const char* text;
        bool ok;
        bool secure;
        const char* host;
        uint16_t port;
        const char* path;
    };
    const Case cases[] = {
        {"ws://127.0.0.1:7350", true, false, "127.0.0.1", 7350, "/"},
        {"ws://rooms.example.org", true, false, "rooms.example.org", 80, "/"},
        {"wss://rooms.example.org/moonfold", true, true, "rooms.example.org", 443, "/moonfold"},
        {"ws://[::1]:9000/", true, false, "::1", 9000, "/"},
        {"http://127.0.0.1:7350", false},
        {"ws://:7350", false},
        {"ws://host:", false},
        {"ws://host:70000", false},
        {"ws://host:12ab", false},
        {"", false},
    };
    for (const Case& c : cases) {
        auto url = net::ParseServiceUrl(c.text);
        ASSERT_EQ(url.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(url->secure, c.secure) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
    }
}

TEST(ServerClockTest, TheShortestRoundTripGivesTheEstimate) {
    net::ServerClock clock;
    EXPECT_FALSE(clock.HasEstimate());
    // Sent at 1000, answered with 50000, back at 1100: the server read 50000 at about local 1050.
    clock.AddSample(1000, 1100, 50000);
    EXPECT_EQ(clock.ServerTimeAt(1050), 50000);
    // A slower round trip (its answer may have waited on the way back) does not replace it.
    clock.AddSample(2000, 2400, 51300);
    EXPECT_EQ(clock.ServerTimeAt(2050), 51000);
    EXPECT_EQ(clock.BestRoundTripMs(), 100);
    // A quicker one does.
    clock.AddSample(3000, 3010, 52005);
    EXPECT_EQ(clock.ServerTimeAt(3005), 52005 - 5 + 5);
    EXPECT_EQ(clock.BestRoundTripMs(), 10);
}

TEST(ServerClockTest, OldSamplesLeaveTheWindow) {
    net::ServerClock clock;
    clock.AddSample(0, 2, 1000);  // the best, but old
    for (int i = 1; i <= static_cast<int>(net::ServerClock::Window); ++i) {
        clock.AddSample(i * 1000, i * 1000 + 40, 1000 + i * 1000 + 20 + 7);  // 7 ms later than the first says
    }
    EXPECT_EQ(clock.BestRoundTripMs(), 40);
    EXPECT_EQ(clock.ServerTimeAt(20000), 1000 + 20000 + 7);
}

TEST(ServerClockTest, TheEstimateWrapsLikeTheServerCounter) {
    net::ServerClock clock;
    clock.AddSample(0, 0, INT32_MAX);
    EXPECT_EQ(clock.ServerTimeAt(1), INT32_MIN);
    EXPECT_EQ(net::ServerClock::Elapsed(clock.ServerTimeAt(11), clock.ServerTimeAt(1)), 10);
}

}  // namespace
