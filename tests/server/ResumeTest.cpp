// Held sessions and resumes over real sockets: a connection that breaks keeps its seat for the grace, and
// a new connection with the session's token takes it back without losing or doubling a message. Every
// case runs on one I/O thread and on four, where the new connection usually lands on another thread than
// the held session's.

#include <gtest/gtest.h>

#include <thread>

#include "TestSocket.h"
#include "net/wire/Codes.h"
#include "server/Server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::HttpGet;
using testing_support::TestSocket;

constexpr const char* Version = "Test-1";

// A client that numbers its requests and remembers what it needs to resume.
struct Client {
    std::unique_ptr<TestSocket> socket;
    std::string token;
    uint32_t lastReceived = 0;  // the last server seq read
    uint32_t lastSent = 0;      // its own numbering

    void Connect(uint16_t port, const std::string& realIp = "") {
        socket = std::make_unique<TestSocket>(port, 0, realIp);
    }
    void Hello() {
        socket->Send(wire::Hello{Version, 1});
        auto welcome = Next();
        ASSERT_TRUE(std::holds_alternative<wire::Welcome>(welcome.message));
        ASSERT_TRUE(std::get<wire::Welcome>(welcome.message).token);
        token = *std::get<wire::Welcome>(welcome.message).token;
    }
    void Send(const wire::Request& request) { SendNumbered(request, ++lastSent); }
    void SendNumbered(const wire::Request& request, uint32_t seq) {
        socket->SendText(wire::WithSeq(wire::Encode(request), seq));
    }

    struct Message {
        wire::ServerMessage message;
        std::optional<uint32_t> seq;
    };
    // The next message; a numbered one must come right after the last one read.
    Message Next() {
        std::optional<std::string> text = socket->ReadText();
        if (!text) {
            ADD_FAILURE() << "no message; closed with " << socket->Closed().code;
            return {wire::Left{}, std::nullopt};
        }
        auto parsed = wire::ParseServerMessage(*text);
        if (!parsed) {
            ADD_FAILURE() << "unreadable: " << *text;
            return {wire::Left{}, std::nullopt};
        }
        if (parsed.seq) {
            EXPECT_EQ(*parsed.seq, lastReceived + 1) << *text;
            lastReceived = *parsed.seq;
        }
        return {*parsed.value, parsed.seq};
    }
    // The next message that is not an ack.
    template <class M>
    M Expect() {
        for (;;) {
            Message m = Next();
            if (std::holds_alternative<wire::Ack>(m.message)) continue;
            if (const M* wanted = std::get_if<M>(&m.message)) return *wanted;
            ADD_FAILURE() << "unexpected " << wire::Encode(m.message);
            return M{};
        }
    }
    // Reads until `count` probe calls have come, then up to the pong of a ping, so that a probe beyond them
    // shows too. Another connection's call takes its own path through the server: a ping sent now may be
    // answered before that call is relayed, so a bare Drain could miss it.
    std::vector<int32_t> Probes(size_t count) {
        std::vector<int32_t> values;
        auto take = [&](const wire::ServerMessage& m) {
            if (const auto* call = std::get_if<wire::CallNotice>(&m))
                values.push_back(std::get<int32_t>(call->arg));
        };
        while (values.size() < count && !socket->Closed().closed) take(Next().message);
        for (const wire::ServerMessage& m : Drain()) take(m);
        return values;
    }
    // Reads up to the pong of a ping sent now: what came before it, acks left out.
    std::vector<wire::ServerMessage> Drain() {
        socket->Send(wire::Ping{77});
        std::vector<wire::ServerMessage> before;
        for (;;) {
            Message m = Next();
            if (std::holds_alternative<wire::Pong>(m.message) || socket->Closed().closed) return before;
            if (!std::holds_alternative<wire::Ack>(m.message)) before.push_back(m.message);
        }
    }
    // The connection breaks, with no leave and no closing handshake.
    void Drop() { socket.reset(); }
    // On a new connection: resume; returns the resumed (token updated), or nothing when refused.
    std::optional<wire::Resumed> Resume(uint16_t port, const std::string& realIp = "",
                                        const std::string& version = Version) {
        Connect(port, realIp);
        socket->Send(wire::Resume{version, token, lastReceived, 5});
        auto text = socket->ReadText();
        if (!text) return std::nullopt;
        auto parsed = wire::ParseServerMessage(*text);
        if (!parsed || !std::holds_alternative<wire::Resumed>(*parsed.value)) {
            ADD_FAILURE() << "unexpected " << *text;
            return std::nullopt;
        }
        auto resumed = std::get<wire::Resumed>(*parsed.value);
        token = resumed.token;
        return resumed;
    }
};

