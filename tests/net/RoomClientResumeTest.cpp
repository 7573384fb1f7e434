// RoomClient's resumed sessions: two clients in a room on a real room service, each through a TCP relay of
// its own that the test breaks. A short break is invisible above the client (no notice, every call once and
// in order, requests made meanwhile sent after it); a break longer than the grace, a refused resume and the
// end of a paused app's keep-alive end the session as a lost connection always did.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "TcpRelay.h"
#include "net/RoomClient.h"
#include "net/wire/Codes.h"
#include "server/Server.h"

namespace {

using namespace std::chrono_literals;
using net::RoomClient;
using Kind = net::DisconnectCause::Kind;

// The grace of the service and of the clients in these tests: short, so that a break that outlasts it
// does not hold the test up.
constexpr auto Grace = 1500ms;

// A client behind its own relay, and what it was told.
struct Player : net::RoomListener {
    explicit Player(uint16_t servicePort) : relay(servicePort) {
        client.SetServerUrl(relay.Url());
        client.SetGameVersion("Develop-1.0");
        client.SetResumeGrace(std::chrono::duration<float>(Grace).count());
        client.AddListener(this);
    }
    ~Player() override { client.RemoveListener(this); }

    void OnRemoteCall(const net::RemoteCall& call) override {
        calls.push_back(call.method + " " + std::to_string(std::get<int32_t>(call.arg)));
    }
    void OnPlayerLeftRoom(int32_t actor) override {
        notices.push_back("player left " + std::to_string(actor));
    }
    void OnLeftRoom() override { notices.push_back("left room"); }
    void OnDisconnected(const net::DisconnectCause& cause) override {
        lastCause = cause;
        notices.push_back("disconnected");
    }

    TcpRelay relay;  // before the client, which it outlives
    RoomClient client;
    std::vector<std::string> calls;
    std::vector<std::string> notices;
    net::DisconnectCause lastCause;
};

class RoomClientResumeTest : public ::testing::Test {
  protected:
    RoomClientResumeTest() {
        server::ServerSettings settings;
        settings.port = 0;
        settings.maxMessagesPerSecond = 1e6;
        settings.messageBurst = 1e6;
        settings.shutdownGrace = 2000ms;
        settings.resumeGrace = Grace;
        service = std::make_unique<server::Server>(settings);
        service->Start();
        a = std::make_unique<Player>(service->Port());
        b = std::make_unique<Player>(service->Port());
    }
    ~RoomClientResumeTest() override {
        a.reset();
        b.reset();
        if (service) service->Stop();
    }

    // Polls both clients until `done` holds; false after a long while.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (Player* p : {a.get(), b.get()})
                if (p) p->client.Poll();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    void PumpFor(std::chrono::milliseconds time) {
        PumpUntil([] { return false; }, time);
    }

    // `a` made a friend room, `b` joined it.
    void Meet() {
        ASSERT_TRUE(a->client.Connect());
        ASSERT_TRUE(b->client.Connect());
        ASSERT_TRUE(
            PumpUntil([&] { return a->client.IsConnectedAndReady() && b->client.IsConnectedAndReady(); }));
        a->client.CreateRoom("12345", 2, false);
        ASSERT_TRUE(PumpUntil([&] { return a->client.InRoom(); }));
        b->client.JoinRoom("12345");
        ASSERT_TRUE(
            PumpUntil([&] { return b->client.InRoom() && a->client.CurrentRoom()->PlayerCount() == 2; }));
    }

    // Each player calls the other `count` times, numbered from `from`.
    void Exchange(int from, int count) {
        for (int i = from; i < from + count; ++i) {
            EXPECT_TRUE(a->client.Call(1, "fromA", net::Target::Others, int32_t{i}));
            EXPECT_TRUE(b->client.Call(1, "fromB", net::Target::Others, int32_t{i}));
        }
    }
    static std::vector<std::string> Numbered(const std::string& method, int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) lines.push_back(method + " " + std::to_string(i));
        return lines;
    }

