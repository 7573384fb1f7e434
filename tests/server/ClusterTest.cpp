// Three room servers and one redis-server on loopback, acting as one service: clients on different
// servers meet at random and by friend number, a full room is full everywhere, reservations are good
// once, a server that dies leaves the directory, and a Redis that goes away and comes back is survived.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "RedisProcess.h"
#include "TestSocket.h"
#include "net/RoomClient.h"
#include "net/wire/Codes.h"
#include "server/Cluster.h"
#include "server/Server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::HttpGet;
using testing_support::RedisProcess;
using testing_support::TestSocket;
namespace ErrorCode = wire::ErrorCode;

// Waits until `done` holds; false after a minute (a loaded machine may be slow, a passing test is not).
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The body of /healthz, or nothing while the server does not answer yet.
std::string Health(uint16_t port) {
    try {
        return HttpGet(port, "/healthz").body;
    } catch (const std::exception&) {
        return {};
    }
}

// Failed joins are part of these tests (a room is listed a moment after it is made): no limit on them.
void AllowFailedJoins(server::ServerSettings& s) {
    s.lobby.joinFailuresPerMinute = 1000000;
    s.lobby.joinFailuresPerAddressPerMinute = 1000000;
}

uint16_t PortOf(const std::string& url) {
    return static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
}

struct Node {
    std::shared_ptr<server::Cluster> cluster;
    std::unique_ptr<server::Server> service;
    uint16_t Port() const { return service->Port(); }
};

class ClusterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MOONFOLD_REQUIRE_REDIS();
        ASSERT_TRUE(redis.Start());
        for (int i = 0; i < 3; ++i) nodes.push_back(StartNode());
        for (Node& node : nodes) ASSERT_TRUE(WaitUntil([&] { return node.cluster->Active(); }));
    }
    void TearDown() override {
        for (Node& node : nodes) node.service->Stop();
    }

    Node StartNode() {
        server::ClusterSettings c;
        c.redis = *server::ParseRedisUrl(redis.Url());
        // Short lives, so that the failures below show within a test's patience.
        c.heartbeat = 200ms;
        c.roomExpiry = 1500ms;
        c.roomRefresh = 500ms;
        c.answerTimeout = 1000ms;
        server::ServerSettings s;
        s.port = 0;
        s.threads = 2;
        s.shutdownGrace = 1000ms;
        s.maxMessagesPerSecond = 1e6;
        s.messageBurst = 1e6;
        AllowFailedJoins(s);
        s.cluster = std::make_shared<server::Cluster>(c);
        Node node;
        node.cluster = std::static_pointer_cast<server::Cluster>(s.cluster);
        node.service = std::make_unique<server::Server>(s);
        node.service->Start();
        return node;
    }

    std::unique_ptr<TestSocket> Greeted(uint16_t port) {
        auto socket = std::make_unique<TestSocket>(port);
        socket->Hello();
        return socket;
    }

    // A request sent until its answer is no longer `retryOn` (the directory learns of a room a moment
    // after its server made it).
    wire::ServerMessage Until(TestSocket& socket, const wire::Request& request,
                              const std::function<bool(const wire::ServerMessage&)>& retryOn) {
        wire::ServerMessage answer;
        WaitUntil([&] {
            socket.Send(request);
            answer = socket.Read();
            return !retryOn(answer);
        });
        return answer;
    }
    static bool IsFailure(const wire::ServerMessage& m) { return std::holds_alternative<wire::Failed>(m); }

    // Follows a redirect as a client does; the answer to the join there.
    std::pair<std::unique_ptr<TestSocket>, wire::ServerMessage> Follow(const wire::Redirect& redirect) {
        auto there = Greeted(PortOf(redirect.url));
        there->Send(wire::JoinRoom{redirect.name, redirect.reservation});
        wire::ServerMessage answer = there->Read();
        return {std::move(there), answer};
    }

    RedisProcess redis;
    std::vector<Node> nodes;
};

TEST_F(ClusterTest, PlayersOnDifferentServersMeetAtRandom) {
    auto a = Greeted(nodes[0].Port());
    a->Send(wire::CreateRoom{std::nullopt, 2, true, true});
    const auto created = a->Expect<wire::Joined>();

    auto b = Greeted(nodes[1].Port());
    const auto answer = Until(*b, wire::JoinRandomRoom{}, IsFailure);
    const auto* redirect = std::get_if<wire::Redirect>(&answer);
    ASSERT_TRUE(redirect) << wire::Encode(answer);
    EXPECT_EQ(PortOf(redirect->url), nodes[0].Port());
    EXPECT_EQ(redirect->name, created.room.name);
    EXPECT_EQ(redirect->reservation.size(), 48u);

    auto [there, joined] = Follow(*redirect);
    const auto* seat = std::get_if<wire::Joined>(&joined);
    ASSERT_TRUE(seat) << wire::Encode(joined);
    EXPECT_EQ(seat->actor, 2);
    EXPECT_EQ(seat->room.players, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(a->Expect<wire::PlayerEntered>().actor, 2);

    // The room's traffic, both ways, in order.
    for (int i = 0; i < 20; ++i) {
        there->Send(wire::Call{0, "MovePiece", wire::Target::Others, int32_t{i}, false});
        a->Send(wire::Call{0, "PutPiece", wire::Target::Others, int32_t{i}, false});
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a->Expect<wire::CallNotice>().arg, wire::Argument(int32_t{i}));
        EXPECT_EQ(there->Expect<wire::CallNotice>().arg, wire::Argument(int32_t{i}));
    }
    EXPECT_NE(nodes[1].service->MetricsText().find("moonfold_cluster_redirects_total 1\n"),
              std::string::npos);
}