class ResumeTest : public ::testing::TestWithParam<int> {
  protected:
    static server::ServerSettings Settings() {
        server::ServerSettings s;
        s.port = 0;
        s.maxMessagesPerSecond = 100000;
        s.messageBurst = 100000;
        s.shutdownGrace = 2000ms;
        s.resumeGrace = 600s;  // the cases that need it to end set it short
        s.clientAddressHeader = "X-Real-IP";
        s.lobby.roomsBeforeNextHome = 1;  // on four threads, rooms on every one of them
        return s;
    }
    void Start(server::ServerSettings s = Settings()) {
        if (service) service->Stop();
        s.threads = GetParam();
        service = std::make_unique<server::Server>(s);
        service->Start();
        port = service->Port();
    }
    void SetUp() override { Start(); }
    void TearDown() override { service->Stop(); }

    // `a` creates the room (actor 1, master), `b` joins it (actor 2).
    void MakeRoom(Client& a, Client& b, const std::string& name) {
        a.Connect(port);
        b.Connect(port);
        a.Hello();
        b.Hello();
        a.Send(wire::CreateRoom{name, 2, false, true});
        a.Expect<wire::Joined>();
        b.Send(wire::JoinRoom{name});
        EXPECT_EQ(b.Expect<wire::Joined>().actor, 2);
        EXPECT_EQ(a.Expect<wire::PlayerEntered>().actor, 2);
    }

    int64_t Metric(const std::string& name) { return testing_support::MetricOf(port, name); }
    bool MetricBecomes(const std::string& name, int64_t expected) {
        return testing_support::MetricBecomes(port, name, expected);
    }

    static wire::Call Probe(int32_t value) {
        return wire::Call{0, "Probe", wire::Target::Others, value, false};
    }

    std::unique_ptr<server::Server> service;
    uint16_t port = 0;
};

INSTANTIATE_TEST_SUITE_P(Threads, ResumeTest, ::testing::Values(1, 4), testing_support::ThreadsName);

TEST_P(ResumeTest, ADropIsInvisibleAndTheResumeDeliversEveryMissedMessageOnceInOrder) {
    Client a, b;
    MakeRoom(a, b, "drop");
    b.Send(Probe(100));  // received by the server before the drop, so b's resend of it is a copy
    EXPECT_EQ(a.Probes(1), std::vector<int32_t>{100});
    // b read this one before the drop: its resume says so, and it is not sent again.
    a.Send(Probe(1));
    EXPECT_EQ(b.Probes(1), std::vector<int32_t>{1});
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    for (int32_t i = 2; i <= 30; ++i) a.Send(Probe(i));
    EXPECT_TRUE(a.Drain().empty()) << "the others see nothing of the drop";

    const std::string oldToken = b.token;
    auto resumed = b.Resume(port);
    ASSERT_TRUE(resumed);
    EXPECT_NE(resumed->token, oldToken);
    EXPECT_EQ(resumed->token.size(), 32u);
    EXPECT_EQ(resumed->seq, 2u) << "b's join and its call";
    // b sends again what it kept (its call 100 as seq 2), then goes on.
    b.SendNumbered(Probe(100), 2);
    b.Send(Probe(101));
    std::vector<int32_t> expected;
    for (int32_t i = 2; i <= 30; ++i) expected.push_back(i);
    EXPECT_EQ(b.Probes(expected.size()), expected);  // in order, each once (Next checks the seqs)
    EXPECT_EQ(a.Probes(1), std::vector<int32_t>{101}) << "the copy of 100 is taken once";
    a.Send(Probe(31));
    EXPECT_EQ(b.Probes(1), std::vector<int32_t>{31});
    EXPECT_EQ(Metric("moonfold_session_drops_total"), 1);
    EXPECT_EQ(Metric("moonfold_session_resumes_total"), 1);
    EXPECT_EQ(Metric("moonfold_messages_replayed_total"), 29);
    EXPECT_EQ(Metric("moonfold_held_sessions"), 0);
}

// Acknowledgements both ways: the server acks what it took, and an ack from the client lets it drop what
// it kept, so that a resume from before that ack cannot be served.
TEST_P(ResumeTest, AcksGoBothWaysAndTrimWhatIsKept) {
    Client a, b;
    MakeRoom(a, b, "acks");
    for (int32_t i = 0; i < 8; ++i) a.Send(Probe(i));
    uint32_t acked = 0;
    while (acked < a.lastSent) {
        auto m = a.Next();
        if (const auto* ack = std::get_if<wire::Ack>(&m.message)) acked = ack->seq;
    }
    EXPECT_EQ(acked, a.lastSent) << "every request a numbered is acknowledged";
    EXPECT_EQ(b.Probes(8).size(), 8u);
    b.socket->Send(wire::Ack{b.lastReceived});
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    b.lastReceived -= 3;  // claims to have missed messages it acknowledged
    EXPECT_FALSE(b.Resume(port));
    EXPECT_EQ(b.socket->WaitForClose().code, wire::CloseCode::ResumeRefused);
    EXPECT_EQ(a.Expect<wire::PlayerLeft>().actor, 2) << "nothing can take the session back any more";
}