    std::unique_ptr<server::Server> service;
    std::unique_ptr<Player> a;
    std::unique_ptr<Player> b;
};

// Every way of breaking the connections, at a moment when calls are on their way both ways: both clients
// stay connected, nobody hears of it, and every call arrives once, in order, those made during the break
// included.
TEST_F(RoomClientResumeTest, AShortBreakIsInvisibleAndLosesNothing) {
    struct Case {
        const char* name;
        bool reset;      // RST rather than an orderly close
        bool bothSides;  // both players' connections, not only a's
    };
    const Case cases[] = {
        {"cut one", false, false},
        {"reset one", true, false},
        {"cut both", false, true},
        {"reset both", true, true},
    };
    Meet();
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exchange(sent, 20);  // on their way when the break comes
        sent += 20;
        for (Player* p : {a.get(), b.get()}) {
            if (p == b.get() && !c.bothSides) continue;
            EXPECT_EQ(c.reset ? p->relay.ResetAll() : p->relay.CutAll(), 1);
        }
        Exchange(sent, 20);  // during the break: kept and sent after it
        sent += 20;
        EXPECT_TRUE(a->client.IsConnected());
        ASSERT_TRUE(PumpUntil([&] {
            return !a->client.IsResuming() && !b->client.IsResuming() && a->calls.size() == size_t(sent) &&
                   b->calls.size() == size_t(sent);
        }));
        EXPECT_EQ(a->calls, Numbered("fromB", sent));
        EXPECT_EQ(b->calls, Numbered("fromA", sent));
        EXPECT_TRUE(a->notices.empty());
        EXPECT_TRUE(b->notices.empty());
        EXPECT_TRUE(a->client.InRoom());
        EXPECT_EQ(a->client.CurrentRoom()->PlayerCount(), 2);
    }
    EXPECT_EQ(a->client.ResumeTotals().drops, 4);
    EXPECT_EQ(a->client.ResumeTotals().resumes, 4);
    EXPECT_EQ(b->client.ResumeTotals().resumes, 2);
}

// A connection that breaks before the service welcomed it is made again: nothing was asked on it yet.
TEST_F(RoomClientResumeTest, ABreakBeforeTheWelcomeConnectsAgain) {
    // Held at the relay from its first byte (the handshake and the welcome wait), then cut.
    a->relay.SetStallingNew(5s);
    ASSERT_TRUE(a->client.Connect());
    std::vector<int> ids;
    while ((ids = a->relay.Connections()).empty()) std::this_thread::yield();
    a->relay.SetStallingNew(0s);
    a->relay.Cut(ids.front());
    ASSERT_TRUE(PumpUntil([&] { return a->client.IsConnectedAndReady(); }));
    EXPECT_TRUE(a->notices.empty());
    EXPECT_EQ(a->relay.Totals().accepted, 2);
    ASSERT_TRUE(a->client.CreateRoom("12345", 2, false));
    ASSERT_TRUE(PumpUntil([&] { return a->client.InRoom(); }));
}

// A stall breaks nothing: what waited arrives, once.
TEST_F(RoomClientResumeTest, AStallDelaysWithoutABreak) {
    Meet();
    a->relay.StallAll(500ms);
    Exchange(0, 10);
    ASSERT_TRUE(PumpUntil([&] { return a->calls.size() == 10 && b->calls.size() == 10; }));
    EXPECT_EQ(a->calls, Numbered("fromB", 10));
    EXPECT_EQ(b->calls, Numbered("fromA", 10));
    EXPECT_EQ(a->client.ResumeTotals().drops, 0);
}

