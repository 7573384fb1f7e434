// The room service over real sockets on an ephemeral loopback port: HTTP endpoints, relaying, and what
// each kind of bad input is answered with. After each bad input another room must still work.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <thread>

#include "ClientFrames.h"
#include "TestSocket.h"
#include "net/wire/Codes.h"
#include "server/EmbeddedServer.h"
#include "server/Server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ClientFrame;
using testing_support::HttpGet;
using testing_support::TestSocket;

server::ServerSettings TestSettings() {
    server::ServerSettings s;
    s.port = 0;
    s.maxMessagesPerSecond = 100000;
    s.messageBurst = 100000;
    s.shutdownGrace = 2000ms;
    // These cases are about connections that end; held sessions and resumes have their own (ResumeTest).
    s.resumeGrace = 0ms;
    s.lobby.roomsBeforeNextHome = 1;  // on four threads, rooms on every one of them
    return s;
}

// Every case runs on one I/O thread and on four, where the sessions of a room move to the room's thread.
class ServerTest : public ::testing::TestWithParam<int> {
  protected:
    void Start(server::ServerSettings s = TestSettings()) {
        s.threads = GetParam();
        service = std::make_unique<server::Server>(s);
        service->Start();
        port = service->Port();
    }
    void SetUp() override { Start(); }
    void TearDown() override { service->Stop(); }

    // Two sockets in one room: `a` created it (actor 1, master), `b` joined (actor 2).
    struct Pair {
        std::unique_ptr<TestSocket> a, b;
    };
    Pair MakePair(const std::string& name) {
        Pair p{std::make_unique<TestSocket>(port), std::make_unique<TestSocket>(port)};
        p.a->Hello();
        p.b->Hello();
        p.a->Send(wire::CreateRoom{name, 2, false, true});
        p.a->Expect<wire::Joined>();
        p.b->Send(wire::JoinRoom{name});
        EXPECT_EQ(p.b->Expect<wire::Joined>().actor, 2);
        EXPECT_EQ(p.a->Expect<wire::PlayerEntered>().actor, 2);
        return p;
    }

    static void ExpectRelays(Pair& p, int32_t value) {
        p.a->Send(wire::Call{0, "Probe", wire::Target::Others, value, false});
        auto call = p.b->Expect<wire::CallNotice>();
        EXPECT_EQ(call.arg, wire::Argument(value));
        EXPECT_EQ(call.sender, 1);
    }

    std::string Metrics() { return HttpGet(port, "/metrics").body; }

    int64_t Metric(const std::string& name) { return testing_support::MetricOf(port, name); }
    bool MetricBecomes(const std::string& name, int64_t expected) {
        return testing_support::MetricBecomes(port, name, expected);
    }

    std::unique_ptr<server::Server> service;
    uint16_t port = 0;
};

INSTANTIATE_TEST_SUITE_P(Threads, ServerTest, ::testing::Values(1, 4), testing_support::ThreadsName);