TEST_P(ResumeTest, AtTheEndOfTheGraceTheSeatIsGivenUpAndTheMasterHandedOver) {
    auto s = Settings();
    s.resumeGrace = 300ms;
    Start(s);
    Client a, b;
    MakeRoom(a, b, "grace");
    a.Drop();  // the master
    auto left = b.Expect<wire::PlayerLeft>();
    EXPECT_EQ(left.actor, 1);
    EXPECT_EQ(left.master, 2);
    EXPECT_EQ(Metric("moonfold_held_sessions_expired_total{cause=\"grace\"}"), 1);
    EXPECT_FALSE(a.Resume(port));
    EXPECT_EQ(a.socket->WaitForClose().code, wire::CloseCode::ResumeRefused);
    // The room goes on with b as its master: a newcomer joins it.
    Client c;
    c.Connect(port);
    c.Hello();
    c.Send(wire::JoinRoom{"grace"});
    auto joined = c.Expect<wire::Joined>();
    EXPECT_EQ(joined.room.master, 2);
    EXPECT_EQ(joined.room.players, (std::vector<int32_t>{2, 3}));
}

TEST_P(ResumeTest, OverTheKeptLimitAnAbsentMembersSeatIsGivenUp) {
    auto s = Settings();
    s.maxSendQueueBytes = 16 * 1024;
    Start(s);
    Client a, b;
    MakeRoom(a, b, "limit");
    b.socket->Send(wire::Ack{b.lastReceived});  // a client that resumes
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    for (int i = 0; i < 5; ++i)
        a.Send(wire::SetProperties{{{"k" + std::to_string(i), std::string(4000, 'x')}}});
    EXPECT_EQ(a.Expect<wire::PlayerLeft>().actor, 2);
    EXPECT_EQ(Metric("moonfold_held_sessions_expired_total{cause=\"queue\"}"), 1);
    EXPECT_FALSE(b.Resume(port));
    EXPECT_EQ(b.socket->WaitForClose().code, wire::CloseCode::ResumeRefused);
}

// What a token can be that holds no session: each is refused with 4001, and the session it was aimed at
// (or any other) goes on.
TEST_P(ResumeTest, TokensThatHoldNoSessionAreRefused) {
    Client a, b;
    MakeRoom(a, b, "misuse");
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));

    const std::string heldToken = b.token;
    // b resumes, shows it read the new token, and drops again: its first token is stale now.
    ASSERT_TRUE(b.Resume(port));
    const std::string staleToken = heldToken;
    b.socket->Send(wire::Ack{b.lastReceived});
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    // A session that ended properly, with a close frame: its token ends with it.
    Client gone;
    gone.Connect(port);
    gone.Hello();
    gone.socket->SendRaw(std::string("\x88\x82\x00\x00\x00\x00\x03\xe8", 8));  // close 1000, masked
    EXPECT_EQ(gone.socket->WaitForClose().code, wire::CloseCode::Normal);
    ASSERT_TRUE(MetricBecomes("moonfold_players", 2));

    struct Case {
        const char* what;
        std::string token;
        std::string version;
    };
    const Case cases[] = {
        {"guessed", "0123456789abcdef0123456789abcdef", Version},
        {"stale after a resume", staleToken, Version},
        {"of a session that said goodbye", gone.token, Version},
        {"of another version", b.token, "Test-2"},
        {"empty", "", Version},
        {"its first half", b.token.substr(0, 16), Version},
    };
    int64_t refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client thief;
        thief.token = c.token;
        EXPECT_FALSE(thief.Resume(port, "10.0.0.1", c.version));
        EXPECT_EQ(thief.socket->WaitForClose().code, wire::CloseCode::ResumeRefused);
        EXPECT_EQ(Metric("moonfold_session_resumes_refused_total"), ++refused);
    }
    // The held session is untouched: its owner takes it back.
    a.Send(Probe(9));
    ASSERT_TRUE(b.Resume(port));
    EXPECT_EQ(b.Probes(1), std::vector<int32_t>{9});
}

TEST_P(ResumeTest, AResumeWhoseAnswerWasLostIsMadeAgainWithTheSameToken) {
    Client a, b;
    MakeRoom(a, b, "lost-answer");
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    const std::string first = b.token;
    // The server takes the resume, but the connection breaks before b reads its answer.
    b.Connect(port);
    b.socket->Send(wire::Resume{Version, first, b.lastReceived, 5});
    ASSERT_TRUE(MetricBecomes("moonfold_session_resumes_total", 1));
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));

    a.Send(Probe(7));
    b.token = first;  // all b knows
    ASSERT_TRUE(b.Resume(port)) << "the token of a resume the client never heard of is still good";
    EXPECT_EQ(b.Probes(1), std::vector<int32_t>{7});
    // b acknowledged what it read, so it has the newest token: the first one is spent now.
    b.socket->Send(wire::Ack{b.lastReceived});
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    Client thief;
    thief.token = first;
    EXPECT_FALSE(thief.Resume(port, "10.0.0.2"));
    EXPECT_EQ(thief.socket->WaitForClose().code, wire::CloseCode::ResumeRefused);
    ASSERT_TRUE(b.Resume(port));
}