TEST_F(ClusterTest, RandomJoinPrefersARoomOfTheOwnServer) {
    auto remote = Greeted(nodes[0].Port());
    remote->Send(wire::CreateRoom{std::nullopt, 2, true, true});
    remote->Expect<wire::Joined>();
    auto local = Greeted(nodes[1].Port());
    local->Send(wire::CreateRoom{std::nullopt, 2, true, true});
    const auto own = local->Expect<wire::Joined>();
    // Both rooms are listed once the remote one is: a join at random from server 1 redirects.
    auto probe = Greeted(nodes[2].Port());
    ASSERT_TRUE(std::holds_alternative<wire::Redirect>(Until(*probe, wire::JoinRandomRoom{}, IsFailure)));

    auto b = Greeted(nodes[1].Port());
    b->Send(wire::JoinRandomRoom{});
    const auto joined = b->Expect<wire::Joined>();
    EXPECT_EQ(joined.room.name, own.room.name);
}

TEST_F(ClusterTest, FriendNumbersAreOneRoomClusterWide) {
    auto a = Greeted(nodes[0].Port());
    a->Send(wire::CreateRoom{"40404", 2, false, true});
    a->Expect<wire::Joined>();

    // The name is taken on every server.
    auto other = Greeted(nodes[2].Port());
    other->Send(wire::CreateRoom{"40404", 2, false, true});
    const auto taken = other->Expect<wire::Failed>();
    EXPECT_EQ(taken.code, ErrorCode::NameTaken);

    auto b = Greeted(nodes[1].Port());
    b->Send(wire::JoinRoom{"40404"});
    const auto redirect = b->Expect<wire::Redirect>();
    auto [there, joined] = Follow(redirect);
    ASSERT_TRUE(std::holds_alternative<wire::Joined>(joined)) << wire::Encode(joined);
    a->Expect<wire::PlayerEntered>();

    // A third player is refused wherever it asks.
    for (Node& node : nodes) {
        auto c = Greeted(node.Port());
        const auto refused = Until(*c, wire::JoinRoom{"40404"}, [](const wire::ServerMessage& m) {
            return std::holds_alternative<wire::Redirect>(m);
        });
        const auto* failed = std::get_if<wire::Failed>(&refused);
        ASSERT_TRUE(failed) << wire::Encode(refused);
        EXPECT_EQ(failed->code, ErrorCode::RoomFull);
    }

    // A name no server has.
    auto d = Greeted(nodes[1].Port());
    d->Send(wire::JoinRoom{"50505"});
    EXPECT_EQ(d->Expect<wire::Failed>().code, ErrorCode::RoomDoesNotExist);
}

TEST_F(ClusterTest, AReservationIsGoodOnceForItsRoomOnItsServer) {
    auto a = Greeted(nodes[0].Port());
    a->Send(wire::CreateRoom{"11111", 4, false, true});
    a->Expect<wire::Joined>();
    auto other = Greeted(nodes[0].Port());
    other->Send(wire::CreateRoom{"22222", 4, false, true});
    other->Expect<wire::Joined>();

    auto b = Greeted(nodes[1].Port());
    b->Send(wire::JoinRoom{"11111"});
    const auto redirect = b->Expect<wire::Redirect>();
    auto c = Greeted(nodes[1].Port());
    c->Send(wire::JoinRoom{"11111"});
    const auto unused = c->Expect<wire::Redirect>();

    struct Case {
        const char* what;
        uint16_t port;
        std::string name;
        std::string reservation;
    };
    const std::string forged(48, 'a');
    const Case refused[] = {
        {"forged", nodes[0].Port(), "11111", forged},
        {"not hex", nodes[0].Port(), "11111", std::string(48, 'z')},
        {"short", nodes[0].Port(), "11111", redirect.reservation.substr(0, 40)},
        {"another secret", nodes[0].Port(), "11111", unused.reservation.substr(0, 16) + std::string(32, '0')},
        {"another room", nodes[0].Port(), "22222", unused.reservation},
        {"another server", nodes[2].Port(), "11111", unused.reservation},
    };
    for (const Case& test : refused) {
        auto socket = Greeted(test.port);
        socket->Send(wire::JoinRoom{test.name, test.reservation});
        const auto failed = socket->Expect<wire::Failed>();
        EXPECT_EQ(failed.code, ErrorCode::RoomDoesNotExist) << test.what;
    }

    auto [first, joined] = Follow(redirect);
    ASSERT_TRUE(std::holds_alternative<wire::Joined>(joined)) << wire::Encode(joined);
    // Used once: the same reservation again, for the same room, fails.
    auto [second, again] = Follow(redirect);
    const auto* failed = std::get_if<wire::Failed>(&again);
    ASSERT_TRUE(failed) << wire::Encode(again);
    EXPECT_EQ(failed->code, ErrorCode::RoomDoesNotExist);
    // `unused` was spent by the tries above that named it: any use spends a reservation, a failed one too.
    auto [third, late] = Follow(unused);
    EXPECT_TRUE(std::holds_alternative<wire::Failed>(late)) << wire::Encode(late);
    EXPECT_NE(nodes[0].service->MetricsText().find("moonfold_cluster_reservations_rejected_total"),
              std::string::npos);
}