TEST_P(ServerTest, HealthzSaysOkAndMetricsCountRoomsAndRelays) {
    auto health = HttpGet(port, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
    EXPECT_EQ(HttpGet(port, "/nothing").status, 404);

    auto pair = MakePair("1");
    ExpectRelays(pair, 5);
    std::string metrics = Metrics();
    EXPECT_NE(metrics.find("moonfold_rooms 1\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("moonfold_sessions 2\n"), std::string::npos);
    EXPECT_NE(metrics.find("# TYPE moonfold_messages_relayed_total counter"), std::string::npos);
    EXPECT_NE(metrics.find("moonfold_closes_total{cause=\"rate\"} 0"), std::string::npos);
    EXPECT_NE(metrics.find("process_cpu_seconds_total"), std::string::npos);
}

// The sessions of a room move to the room's thread as they join: calls written right behind the join (read
// with it) and calls sent to a joiner on its way all arrive, each sender's in the order it sent them.
TEST_P(ServerTest, EveryCallArrivesInOrderWhileSessionsMoveToTheirRoom) {
    constexpr int Rooms = 8;
    constexpr int Calls = 40;
    auto calls = [](const char* method) {
        std::string frames;
        for (int i = 0; i < Calls; ++i)
            frames +=
                ClientFrame(1, true, wire::Encode(wire::Call{0, method, wire::Target::Others, i, false}));
        return frames;
    };
    std::vector<Pair> pairs;
    for (int r = 0; r < Rooms; ++r) {
        Pair p{std::make_unique<TestSocket>(port), std::make_unique<TestSocket>(port)};
        p.a->Hello();
        p.b->Hello();
        const std::string name = "order" + std::to_string(r);
        p.a->Send(wire::CreateRoom{name, 2, false, true});
        p.a->Expect<wire::Joined>();
        p.b->SendRaw(ClientFrame(1, true, wire::Encode(wire::JoinRoom{name})) + calls("FromJoiner"));
        pairs.push_back(std::move(p));
    }
    for (Pair& p : pairs) {
        EXPECT_EQ(p.a->Expect<wire::PlayerEntered>().actor, 2);
        p.a->SendRaw(calls("FromCreator"));  // the joiner may still be on its way
    }
    auto expectCalls = [](TestSocket& socket, int32_t sender, const char* method) {
        for (int i = 0; i < Calls; ++i) {
            auto call = socket.Expect<wire::CallNotice>();
            EXPECT_EQ(call.sender, sender);
            EXPECT_EQ(call.method, method);
            ASSERT_EQ(call.arg, wire::Argument(i)) << "call " << i << " of " << method;
        }
    };
    for (Pair& p : pairs) {
        EXPECT_EQ(p.b->Expect<wire::Joined>().actor, 2);
        expectCalls(*p.b, 1, "FromCreator");
        expectCalls(*p.a, 2, "FromJoiner");
    }
    const int64_t moved = Metric("moonfold_sessions_moved_total");
    if (GetParam() == 1) {
        EXPECT_EQ(moved, 0);
    } else {
        EXPECT_GT(moved, 0) << "rooms are spread over the threads, and so are new connections";
    }
}

// Each I/O thread counts the messages it handles on its own; /metrics adds them up: rooms on every thread
// relay, and the totals grow by exactly what all of them did.
TEST_P(ServerTest, MessageCountsOfEveryThreadAddUp) {
    constexpr int Rooms = 8;
    constexpr int Calls = 5;
    std::vector<Pair> pairs;
    for (int r = 0; r < Rooms; ++r) pairs.push_back(MakePair("count" + std::to_string(r)));
    const int64_t received = Metric("moonfold_messages_received_total");
    const int64_t bytesReceived = Metric("moonfold_bytes_received_total");
    const int64_t relayed = Metric("moonfold_messages_relayed_total");
    const int64_t sent = Metric("moonfold_messages_sent_total");
    int64_t callBytes = 0;
    for (int i = 0; i < Calls; ++i) {
        for (Pair& p : pairs) {
            const wire::Call call{0, "Count", wire::Target::Others, i, false};
            callBytes += static_cast<int64_t>(wire::Encode(call).size());
            p.a->Send(call);
        }
    }
    for (Pair& p : pairs) {
        for (int i = 0; i < Calls; ++i) EXPECT_EQ(p.b->Expect<wire::CallNotice>().arg, wire::Argument(i));
    }
    EXPECT_EQ(Metric("moonfold_messages_received_total") - received, Rooms * Calls);
    EXPECT_EQ(Metric("moonfold_bytes_received_total") - bytesReceived, callBytes);
    EXPECT_EQ(Metric("moonfold_messages_relayed_total") - relayed, Rooms * Calls);
    EXPECT_EQ(Metric("moonfold_messages_sent_total") - sent, Rooms * Calls);
}

// Writes `request` on a fresh connection and returns everything the server sends until it ends the
// connection.
std::string RawExchange(uint16_t port, const std::string& request) {
    namespace asio = boost::asio;
    asio::io_context context;
    boost::beast::tcp_stream stream(context);
    stream.expires_after(TestSocket::Patience);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(stream, asio::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    asio::read(stream, asio::dynamic_buffer(answer), ec);
    return answer;
}

std::string Upgrade(const std::string& headers) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" + headers +
           "\r\n";
}

// An upgrade with a key that is not 16 bytes of base64 is answered 400, and so is one that breaks another
// rule of the handshake; neither counts as a fault of the server.
TEST_P(ServerTest, ABrokenUpgradeIsAnswered400AndCountedAsTheClientsMistake) {
    const std::string version = "Sec-WebSocket-Version: 13\r\n";
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"no key", Upgrade(version)},
        {"a short key", Upgrade(version + "Sec-WebSocket-Key: abc\r\n")},
        {"a key of 15 bytes", Upgrade(version + "Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAA\r\n")},
        {"a key that is not base64", Upgrade(version + "Sec-WebSocket-Key: !!!!!!!!!!!!!!!!!!!!!!==\r\n")},
        {"no version", Upgrade("Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string answer = RawExchange(port, c.request);
        EXPECT_EQ(answer.rfind("HTTP/1.1 4", 0), 0u) << answer;
        EXPECT_EQ(answer.find("101"), std::string::npos) << answer;
    }
    EXPECT_EQ(RawExchange(port, Upgrade(version + "Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAA\r\n"))
                  .rfind("HTTP/1.1 400", 0),
              0u);
    const std::string good = RawExchange(port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(good.rfind("HTTP/1.1 404", 0), 0u) << "plain requests are still served";
    EXPECT_EQ(RawExchange(port, "NOT HTTP AT ALL\r\n\r\n"), "");
    EXPECT_TRUE(MetricBecomes("moonfold_closes_total{cause=\"bad_request\"}", 7));
    EXPECT_EQ(Metric("moonfold_closes_total{cause=\"error\"}"), 0);
    TestSocket fine(port);
    fine.Hello();
}

// A client need not wait for the 101: frames written right behind the upgrade request are its first
// messages, read like any other (here a hello, answered with the welcome, then a ping frame).
TEST_P(ServerTest, FramesSentWithTheUpgradeRequestAreRead) {
    namespace asio = boost::asio;
    asio::io_context context;
    boost::beast::tcp_stream stream(context);
    stream.expires_after(TestSocket::Patience);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    const std::string hello = wire::Encode(wire::Request{wire::Hello{"Test-1", 42}});
    asio::write(
        stream,
        asio::buffer(Upgrade("Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n") +
                     ClientFrame(1, true, hello) + ClientFrame(9, true, "early")));
    std::string answer;
    const size_t headerEnd = asio::read_until(stream, asio::dynamic_buffer(answer), "\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
    answer.erase(0, headerEnd);
    // The welcome (a text frame, short enough for a one-byte length), then the pong of the ping frame.
    auto frame = [&](uint8_t opcode) {
        while (answer.size() < 2 || answer.size() < 2u + static_cast<uint8_t>(answer[1])) {
            char chunk[256];
            const size_t n = stream.read_some(asio::buffer(chunk));
            answer.append(chunk, n);
        }
        EXPECT_EQ(static_cast<uint8_t>(answer[0]), 0x80 | opcode);
        const size_t length = static_cast<uint8_t>(answer[1]);
        std::string payload = answer.substr(2, length);
        answer.erase(0, 2 + length);
        return payload;
    };
    auto welcome = wire::ParseServerMessage(frame(1));
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(std::holds_alternative<wire::Welcome>(*welcome.value));
    EXPECT_EQ(std::get<wire::Welcome>(*welcome.value).t, 42u);
    EXPECT_EQ(frame(10), "early");
}

TEST_P(ServerTest, ASenderClaimIsReplacedByTheSenderTheServerKnows) {
    auto pair = MakePair("1");
    pair.b->SendText(
        R"({"op":"call","sender":1,"object":0,"method":"ShowResult","target":"others","arg":1})");
    auto call = pair.a->Expect<wire::CallNotice>();
    EXPECT_EQ(call.sender, 2);
    pair.b->SendText(R"({"op":"setProperties","sender":1,"properties":{"MINETimer":5}})");
    EXPECT_EQ(pair.a->Expect<wire::PropertiesChanged>().sender, 2);
}

TEST_P(ServerTest, PingsAnswerWithTheServerClock) {
    TestSocket s(port);
    s.Send(wire::Ping{123});
    auto first = s.Expect<wire::Pong>();
    EXPECT_EQ(first.t, 123u);
    std::this_thread::sleep_for(20ms);
    s.Send(wire::Ping{124});
    auto second = s.Expect<wire::Pong>();
    EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(second.serverTime) -
                                   static_cast<uint32_t>(first.serverTime)),
              20);
}

struct BadInput {
    const char* what;
    bool inRoom;       // sent from a connection that is in a room
    std::string text;  // empty: see `kind`
    enum class Kind { Text, Binary, Oversized } kind;
    uint16_t code;
};

TEST_P(ServerTest, EachBadInputGetsItsCloseCodeAndOtherRoomsGoOn) {
    auto bystanders = MakePair("bystanders");
    const BadInput cases[] = {
        {"not JSON", false, "{\"op\":", BadInput::Kind::Text, wire::CloseCode::InvalidPayload},
        {"not an object", false, "[1,2]", BadInput::Kind::Text, wire::CloseCode::InvalidPayload},
        {"not UTF-8", false, "{\"op\":\"join\",\"name\":\"\xff\xfe\"}", BadInput::Kind::Text,
         wire::CloseCode::InvalidPayload},
        {"an unknown op", false, R"({"op":"explode"})", BadInput::Kind::Text, wire::CloseCode::ProtocolError},
        {"no op", false, R"({"name":"1"})", BadInput::Kind::Text, wire::CloseCode::ProtocolError},
        {"a number for a name", false, R"({"op":"join","name":5})", BadInput::Kind::Text,
         wire::CloseCode::ProtocolError},
        {"a fraction for an int", true, R"({"op":"call","method":"M","target":"all","arg":1.5})",
         BadInput::Kind::Text, wire::CloseCode::ProtocolError},
        {"an int over 32 bits", true, R"({"op":"setProperties","properties":{"k":4294967296}})",
         BadInput::Kind::Text, wire::CloseCode::ProtocolError},
        {"an unknown target", true, R"({"op":"call","method":"M","target":"everyone","arg":1})",
         BadInput::Kind::Text, wire::CloseCode::ProtocolError},
        {"a second hello", false, R"({"op":"hello","version":"Test-1","t":0})", BadInput::Kind::Text,
         wire::CloseCode::ProtocolError},
        {"a binary frame", false, "", BadInput::Kind::Binary, wire::CloseCode::UnsupportedData},
        {"a frame over the limit", false, "", BadInput::Kind::Oversized, wire::CloseCode::MessageTooBig},
        {"a property write from outside a room", false,
         R"({"op":"setProperties","properties":{"MINETimer":1}})", BadInput::Kind::Text,
         wire::CloseCode::PolicyViolation},
        {"a call from outside a room", false,
         R"({"op":"call","method":"MovePiece","target":"all","arg":[1,2]})", BadInput::Kind::Text,
         wire::CloseCode::PolicyViolation},
        {"a key over the limit", true,
         "{\"op\":\"setProperties\",\"properties\":{\"" + std::string(65, 'k') + "\":1}}",
         BadInput::Kind::Text, wire::CloseCode::PolicyViolation},
    };
    int probe = 0;
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.what);
        TestSocket bad(port);
        bad.Hello();
        if (c.inRoom) {
            bad.Send(wire::CreateRoom{std::nullopt, 2, true, true});
            bad.Expect<wire::Joined>();
        }
        switch (c.kind) {
            case BadInput::Kind::Text:
                bad.SendText(c.text);
                break;
            case BadInput::Kind::Binary:
                bad.SendBinary("\x01\x02");
                break;
            case BadInput::Kind::Oversized:
                bad.SendText(std::string(TestSettings().maxFrameBytes + 1, ' '));
                break;
        }
        auto closed = bad.WaitForClose();
        EXPECT_EQ(closed.code, c.code) << closed.reason;
        ExpectRelays(bystanders, ++probe);
    }
    std::string metrics = Metrics();
    EXPECT_NE(metrics.find("moonfold_closes_total{cause=\"too_big\"} 1"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("moonfold_closes_total{cause=\"not_in_room\"} 2"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("moonfold_rooms 1\n"), std::string::npos) << "the bad rooms are gone";
}

// However connections end (closed by the server for bad input, flooding, dropped mid-room, left politely),
// each frees its session, its seat and its room: rounds of them leave the server where it was.
TEST_P(ServerTest, EndedConnectionsLeaveNothingBehind) {
    auto bystanders = MakePair("bystanders");
    const int64_t connections = Metric("moonfold_connections");  // the pair and the metrics request
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            auto pair = MakePair("r" + std::to_string(round));
            pair.b->SendText(R"({"op":"setProperties","properties":{"k":1.5}})");
            EXPECT_EQ(pair.b->WaitForClose().code, wire::CloseCode::ProtocolError);
            EXPECT_EQ(pair.a->Expect<wire::PlayerLeft>().actor, 2);
            pair.a->SendText(std::string(TestSettings().maxFrameBytes + 1, '['));
            EXPECT_EQ(pair.a->WaitForClose().code, wire::CloseCode::MessageTooBig);
        }
        {
            auto pair = MakePair("dropped" + std::to_string(round));
            pair.a->Send(wire::SetProperties{{{"userData1", std::string(4000, 'x')}}});
            pair.b->Expect<wire::PropertiesChanged>();
            pair.b.reset();  // the TCP connection breaks with no closing handshake
            EXPECT_EQ(pair.a->Expect<wire::PlayerLeft>().actor, 2);
            pair.a->Send(wire::LeaveRoom{});
            pair.a->Expect<wire::Left>();
        }
        for (int i = 0; i < 5; ++i) {
            TestSocket idle(port);
            idle.Send(wire::Ping{1});
            idle.Expect<wire::Pong>();
        }
        ExpectRelays(bystanders, round);
        EXPECT_TRUE(MetricBecomes("moonfold_sessions", 2));
        EXPECT_TRUE(MetricBecomes("moonfold_players", 2));
        EXPECT_TRUE(MetricBecomes("moonfold_rooms", 1));
        EXPECT_TRUE(MetricBecomes("moonfold_connections", connections));
    }
}

// The server reads WebSocket frames itself: a request in fragments, with a ping among them, is one request,
// and the ping is answered.
TEST_P(ServerTest, FragmentsMakeOneRequestAndPingsAreAnswered) {
    auto pair = MakePair("fragments");
    const std::string call = R"({"op":"call","object":0,"method":"Probe","target":"others","arg":7})";
    pair.a->SendRaw(ClientFrame(1, false, call.substr(0, 10)) + ClientFrame(9, true, "hi") +
                    ClientFrame(0, false, call.substr(10, 20)) + ClientFrame(0, true, call.substr(30)));
    auto relayed = pair.b->Expect<wire::CallNotice>();
    EXPECT_EQ(relayed.arg, wire::Argument(7));
    EXPECT_EQ(relayed.sender, 1);
    pair.a->Send(wire::Ping{3});
    EXPECT_EQ(pair.a->Expect<wire::Pong>().t, 3u);
    EXPECT_EQ(pair.a->Pongs(), 1) << "the answer to the WebSocket ping came before the pong message";
}

TEST_P(ServerTest, FramesThatBreakTheWebSocketRulesCloseWithTheirCode) {
    auto bystanders = MakePair("bystanders");
    const std::string half(40000, ' ');
    const struct {
        const char* what;
        std::string bytes;
        uint16_t code;
    } cases[] = {
        {"an unmasked frame", ClientFrame(1, true, R"({"op":"leave"})", false),
         wire::CloseCode::ProtocolError},
        {"a reserved opcode", ClientFrame(3, true, "x"), wire::CloseCode::ProtocolError},
        {"fragments over the size limit", ClientFrame(1, false, half) + ClientFrame(0, true, half),
         wire::CloseCode::MessageTooBig},
    };
    int probe = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSocket bad(port);
        bad.Hello();
        bad.SendRaw(c.bytes);
        EXPECT_EQ(bad.WaitForClose().code, c.code);
        ExpectRelays(bystanders, ++probe);
    }
    EXPECT_TRUE(MetricBecomes("moonfold_closes_total{cause=\"invalid\"}", 2));
    EXPECT_TRUE(MetricBecomes("moonfold_closes_total{cause=\"too_big\"}", 1));
    EXPECT_TRUE(MetricBecomes("moonfold_closes_total{cause=\"error\"}", 0));
}