TEST_P(ResumeTest, RefusedResumesCountAgainstTheAddressFailureLimit) {
    auto s = Settings();
    s.lobby.joinFailuresPerAddressPerMinute = 3;
    Start(s);
    Client a, b;
    MakeRoom(a, b, "scan");
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    for (int i = 0; i < 3; ++i) {
        Client guesser;
        guesser.token = std::string(31, '0') + std::to_string(i);
        EXPECT_FALSE(guesser.Resume(port, "10.0.0.2"));
        EXPECT_EQ(guesser.socket->WaitForClose().code, wire::CloseCode::ResumeRefused);
    }
    // Over the limit the address may not try at all, not even with the right token.
    Client stolen;
    stolen.token = b.token;
    stolen.lastReceived = b.lastReceived;
    EXPECT_FALSE(stolen.Resume(port, "10.0.0.2"));
    EXPECT_EQ(stolen.socket->WaitForClose().code, wire::CloseCode::PolicyViolation);
    // Another address is not held back.
    ASSERT_TRUE(b.Resume(port, "10.0.0.3"));
}

TEST_P(ResumeTest, ASecondConnectionResumingClosesTheOlderOne) {
    Client a, b;
    MakeRoom(a, b, "twice");
    TestSocket* older = b.socket.release();
    std::unique_ptr<TestSocket> olderOwner(older);
    a.Send(Probe(1));
    ASSERT_TRUE(b.Resume(port));  // the older connection still lives
    EXPECT_EQ(older->WaitForClose().code, wire::CloseCode::ResumedElsewhere);
    EXPECT_EQ(b.Probes(1), std::vector<int32_t>{1});
    b.Send(Probe(2));
    EXPECT_EQ(a.Probes(1), std::vector<int32_t>{2});
    EXPECT_EQ(Metric("moonfold_closes_total{cause=\"resumed_elsewhere\"}"), 1);
}

// A token takes back one session, in its own room: what happens in another room meanwhile never reaches
// it, and what it sends reaches only its own room.
TEST_P(ResumeTest, AResumedSessionSeesOnlyItsOwnRoom) {
    Client a, b, c, d;
    MakeRoom(a, b, "first");
    MakeRoom(c, d, "second");
    b.Drop();
    ASSERT_TRUE(MetricBecomes("moonfold_held_sessions", 1));
    c.Send(Probe(50));
    d.Send(Probe(60));
    a.Send(Probe(1));
    ASSERT_TRUE(b.Resume(port));
    EXPECT_EQ(b.Probes(1), std::vector<int32_t>{1});
    b.Send(wire::Call{0, "Probe", wire::Target::All, int32_t{2}, true});
    EXPECT_EQ(a.Probes(1), std::vector<int32_t>{2});
    EXPECT_EQ(c.Probes(1), std::vector<int32_t>{60});
    EXPECT_EQ(d.Probes(1), std::vector<int32_t>{50});
}

// Today's clients neither number nor acknowledge: they work as before, and once the server has had to
// drop messages they never acknowledged, their drop gives the seat up at once.
TEST_P(ResumeTest, AClientThatNeverAcknowledgesWorksAndLosesItsSeatAtOnceWhenDropped) {
    Client a;
    a.Connect(port);
    a.Hello();
    auto old = std::make_unique<TestSocket>(port);
    old->Hello();
    a.Send(wire::CreateRoom{"old", 2, false, true});
    a.Expect<wire::Joined>();
    old->Send(wire::JoinRoom{"old"});
    old->Expect<wire::Joined>();
    a.Expect<wire::PlayerEntered>();
    for (int i = 0; i < 40; ++i) {  // more than the server keeps for a client that never acknowledged
        a.Send(wire::SetProperties{{{"k", std::string(4000, 'x')}}});
        old->Expect<wire::PropertiesChanged>();
    }
    old->Send(wire::Call{0, "Probe", wire::Target::Others, int32_t{3}, false});
    EXPECT_EQ(a.Probes(1), std::vector<int32_t>{3});
    old.reset();  // a resume could not give it back what it missed: the grace (600 s) is not waited for
    EXPECT_EQ(a.Expect<wire::PlayerLeft>().actor, 2);
    EXPECT_EQ(Metric("moonfold_held_sessions"), 0);
}

}  // namespace