// While the network stays gone longer than the grace, the client tries again and again, then gives up: a
// lost connection for it, the other player's "player left" for the other.
TEST_F(RoomClientResumeTest, ABreakLongerThanTheGraceIsALostConnection) {
    Meet();
    a->relay.SetRefusing(true);
    a->relay.CutAll();
    ASSERT_TRUE(PumpUntil([&] { return a->client.IsResuming(); }));
    EXPECT_TRUE(a->client.IsConnected());
    EXPECT_TRUE(a->client.Call(1, "fromA", net::Target::Others, int32_t{0})) << "kept meanwhile";
    ASSERT_TRUE(PumpUntil([&] { return !a->client.IsConnected(); }));
    EXPECT_EQ(a->notices, (std::vector<std::string>{"left room", "disconnected"}));
    EXPECT_EQ(a->lastCause.kind, Kind::ConnectionLost);
    EXPECT_GT(a->relay.Totals().accepted, 2) << "it tried again, more than once";
    ASSERT_TRUE(PumpUntil([&] { return !b->notices.empty(); }));
    EXPECT_EQ(b->notices, std::vector<std::string>{"player left 1"});
    EXPECT_TRUE(b->calls.empty());
}

// A service that no longer holds the session (here: restarted during the break) refuses the resume: the
// client says so at once, as a connection closed by the service.
TEST_F(RoomClientResumeTest, ARefusedResumeEndsTheSession) {
    Meet();
    a->relay.SetRefusing(true);
    a->relay.CutAll();
    ASSERT_TRUE(PumpUntil([&] { return a->client.IsResuming(); }));
    b.reset();
    const uint16_t port = service->Port();
    service->Stop();
    server::ServerSettings settings;
    settings.port = port;
    settings.resumeGrace = Grace;
    service = std::make_unique<server::Server>(settings);
    service->Start();
    a->relay.SetRefusing(false);
    ASSERT_TRUE(PumpUntil([&] { return !a->client.IsConnected(); }));
    EXPECT_EQ(a->lastCause.kind, Kind::ServerClosed);
    EXPECT_EQ(a->lastCause.closeCode, wire::CloseCode::ResumeRefused);
}

// The app in the background loses its socket and cannot reconnect; back in front, it resumes at once.
TEST_F(RoomClientResumeTest, AnAppBackFromTheBackgroundResumes) {
    Meet();
    a->client.SetApplicationPaused(true);
    a->relay.SetRefusing(true);
    a->relay.CutAll();
    b->client.Call(1, "fromB", net::Target::Others, int32_t{0});
    PumpFor(300ms);
    a->relay.SetRefusing(false);
    a->client.SetApplicationPaused(false);
    ASSERT_TRUE(PumpUntil([&] { return !a->client.IsResuming() && a->calls.size() == 1; }));
    EXPECT_EQ(a->calls, Numbered("fromB", 1));
    EXPECT_TRUE(a->notices.empty());
    EXPECT_TRUE(b->notices.empty());
}

// The keep-alive of a paused app still ends the session when it runs out, connection or none.
TEST_F(RoomClientResumeTest, ThePausedAppsKeepAliveStillEndsTheSession) {
    Meet();
    a->client.SetKeepAliveInBackground(0.2f);
    a->relay.SetRefusing(true);
    a->relay.CutAll();
    ASSERT_TRUE(PumpUntil([&] { return a->client.IsResuming(); }));
    a->client.SetApplicationPaused(true);
    ASSERT_TRUE(PumpUntil([&] { return !a->client.IsConnected(); }));
    EXPECT_EQ(a->lastCause.kind, Kind::BackgroundTimeout);
}

// Disconnect during a resume ends it there: no more attempts, the usual notices.
TEST_F(RoomClientResumeTest, DisconnectWhileResumingEndsIt) {
    Meet();
    a->relay.SetRefusing(true);
    a->relay.CutAll();
    ASSERT_TRUE(PumpUntil([&] { return a->client.IsResuming(); }));
    a->client.Disconnect();
    EXPECT_FALSE(a->client.IsConnected());
    PumpFor(300ms);
    EXPECT_EQ(a->notices, (std::vector<std::string>{"left room", "disconnected"}));
    EXPECT_EQ(a->lastCause.kind, Kind::ClientRequest);
    const int tried = a->relay.Totals().accepted;
    PumpFor(500ms);
    EXPECT_EQ(a->relay.Totals().accepted, tried) << "no attempt after the disconnect";
}

}  // namespace