// A client that closes gets its own code back (the closing handshake), and its seat is freed.
TEST_P(ServerTest, AClientsCloseIsAnsweredWithItsCode) {
    auto pair = MakePair("bye");
    pair.b->SendRaw(ClientFrame(8, true, std::string("\x0f\xa0", 2) + "bye"));
    EXPECT_EQ(pair.b->WaitForClose().code, 4000);
    EXPECT_EQ(pair.a->Expect<wire::PlayerLeft>().actor, 2);
    EXPECT_TRUE(MetricBecomes("moonfold_closes_total{cause=\"client\"}", 1));
}

TEST_P(ServerTest, AFloodIsClosedWith1008) {
    service->Stop();
    auto s = TestSettings();
    s.maxMessagesPerSecond = 50;
    s.messageBurst = 100;
    Start(s);
    auto bystanders = MakePair("calm");
    TestSocket flood(port);
    flood.Hello();
    for (int i = 0; i < 400; ++i) flood.Send(wire::Ping{static_cast<uint32_t>(i)});
    auto closed = flood.WaitForClose();
    EXPECT_EQ(closed.code, wire::CloseCode::PolicyViolation);
    EXPECT_NE(closed.reason.find("messages a second"), std::string::npos) << closed.reason;
    ExpectRelays(bystanders, 1);
}