TEST_F(ClusterTest, RedisAwayEveryServerServesAloneAndRejoinsWhenItIsBack) {
    redis.Stop();
    for (Node& node : nodes) ASSERT_TRUE(WaitUntil([&] { return !node.cluster->Active(); }));
    EXPECT_NE(HttpGet(nodes[0].Port(), "/healthz").body.find("degraded"), std::string::npos);
    EXPECT_NE(nodes[0].service->MetricsText().find("moonfold_cluster_connected 0"), std::string::npos);

    // Random matching goes on among the players of one server.
    auto a = Greeted(nodes[0].Port());
    a->Send(wire::CreateRoom{std::nullopt, 2, true, true});
    const auto room = a->Expect<wire::Joined>();
    auto b = Greeted(nodes[0].Port());
    b->Send(wire::JoinRandomRoom{});
    EXPECT_EQ(b->Expect<wire::Joined>().room.name, room.room.name);
    auto alone = Greeted(nodes[1].Port());
    alone->Send(wire::CreateRoom{"60606", 2, false, true});
    alone->Expect<wire::Joined>();
    auto c = Greeted(nodes[1].Port());
    c->Send(wire::JoinRoom{"60606"});
    c->Expect<wire::Joined>();

    ASSERT_TRUE(redis.Start());
    for (Node& node : nodes) ASSERT_TRUE(WaitUntil([&] { return node.cluster->Active(); }));
    EXPECT_EQ(HttpGet(nodes[0].Port(), "/healthz").body, "ok");
    EXPECT_NE(nodes[0].service->MetricsText().find("moonfold_cluster_redis_losses_total 1"),
              std::string::npos);

    // The rooms made meanwhile are listed again: a friend room of server 1 is found from server 2.
    auto d = Greeted(nodes[2].Port());
    const auto full = Until(*d, wire::JoinRoom{"60606"}, [](const wire::ServerMessage& m) {
        const auto* failed = std::get_if<wire::Failed>(&m);
        return failed && failed->code == ErrorCode::RoomDoesNotExist;
    });
    ASSERT_TRUE(std::holds_alternative<wire::Failed>(full)) << wire::Encode(full);
    EXPECT_EQ(std::get<wire::Failed>(full).code, ErrorCode::RoomFull);
    // And a new room of server 0 is met at random from server 2.
    auto e = Greeted(nodes[0].Port());
    e->Send(wire::CreateRoom{std::nullopt, 2, true, true});
    e->Expect<wire::Joined>();
    auto f = Greeted(nodes[2].Port());
    const auto answer = Until(*f, wire::JoinRandomRoom{}, IsFailure);
    ASSERT_TRUE(std::holds_alternative<wire::Redirect>(answer)) << wire::Encode(answer);
    auto [there, joined] = Follow(std::get<wire::Redirect>(answer));
    EXPECT_TRUE(std::holds_alternative<wire::Joined>(joined)) << wire::Encode(joined);
}