// What the server answered before a client broke a limit reaches the client before the close frame.
TEST_P(ServerTest, RepliesBeforeALimitIsBrokenAreSentBeforeTheClose) {
    service->Stop();
    auto s = TestSettings();
    s.maxMessagesPerSecond = 50;
    s.messageBurst = 100;
    Start(s);
    auto ping = [](uint32_t t) { return ClientFrame(1, true, wire::Encode(wire::Request{wire::Ping{t}})); };
    const struct {
        const char* what;
        size_t pings;  // sent first, in the same write as what breaks the limit
        std::string breaking;
        std::string reason;
    } cases[] = {
        {"a key over the limit", 3,
         ClientFrame(1, true,
                     "{\"op\":\"setProperties\",\"properties\":{\"" + std::string(65, 'k') + "\":1}}"),
         "key"},
        {"more messages than the burst", 120, "", "messages a second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSocket client(port);
        client.Hello();
        client.Send(wire::CreateRoom{std::nullopt, 2, true, true});
        client.Expect<wire::Joined>();
        std::string bytes;
        for (uint32_t i = 0; i < c.pings; ++i) bytes += ping(i);
        client.SendRaw(bytes + c.breaking);
        uint32_t pongs = 0;
        while (auto text = client.ReadText()) {
            auto pong = wire::ParseServerMessage(*text);
            ASSERT_TRUE(pong && std::holds_alternative<wire::Pong>(*pong.value)) << *text;
            EXPECT_EQ(std::get<wire::Pong>(*pong.value).t, pongs);
            ++pongs;
        }
        EXPECT_EQ(client.Closed().code, wire::CloseCode::PolicyViolation);
        EXPECT_NE(client.Closed().reason.find(c.reason), std::string::npos) << client.Closed().reason;
        if (c.breaking.empty()) {
            EXPECT_GE(pongs, 98u) << "the burst, less the hello and the create";
            EXPECT_LT(pongs, c.pings);
        } else {
            EXPECT_EQ(pongs, c.pings);
        }
    }
}

TEST_P(ServerTest, GuessingRoomNumbersEndsTheConnection) {
    TestSocket guesser(port);
    guesser.Hello();
    for (int i = 0; i < 10; ++i) {
        guesser.Send(wire::JoinRoom{std::to_string(10000 + i)});
        EXPECT_EQ(guesser.Expect<wire::Failed>().code, wire::ErrorCode::RoomDoesNotExist);
    }
    guesser.Send(wire::JoinRoom{"10010"});
    EXPECT_EQ(guesser.WaitForClose().code, wire::CloseCode::PolicyViolation);
}

// Behind a proxy the server counts failed joins against the address the proxy reports, not the proxy's own.
TEST_P(ServerTest, JoinFailuresCountAgainstTheAddressTheProxyReports) {
    service->Stop();
    auto s = TestSettings();
    s.clientAddressHeader = "X-Real-IP";
    s.lobby.joinFailuresPerMinute = 10;
    s.lobby.joinFailuresPerAddressPerMinute = 3;
    Start(s);
    for (const char* address : {"198.51.100.1", "2001:db8:1:2:aaaa::1"}) {
        SCOPED_TRACE(address);
        TestSocket first(port, 0, address);
        first.Hello();
        for (int i = 0; i < 2; ++i) {
            first.Send(wire::JoinRoom{std::to_string(i)});
            EXPECT_EQ(first.Expect<wire::Failed>().code, wire::ErrorCode::RoomDoesNotExist);
        }
        // Another connection from the same address (for IPv6: the same /64) shares the count.
        const std::string sibling =
            std::string(address).find(':') != std::string::npos ? "2001:db8:1:2:bbbb::9" : address;
        TestSocket second(port, 0, sibling);
        second.Hello();
        second.Send(wire::JoinRoom{"2"});
        EXPECT_EQ(second.Expect<wire::Failed>().code, wire::ErrorCode::RoomDoesNotExist);
        second.Send(wire::JoinRoom{"3"});
        auto closed = second.WaitForClose();
        EXPECT_EQ(closed.code, wire::CloseCode::PolicyViolation);
        EXPECT_NE(closed.reason.find("address"), std::string::npos) << closed.reason;
    }
    TestSocket other(port, 0, "198.51.100.2");
    other.Hello();
    other.Send(wire::JoinRoom{"4"});
    EXPECT_EQ(other.Expect<wire::Failed>().code, wire::ErrorCode::RoomDoesNotExist);
}

// A member that reads nothing cannot make the server hold an unbounded queue for it: it is closed as too
// slow, its seat is freed, and the sender goes on.
TEST_P(ServerTest, ASlowReaderIsClosedAndItsRoomGoesOn) {
    service->Stop();
    auto s = TestSettings();
    s.maxSendQueueBytes = 64 * 1024;
    s.handshakeTimeout = 500ms;
    Start(s);
    auto fast = std::make_unique<TestSocket>(port);
    auto slow = std::make_unique<TestSocket>(port, 4096);
    fast->Hello();
    slow->Hello();
    fast->Send(wire::CreateRoom{"slow", 2, false, true});
    fast->Expect<wire::Joined>();
    slow->Send(wire::JoinRoom{"slow"});
    slow->Expect<wire::Joined>();
    fast->Expect<wire::PlayerEntered>();

    const std::vector<int32_t> bulk(200, 123456789);  // about 2 KB a message
    bool freed = false;
    for (int i = 0; i < 20000 && !freed; ++i) {
        fast->Send(wire::Call{0, "Bulk", wire::Target::Others, bulk, false});
        if (i % 100 == 99) {
            fast->Send(wire::Ping{0});
            // Either the pong or, once the queue overflowed, the notice that the seat is free.
            for (;;) {
                auto m = fast->Read();
                if (std::holds_alternative<wire::Pong>(m)) break;
                if (auto* left = std::get_if<wire::PlayerLeft>(&m)) {
                    EXPECT_EQ(left->actor, 2);
                    freed = true;
                    break;
                }
            }
        }
    }
    ASSERT_TRUE(freed);
    std::string metrics = Metrics();
    EXPECT_NE(metrics.find("moonfold_closes_total{cause=\"slow_reader\"} 1"), std::string::npos) << metrics;
    auto closed = slow->WaitForClose();
    EXPECT_TRUE(closed.closed);
    if (closed.code != 0) {
        EXPECT_EQ(closed.code, wire::CloseCode::PolicyViolation);
    }
    fast->Send(wire::Ping{1});
    for (int i = 0; i < 100 && fast->Expect<wire::Pong>().t != 1u; ++i) {
    }
}

// Unfinished frames and send queues of all connections together stay under --max-buffered-bytes: over it
// the largest holder is closed with 1013, not the connection whose bytes came last, and the others go on.
TEST_P(ServerTest, OverTheBufferLimitTheLargestHolderIsClosed) {
    service->Stop();
    auto s = TestSettings();
    s.maxBufferedBytes = 100 * 1024;
    Start(s);
    const std::string gauge = "moonfold_buffered_bytes";
    const std::string memoryCloses = "moonfold_closes_total{cause=\"memory\"}";
    // A ping request padded to `bytes`, as one frame; its first `held` bytes are sent, the rest later.
    auto paddedPing = [](uint32_t t, size_t bytes) {
        std::string text = "{\"op\":\"ping\",\"t\":" + std::to_string(t);
        text += std::string(bytes - text.size() - 1, ' ') + "}";
        return ClientFrame(1, true, text);
    };
    // Waits until the gauge moves past `from` (each partial frame raises it) or someone was closed for it.
    auto awaitChange = [&](int64_t from) {
        const auto deadline = std::chrono::steady_clock::now() + TestSocket::Patience;
        for (;;) {
            const int64_t now = Metric(gauge);
            if (now > from || Metric(memoryCloses) > 0) return now;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << gauge << " stayed at " << now;
                return now;
            }
            std::this_thread::sleep_for(5ms);
        }
    };

    TestSocket big(port);
    big.Hello();
    const std::string bigFrame = paddedPing(0, 60000);
    big.SendRaw(bigFrame.substr(0, 30000));  // holds at least 30 KB, at most 60 KB: under the limit alone
    int64_t held = awaitChange(0);
    struct Small {
        std::unique_ptr<TestSocket> socket;
        std::string rest;
    };
    std::vector<Small> smalls;
    for (uint32_t i = 1; Metric(memoryCloses) == 0 && i <= 40; ++i) {
        // 8 KB held each, at most 16 KB: always less than the big one.
        Small small{std::make_unique<TestSocket>(port), paddedPing(i, 12000)};
        small.socket->Hello();
        small.socket->SendRaw(small.rest.substr(0, 8000));
        small.rest.erase(0, 8000);
        smalls.push_back(std::move(small));
        held = awaitChange(held);
    }
    ASSERT_EQ(Metric(memoryCloses), 1);
    auto closed = big.WaitForClose();
    EXPECT_EQ(closed.code, wire::CloseCode::TryAgainLater) << closed.reason;
    for (size_t i = 0; i < smalls.size(); ++i) {
        smalls[i].socket->SendRaw(smalls[i].rest);
        EXPECT_EQ(smalls[i].socket->Expect<wire::Pong>().t, i + 1);
    }
    EXPECT_GE(smalls.size(), 3u) << "the limit needs more than the big holder and one small one";
    EXPECT_EQ(Metric(memoryCloses), 1);
}