// The room client follows a redirect by itself: its owner sees one connection and one join.
TEST_F(ClusterTest, TheRoomClientFollowsARedirectByItself) {
    struct Player : net::RoomListener {
        explicit Player(uint16_t port) {
            client.SetServerUrl("ws://127.0.0.1:" + std::to_string(port));
            client.SetGameVersion("Test-1");
            client.AddListener(this);
        }
        ~Player() override { client.RemoveListener(this); }
        void OnConnectedToMaster() override { events.push_back("connected"); }
        void OnJoinedRoom() override { events.push_back("joined"); }
        void OnJoinRoomFailed(int32_t code, const std::string&) override {
            events.push_back("join failed " + std::to_string(code));
        }
        void OnPlayerEnteredRoom(int32_t actor) override {
            events.push_back("entered " + std::to_string(actor));
        }
        void OnRemoteCall(const net::RemoteCall& call) override { events.push_back("call " + call.method); }
        void OnDisconnected(const net::DisconnectCause&) override { events.push_back("disconnected"); }
        net::RoomClient client;
        std::vector<std::string> events;
    };
    Player a(nodes[0].Port());
    Player b(nodes[1].Port());
    auto pump = [&](const std::function<bool()>& done) {
        return WaitUntil([&] {
            a.client.Poll();
            b.client.Poll();
            return done();
        });
    };
    ASSERT_TRUE(a.client.Connect());
    ASSERT_TRUE(b.client.Connect());
    ASSERT_TRUE(pump([&] { return a.client.IsConnectedAndReady() && b.client.IsConnectedAndReady(); }));
    ASSERT_TRUE(a.client.CreateRoom("31337", 2, false));
    ASSERT_TRUE(pump([&] { return a.client.InRoom(); }));

    ASSERT_TRUE(b.client.JoinRoom("31337"));
    ASSERT_TRUE(pump([&] { return b.client.InRoom() && a.client.CurrentRoom()->PlayerCount() == 2; }));
    EXPECT_EQ(b.events, (std::vector<std::string>{"connected", "joined"}));
    EXPECT_EQ(b.client.LocalActor(), 2);
    ASSERT_TRUE(b.client.Call(0, "MovePiece", net::Target::Others, int32_t{7}));
    ASSERT_TRUE(pump([&] { return a.events.back() == "call MovePiece"; }));
}

// A server killed in the middle of a match: its players lose the connection, and within a few seconds
// no server sends anyone to its rooms.
TEST(ClusterFailureTest, AServerThatDiesLeavesTheDirectory) {
    MOONFOLD_REQUIRE_REDIS();
    RedisProcess redis;
    ASSERT_TRUE(redis.Start());
    server::ClusterSettings settings;
    settings.redis = *server::ParseRedisUrl(redis.Url());
    server::ServerSettings s;
    s.port = 0;
    s.maxMessagesPerSecond = 1e6;
    s.messageBurst = 1e6;
    AllowFailedJoins(s);
    s.cluster = std::make_shared<server::Cluster>(settings);
    server::Server survivor(s);
    survivor.Start();
    const auto& cluster = static_cast<const server::Cluster&>(*s.cluster);
    ASSERT_TRUE(WaitUntil([&] { return cluster.Active(); }));

    const uint16_t port = testing_support::FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string advertise = "ws://" + listen;
    std::vector<std::string> words = {
        MOONFOLD_SERVER_PROGRAM, "--listen", listen,        "--threads", "1", "--cluster", redis.Url(),
        "--advertise",           advertise,  "--log-level", "warn"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that is killed takes its server with it
        execv(MOONFOLD_SERVER_PROGRAM, argv.data());
        _exit(127);
    }
    ASSERT_GT(child, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};
    ASSERT_TRUE(WaitUntil([&] { return Health(port) == "ok"; }));

    TestSocket a(port);
    a.Hello();
    a.Send(wire::CreateRoom{"70707", 2, true, true});
    a.Expect<wire::Joined>();
    TestSocket b(survivor.Port());
    b.Hello();
    wire::ServerMessage answer;
    ASSERT_TRUE(WaitUntil([&] {
        b.Send(wire::JoinRoom{"70707"});
        answer = b.Read();
        return std::holds_alternative<wire::Redirect>(answer);
    }));
    TestSocket there(port);
    there.Hello();
    there.Send(wire::JoinRoom{"70707", std::get<wire::Redirect>(answer).reservation});
    there.Expect<wire::Joined>();
    a.Expect<wire::PlayerEntered>();
    a.Send(wire::Call{0, "MovePiece", wire::Target::Others, int32_t{1}, false});
    there.Expect<wire::CallNotice>();

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    reaper.pid = -1;
    EXPECT_TRUE(a.WaitForClose().closed);
    EXPECT_TRUE(there.WaitForClose().closed);

    // Its rooms are no one's destination any more, by name or at random.
    TestSocket c(survivor.Port());
    c.Hello();
    ASSERT_TRUE(WaitUntil([&] {
        c.Send(wire::JoinRoom{"70707"});
        const auto* failed = std::get_if<wire::Failed>(&(answer = c.Read()));
        return failed && failed->code == ErrorCode::RoomDoesNotExist;
    })) << wire::Encode(answer);
    c.Send(wire::JoinRandomRoom{});
    EXPECT_EQ(c.Expect<wire::Failed>().code, ErrorCode::NoRandomRoom);
    survivor.Stop();
}

}  // namespace