TEST_P(ServerTest, ConnectionsOverTheLimitAreToldToTryAgainLater) {
    service->Stop();
    auto s = TestSettings();
    s.maxConnections = 2;
    Start(s);
    TestSocket first(port);
    TestSocket second(port);
    first.Hello();
    second.Hello();
    TestSocket third(port);
    EXPECT_EQ(third.WaitForClose().code, wire::CloseCode::TryAgainLater);
    first.Send(wire::Ping{9});
    EXPECT_EQ(first.Expect<wire::Pong>().t, 9u);
}

TEST_P(ServerTest, ASilentClientIsDroppedAfterTheIdleTimeout) {
    service->Stop();
    auto s = TestSettings();
    // Long enough that `a`, which reads only from time to time while the pair is made, is never taken for
    // idle.
    s.idleTimeout = 1s;
    Start(s);
    auto pair = MakePair("idle");
    // `b` never reads again, so it cannot answer the server's keep-alive pings; `a` reads and answers.
    auto left = pair.a->Expect<wire::PlayerLeft>();
    EXPECT_EQ(left.actor, 2);
    EXPECT_NE(Metrics().find("moonfold_closes_total{cause=\"idle\"} 1"), std::string::npos);
}

TEST_P(ServerTest, StopClosesEveryConnectionWith1001) {
    auto pair = MakePair("1");
    TestSocket lonely(port);
    lonely.Hello();
    std::thread stopper([&] { service->Stop(); });
    EXPECT_EQ(pair.a->WaitForClose().code, wire::CloseCode::GoingAway);
    EXPECT_EQ(pair.b->WaitForClose().code, wire::CloseCode::GoingAway);
    EXPECT_EQ(lonely.WaitForClose().code, wire::CloseCode::GoingAway);
    stopper.join();
}

TEST(EmbeddedServerTest, StartsWhenThePortIsFreeAndStepsAsideWhenItIsTaken) {
    server::EmbeddedServer first;
    ASSERT_TRUE(first.Start("127.0.0.1", 0));
    const uint16_t port = first.Port();
    server::EmbeddedServer second;
    EXPECT_FALSE(second.Start("127.0.0.1", port));
    EXPECT_FALSE(second.Running());
    EXPECT_EQ(HttpGet(port, "/healthz").body, "ok");
    first.Stop();
    EXPECT_TRUE(second.Start("127.0.0.1", port)) << "the port is free again";
}

TEST(EmbeddedServerTest, AGivenServerAddressIsUsedAsItIs) {
    auto given = server::ChooseRoomService(std::string("ws://example.invalid:9000"));
    EXPECT_EQ(given.url, "ws://example.invalid:9000");
    EXPECT_FALSE(given.embedded);
    auto wrong = server::ChooseRoomService(std::string("http://host:1"));
    EXPECT_FALSE(wrong.error.empty());
}

// The program itself: it answers /healthz on the address it was given and ends with 0 on SIGTERM or SIGINT,
// closing its connections with 1001.
// moonfold-server in a child process on a free loopback port, for what only a process can do: take a
// signal, be paused (SIGSTOP) as an overloaded host or a debugger would pause it. The destructor ends it.
class ServerProcess {
  public:
    explicit ServerProcess(const std::vector<std::string>& flags) {
        {
            boost::asio::io_context context;
            boost::asio::ip::tcp::acceptor probe(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
            port = probe.local_endpoint().port();
        }
        std::vector<std::string> args{"moonfold-server", "--listen", "127.0.0.1:" + std::to_string(port),
                                      "--log-level", "warn"};
        args.insert(args.end(), flags.begin(), flags.end());
        pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(MOONFOLD_SERVER_PROGRAM, argv.data());
            _exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + TestSocket::Patience;
        while (!healthy && pid > 0 && std::chrono::steady_clock::now() < deadline) {
            try {
                healthy = HttpGet(port, "/healthz").body == "ok";
            } catch (const std::exception&) {
                std::this_thread::sleep_for(10ms);
            }
        }
    }
    ~ServerProcess() {
        if (pid <= 0 || exited) return;
        kill(pid, SIGCONT);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Stops the whole process for `pause` (every thread, as SIGSTOP does), then lets it go on.
    void Pause(std::chrono::milliseconds pause) const {
        int status = 0;
        kill(pid, SIGSTOP);
        waitpid(pid, &status, WUNTRACED);  // returns once it is stopped
        std::this_thread::sleep_for(pause);
        kill(pid, SIGCONT);
    }

    // Sends `signal` and returns the exit status (-1 when it did not exit normally).
    int SignalAndWait(int signal) {
        kill(pid, signal);
        int status = 0;
        exited = waitpid(pid, &status, 0) == pid;
        return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int64_t Metric(const std::string& name) const {
        std::string text = HttpGet(port, "/metrics").body;
        auto at = text.find("\n" + name + " ");
        return at == std::string::npos ? -1 : std::stoll(text.substr(at + name.size() + 2));
    }

    uint16_t port = 0;
    bool healthy = false;

  private:
    pid_t pid = -1;
    bool exited = false;
};

class ServerProgramTest : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Signals, ServerProgramTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

TEST_P(ServerProgramTest, ServesUntilTheSignalThenExitsCleanly) {
    ServerProcess server({"--threads", "2"});
    ASSERT_TRUE(server.healthy);
    TestSocket player(server.port);
    player.Hello();
    std::thread waiter([&] { EXPECT_EQ(player.WaitForClose().code, wire::CloseCode::GoingAway); });
    EXPECT_EQ(server.SignalAndWait(GetParam()), 0);
    waiter.join();
}

// After a pause of the server longer than the idle timeout, clients that kept reading (and so answer the
// server's ping) keep their seats: a client is dropped only after a ping it left unanswered.
TEST(ServerStallTest, QuietClientsOutliveAPauseLongerThanTheIdleTimeout) {
    ServerProcess server({"--idle-timeout", "1"});
    ASSERT_TRUE(server.healthy);
    TestSocket a(server.port), b(server.port);
    a.Hello();
    b.Hello();
    a.Send(wire::CreateRoom{"quiet", 3, false, true});
    a.Expect<wire::Joined>();
    b.Send(wire::JoinRoom{"quiet"});
    b.Expect<wire::Joined>();
    a.Expect<wire::PlayerEntered>();
    // Both only read (answering pings as every WebSocket library does) until a third player comes in.
    auto awaitEntry = [](TestSocket& socket) { EXPECT_EQ(socket.Expect<wire::PlayerEntered>().actor, 3); };
    std::thread readA(awaitEntry, std::ref(a)), readB(awaitEntry, std::ref(b));
    server.Pause(1300ms);
    std::this_thread::sleep_for(300ms);  // the sweep has looked at both by now
    TestSocket c(server.port);
    c.Hello();
    c.Send(wire::JoinRoom{"quiet"});
    c.Expect<wire::Joined>();
    readA.join();
    readB.join();
    for (TestSocket* socket : {&a, &b}) {
        socket->Send(wire::Ping{5});
        EXPECT_EQ(socket->Expect<wire::Pong>().t, 5u);
    }
    EXPECT_EQ(server.Metric("moonfold_closes_total{cause=\"idle\"}"), 0);
}

// The message rate counts when messages arrived, not when a held-up server got to them: a client that kept
// to the rate while the server was paused is not closed, one that flooded it meanwhile is.
TEST(ServerStallTest, ThePaceOfArrivalsDecidesTheRateLimitAfterAPause) {
    ServerProcess server({"--max-messages-per-second", "20", "--message-burst", "3"});
    ASSERT_TRUE(server.healthy);
    TestSocket steady(server.port), flood(server.port);
    steady.Hello();
    flood.Hello();
    uint32_t sent = 0;
    std::thread pause([&] { server.Pause(600ms); });
    // Half the rate, through the pause: about six messages wait for the server, twice the burst.
    for (; sent < 10; ++sent) {
        steady.Send(wire::Ping{sent});
        if (sent == 4) {
            for (uint32_t i = 0; i < 40; ++i) flood.Send(wire::Ping{i});
        }
        std::this_thread::sleep_for(100ms);
    }
    pause.join();
    for (uint32_t i = 0; i < sent; ++i) EXPECT_EQ(steady.Expect<wire::Pong>().t, i);
    auto closed = flood.WaitForClose();
    EXPECT_EQ(closed.code, wire::CloseCode::PolicyViolation);
    EXPECT_NE(closed.reason.find("messages a second"), std::string::npos) << closed.reason;
    EXPECT_EQ(server.Metric("moonfold_closes_total{cause=\"rate\"}"), 1);
}

// A bad flag ends the program with 2 and one line that names the flag, before it listens anywhere.
TEST(ServerProgramFlagsTest, BadFlagsEndWithExitCode2AndOneLine) {
    const std::vector<std::vector<std::string>> cases = {
        {"--threads", "0"}, {"--max-frame-bytes", "many"}, {"--log-level", "loud"}, {"--no-such-flag"},
        {"--idle-timeout"}, {"--listen", "nowhere"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(err[1], STDERR_FILENO);
            std::vector<char*> argv{const_cast<char*>("moonfold-server")};
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(MOONFOLD_SERVER_PROGRAM, argv.data());
            _exit(127);
        }
        close(err[1]);
        std::string text;
        char chunk[512];
        for (ssize_t n; (n = read(err[0], chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(n));
        close(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find(args.front()), std::string::npos) << text;
    }
}

}  // namespace
