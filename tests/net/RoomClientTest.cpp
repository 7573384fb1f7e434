// RoomClient against a real room service on an ephemeral loopback port, with two and three clients:
// every operation the room manager relies on, master hand-over, version separation and ordering.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "net/RoomClient.h"
#include "net/wire/Codes.h"
#include "server/Server.h"

namespace {

using namespace std::chrono_literals;
using net::RoomClient;

// Turns a call argument into the text the event lines use: true becomes "true", 7 becomes "7", and
// the vector {12, 9} becomes "[12,9]". The variant is asked for bool and int32_t by type; what is
// left must be an int32_t vector, since std::get throws for a different alternative.
std::string ArgText(const net::Argument& arg) {
    if (const bool* b = std::get_if<bool>(&arg)) return *b ? "true" : "false";
    if (const int32_t* i = std::get_if<int32_t>(&arg)) return std::to_string(*i);
    std::string text = "[";
    // While the text is just "[" its size is 1 and no comma is added, so an empty vector gives
    // "[]" and a comma stands only between two values.
    for (int32_t v : std::get<std::vector<int32_t>>(arg))
        text += (text.size() > 1 ? "," : "") + std::to_string(v);
    return text + "]";
}

// A client and the notices it received, written as short lines.
struct Player : net::RoomListener {
    // Registers with the client before a test can call Connect, so the first notices are caught
    // too. The client is handed this object's address, so a Player must stay where it was built;
    // the fixture keeps each one behind a unique_ptr.
    explicit Player(uint16_t port, const std::string& version = "Develop-1.0") {
        client.SetServerUrl("ws://127.0.0.1:" + std::to_string(port));
        client.SetGameVersion(version);
        client.AddListener(this);
    }
    // Runs while all members still exist. The client is declared first and so destroyed last,
    // after events and calls; were it still registered then, a late notice would write into
    // vectors that are gone.
    ~Player() override { client.RemoveListener(this); }

    void OnConnectedToMaster() override { events.push_back("connected"); }
    void OnJoinedRoom() override { events.push_back("joined"); }
    // The message text that comes with a failure is dropped here and in the two handlers below, so
    // the tests compare codes and do not depend on wording.
    void OnCreateRoomFailed(int32_t code, const std::string&) override {
        events.push_back("create failed " + std::to_string(code));
    }
    void OnJoinRoomFailed(int32_t code, const std::string&) override {
        events.push_back("join failed " + std::to_string(code));
    }
    void OnJoinRandomFailed(int32_t code, const std::string&) override {
        events.push_back("random failed " + std::to_string(code));
    }
    void OnPlayerEnteredRoom(int32_t actor) override { events.push_back("entered " + std::to_string(actor)); }
    void OnPlayerLeftRoom(int32_t actor) override {
        events.push_back("player left " + std::to_string(actor));
    }
    void OnMasterClientSwitched(int32_t actor) override {
        events.push_back("master " + std::to_string(actor));
    }
    // Records the changed keys in the table's own order, without values; a test that cares about a
    // value reads it from the room with Find.
    void OnRoomPropertiesUpdate(const net::PropertyTable& changed) override {
        std::string line = "properties";
        for (const auto& [key, value] : changed) line += " " + key;
        events.push_back(line);
    }
    void OnRoomOpenChanged(bool open) override { events.push_back(open ? "opened" : "closed"); }
    // Each call is kept twice: whole in calls, for comparing argument types and senders, and as a
    // line in events, where its place among the other notices can be checked.
    void OnRemoteCall(const net::RemoteCall& call) override {
        calls.push_back(call);
        events.push_back("call " + call.method + " " + ArgText(call.arg) + " from " +
                         std::to_string(call.sender));
    }
    void OnLeftRoom() override { events.push_back("left room"); }
    // The line is the same for every cause, so a test that needs the reason reads lastCause, which
    // Take leaves alone.
    void OnDisconnected(const net::DisconnectCause& cause) override {
        lastCause = cause;
        events.push_back("disconnected");
    }

    // Hands over the lines gathered so far and leaves events empty, so each comparison covers
    // exactly what came since the previous Take. The calls vector is not emptied with it.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }

    RoomClient client;
    std::vector<std::string> events;
    std::vector<net::RemoteCall> calls;
    net::DisconnectCause lastCause;
};

// Port 0 lets the system pick a free port, which Add reads back through Port(). The message limits
// are raised to a million so that the tests that send hundreds or thousands of messages in one go
// are not held back by them.
server::ServerSettings TestSettings() {
    server::ServerSettings s;
    s.port = 0;
    s.maxMessagesPerSecond = 1e6;
    s.messageBurst = 1e6;
    s.shutdownGrace = 2000ms;
    return s;
}

// Every test gets a service and clients of its own, so room names such as "12345" can be used
// again from test to test.
class RoomClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        service = std::make_unique<server::Server>(TestSettings());
        // Must come before the first Add, which asks the service for its port.
        service->Start();
    }
    void TearDown() override {
        // The clients go first, so the service stops with none of them left. Stop has to bear
        // being called twice: the test that stops the service itself still passes through here.
        players.clear();
        service->Stop();
    }

    // Makes a client without connecting it. The vector holds pointers, so the returned reference
    // survives later calls of Add and ends only when players is cleared.
    Player& Add(const std::string& version = "Develop-1.0") {
        players.push_back(std::make_unique<Player>(service->Port(), version));
        return *players.back();
    }

    // Polls every client, frame after frame, until the condition holds. It gives up (a failure) only after
    // 60 s in which `progress` (when given) did not change: a slow build that keeps moving never trips it.
    // Each client's requests reach the service in order, but two clients race each other: a test that needs
    // one client's request applied before another's waits for a sign of it first.
    bool PumpUntil(const std::function<bool()>& done, const std::function<size_t()>& progress = nullptr) {
        constexpr auto Stall = 60s;
        auto deadline = std::chrono::steady_clock::now() + Stall;
        size_t last = progress ? progress() : 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // All clients are polled in each round, not only the one being waited for, so the
            // others gather events meanwhile. A round runs before the first look at the condition,
            // even if it already holds.
            for (auto& p : players) p->client.Poll();
            if (done()) return true;
            if (progress) {
                // Any change of the count moves the deadline to 60 s from now. Without progress
                // the deadline stays where it was set at the start.
                if (size_t now = progress(); now != last) {
                    last = now;
                    deadline = std::chrono::steady_clock::now() + Stall;
                }
            }
            // Leaves the processor to the service between rounds instead of spinning.
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    // Returns a client that is ready for rooms and whose event list is empty. The checks are
    // EXPECTs because an ASSERT can only stand in a function that returns void, so a failure here
    // is reported but the test goes on.
    Player& Connected(const std::string& version = "Develop-1.0") {
        Player& p = Add(version);
        EXPECT_TRUE(p.client.Connect());
        EXPECT_TRUE(PumpUntil([&] { return p.client.IsConnectedAndReady(); }));
        EXPECT_EQ(p.Take(), std::vector<std::string>{"connected"});
        return p;
    }

    // A friend room "12345": `a` created it, `b` joined; both event lists emptied.
    std::pair<Player*, Player*> FriendRoom() {
        // The tests rely on the order below: the creator is actor 1 and the master, the joiner is
        // actor 2, which is where the numbers in lines such as "player left 1" or "from 2" come
        // from.
        Player& a = Connected();
        Player& b = Connected();
        a.client.CreateRoom("12345", 2, false);
        EXPECT_TRUE(PumpUntil([&] { return a.client.InRoom(); }));
        b.client.JoinRoom("12345");
        // The two clients learn of the join separately. If only b were waited for, a's "entered 2"
        // could still arrive after the Take below and turn up in the middle of a test.
        EXPECT_TRUE(
            PumpUntil([&] { return b.client.InRoom() && a.client.CurrentRoom()->PlayerCount() == 2; }));
        a.Take();
        b.Take();
        return {&a, &b};
    }

    // Declared before the players, so it also outlives them when the fixture is destroyed.
    std::unique_ptr<server::Server> service;
    std::vector<std::unique_ptr<Player>> players;
};

TEST_F(RoomClientTest, ConnectsAndIsReadyForRooms) {
    Player& p = Add();
    EXPECT_FALSE(p.client.IsConnected());
    EXPECT_FALSE(p.client.CreateRoom(std::nullopt, 2, true))
        << "nothing goes out before the service is ready";
    ASSERT_TRUE(p.client.Connect());
    // A second Connect is turned down without disturbing the first, which still completes below
    // with a single "connected".
    EXPECT_FALSE(p.client.Connect()) << "already connecting";
    ASSERT_TRUE(PumpUntil([&] { return p.client.IsConnectedAndReady(); }));
    EXPECT_TRUE(p.client.IsConnected());
    EXPECT_FALSE(p.client.InRoom());
    EXPECT_EQ(p.client.CurrentRoom(), nullptr);
    EXPECT_EQ(p.Take(), std::vector<std::string>{"connected"});
    // By the time the client is ready it has measured a round trip; nought is allowed, as a
    // loopback trip can take less than a millisecond.
    EXPECT_GE(p.client.RoundTripMs(), 0);
}

TEST_F(RoomClientTest, AFriendRoomIsJoinedByItsNumber) {
    Player& a = Connected();
    Player& b = Connected();
    ASSERT_TRUE(a.client.CreateRoom("12345", 2, false));
    ASSERT_TRUE(PumpUntil([&] { return a.client.InRoom(); }));
    EXPECT_EQ(a.Take(), std::vector<std::string>{"joined"});
    EXPECT_TRUE(a.client.IsMasterClient());
    const net::RoomInfo* room = a.client.CurrentRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "12345");
    EXPECT_EQ(room->PlayerCount(), 1);
    EXPECT_EQ(room->maxPlayers, 2);
    EXPECT_FALSE(room->visible);
    EXPECT_TRUE(room->open);

    ASSERT_TRUE(b.client.JoinRoom("12345"));
    // Waits for both sides, since b's answer and a's notice travel separately. The joiner gets
    // only "joined" and the member already there only "entered 2": nobody is told of their own
    // entry as a newcomer.
    ASSERT_TRUE(PumpUntil([&] { return b.client.InRoom() && !a.events.empty(); }));
    EXPECT_EQ(b.Take(), std::vector<std::string>{"joined"});
    EXPECT_EQ(a.Take(), std::vector<std::string>{"entered 2"});
    EXPECT_FALSE(b.client.IsMasterClient());
    EXPECT_EQ(b.client.CurrentRoom()->PlayerCount(), 2);
    EXPECT_EQ(a.client.CurrentRoom()->PlayerCount(), 2);
    EXPECT_EQ(b.client.CurrentRoom()->name, "12345");
}

TEST_F(RoomClientTest, JoinFailuresArriveWithTheirCodesAndTheClientStaysConnected) {
    // Fills both seats of room "12345", so the third client below can meet a full room and a taken
    // name.
    FriendRoom();
    Player& c = Connected();
    c.client.JoinRoom("54321");
    ASSERT_TRUE(PumpUntil([&] { return !c.events.empty(); }));
    // The code for a room that is not there is spelled out as a number, which pins the value
    // itself; the named codes below would follow a change of their constants.
    EXPECT_EQ(c.Take(), std::vector<std::string>{"join failed 32758"});
    c.client.JoinRoom("12345");
    ASSERT_TRUE(PumpUntil([&] { return !c.events.empty(); }));
    EXPECT_EQ(c.Take(), std::vector<std::string>{"join failed " + std::to_string(wire::ErrorCode::RoomFull)});
    c.client.CreateRoom("12345", 2, false);
    ASSERT_TRUE(PumpUntil([&] { return !c.events.empty(); }));
    EXPECT_EQ(c.Take(),
              std::vector<std::string>{"create failed " + std::to_string(wire::ErrorCode::NameTaken)});
    // Three refusals in a row have gone over this one connection, and it can still take the next
    // request.
    EXPECT_TRUE(c.client.IsConnectedAndReady());
    EXPECT_FALSE(c.client.InRoom());
}

TEST_F(RoomClientTest, ARandomJoinFailsUntilARandomRoomWaits) {
    Player& a = Connected();
    Player& b = Connected();
    a.client.JoinRandomRoom();
    ASSERT_TRUE(PumpUntil([&] { return !a.events.empty(); }));
    EXPECT_EQ(a.Take(),
              std::vector<std::string>{"random failed " + std::to_string(wire::ErrorCode::NoRandomRoom)});
    // Without a name the service assigns one. The room is made visible, and b's random join finds
    // it after the same request found none for a.
    a.client.CreateRoom(std::nullopt, 2, true);
    ASSERT_TRUE(PumpUntil([&] { return a.client.InRoom(); }));
    const std::string assigned = a.client.CurrentRoom()->name;
    EXPECT_FALSE(assigned.empty());
    // Sent only after a is in its room, so the service has the room before it looks for one.
    b.client.JoinRandomRoom();
    ASSERT_TRUE(PumpUntil([&] { return b.client.InRoom(); }));
    EXPECT_EQ(b.client.CurrentRoom()->name, assigned);
    EXPECT_TRUE(b.client.CurrentRoom()->visible);
}

TEST_F(RoomClientTest, DifferentVersionsNeverMeet) {
    Player& a = Connected("Develop-1.0");
    Player& b = Connected("Develop-1.1");
    Player& c = Connected("Production-1.0");
    a.client.CreateRoom(std::nullopt, 2, true);
    ASSERT_TRUE(PumpUntil([&] { return a.client.InRoom(); }));
    b.client.JoinRandomRoom();
    // Asks for the exact name the service assigned, so the refusal comes from the version and not
    // from a wrong name. The code is the one a missing room gives. Client b tries the other way
    // in, the random join.
    c.client.JoinRoom(a.client.CurrentRoom()->name);
    ASSERT_TRUE(PumpUntil([&] { return !b.events.empty() && !c.events.empty(); }));
    EXPECT_EQ(b.Take(),
              std::vector<std::string>{"random failed " + std::to_string(wire::ErrorCode::NoRandomRoom)});
    EXPECT_EQ(c.Take(), std::vector<std::string>{"join failed 32758"});
}

TEST_F(RoomClientTest, APropertyIsReadableAtOnceByItsWriterAndLaterByTheOthers) {
    Player& a = Connected();
    // A third member is needed because a reads its own write at once and so cannot tell when the
    // service has it; the witness hears of it only through the service.
    Player& witness = Connected();
    a.client.CreateRoom("1", 3, false);
    ASSERT_TRUE(PumpUntil([&] { return a.client.InRoom(); }));
    witness.client.JoinRoom("1");
    ASSERT_TRUE(PumpUntil([&] { return witness.client.InRoom(); }));
    witness.Take();
    EXPECT_EQ(a.client.CurrentRoom()->Find("MINETimer"), nullptr) << "never written: none";
    ASSERT_TRUE(a.client.SetRoomProperties({{"MINETimer", 120000}, {"OPPONENTTimer", 120000}}));
    // No poll lies between the write and this read, so the value comes from the writer's own copy
    // of the table.
    ASSERT_NE(a.client.CurrentRoom()->Find("MINETimer"), nullptr);
    EXPECT_EQ(*a.client.CurrentRoom()->Find("MINETimer"), net::PropertyValue(120000));
    // Once a member hears of the write, the service has applied it.
    ASSERT_TRUE(PumpUntil([&] { return !witness.events.empty(); }));
    EXPECT_EQ(witness.Take(), std::vector<std::string>{"properties MINETimer OPPONENTTimer"});

    Player& b = Connected();
    b.client.JoinRoom("1");
    ASSERT_TRUE(PumpUntil([&] { return b.client.InRoom(); }));
    // The value was written before b joined, so it reaches b with the join itself and not through
    // an update notice, as b's event list shows at the end.
    const net::PropertyValue* joined = b.client.CurrentRoom()->Find("OPPONENTTimer");
    ASSERT_NE(joined, nullptr) << "a joiner gets the table";
    EXPECT_EQ(*joined, net::PropertyValue(120000));

    b.client.SetRoomProperties({{"userData2", std::string("{\"name\":\"ななし\"}")}});
    EXPECT_EQ(a.client.CurrentRoom()->Find("userData2"), nullptr) << "not before the other polls";
    ASSERT_TRUE(PumpUntil([&] { return a.client.CurrentRoom()->Find("userData2") != nullptr; }));
    EXPECT_EQ(*a.client.CurrentRoom()->Find("userData2"),
              net::PropertyValue(std::string("{\"name\":\"ななし\"}")));
    // The witness was last emptied before b joined, so two lines are due: b's entry, as actor 3,
    // and then its write.
    ASSERT_TRUE(PumpUntil([&] { return witness.events.size() >= 2; }));
    EXPECT_EQ(witness.Take(), (std::vector<std::string>{"entered 3", "properties userData2"}));
    EXPECT_EQ(b.Take(), std::vector<std::string>{"joined"})
        << "b got only its joined notice, not its own write";
}

TEST_F(RoomClientTest, CallsRunWhereTheirTargetSays) {
    auto [a, b] = FriendRoom();
    // To all: the sender runs it inside the send, the other when it polls.
    ASSERT_TRUE(b->client.Call(1, "MovePiece", net::Target::All, std::vector<int32_t>{12, 9}));
    // Nothing has been polled since the call, so this line can only have been written inside Call
    // itself.
    EXPECT_EQ(b->Take(), std::vector<std::string>{"call MovePiece [12,9] from 2"});
    ASSERT_TRUE(PumpUntil([&] { return !a->events.empty(); }));
    EXPECT_EQ(a->Take(), std::vector<std::string>{"call MovePiece [12,9] from 2"});

    // To others: only the other.
    b->client.Call(1, "CheckReady", net::Target::Others, 1);
    EXPECT_TRUE(b->events.empty());
    ASSERT_TRUE(PumpUntil([&] { return !a->events.empty(); }));
    EXPECT_EQ(a->Take(), std::vector<std::string>{"call CheckReady 1 from 2"});

    // To the master from the other: runs on the master only.
    b->client.Call(1, "SelectFirstHand", net::Target::Master, 0);
    ASSERT_TRUE(PumpUntil([&] { return !a->events.empty(); }));
    EXPECT_EQ(a->Take(), std::vector<std::string>{"call SelectFirstHand 0 from 2"});

    // To the master from the master: at once, and nowhere else.
    a->client.Call(1, "SelectFirstHand", net::Target::Master, 0);
    // Again without a poll: the master's call to the master runs locally, inside Call.
    EXPECT_EQ(a->Take(), std::vector<std::string>{"call SelectFirstHand 0 from 1"});
    b->client.Call(1, "SetHandToOther", net::Target::Others, true);
    ASSERT_TRUE(PumpUntil([&] { return !a->events.empty(); }));
    EXPECT_EQ(a->Take(), std::vector<std::string>{"call SetHandToOther true from 2"});
    // b has been polled in every wait since its last Take, so an echo of its own calls, or a stray
    // copy of the master's call to itself, would show up here.
    EXPECT_TRUE(b->events.empty());
}

TEST_F(RoomClientTest, ClosingTheRoomKeepsOutNewcomers) {
    auto [a, b] = FriendRoom();
    ASSERT_TRUE(a->client.SetRoomOpen(false));
    EXPECT_FALSE(a->client.CurrentRoom()->open);
    // b hears of it once the service has closed the room, then leaves so that a seat is free.
    ASSERT_TRUE(PumpUntil([&] { return !b->events.empty(); }));
    // Only the other member gets the "closed" notice; the one who closed the room sees the flag
    // change at once, and its next line below is already "player left 2".
    EXPECT_EQ(b->Take(), std::vector<std::string>{"closed"});
    EXPECT_FALSE(b->client.CurrentRoom()->open);
    b->client.LeaveRoom();
    ASSERT_TRUE(PumpUntil([&] { return !a->events.empty(); }));
    EXPECT_EQ(a->Take(), std::vector<std::string>{"player left 2"});
    Player& c = Connected();
    c.client.JoinRoom("12345");
    ASSERT_TRUE(PumpUntil([&] { return !c.events.empty(); }));
    // The code tells this refusal from that of a full room, which c would risk meeting if b still
    // held the second seat.
    EXPECT_EQ(c.Take(),
              std::vector<std::string>{"join failed " + std::to_string(wire::ErrorCode::RoomClosed)});
}

TEST_F(RoomClientTest, WhenTheMasterLeavesTheOtherBecomesMaster) {
    auto [a, b] = FriendRoom();
    ASSERT_TRUE(a->client.LeaveRoom());
    EXPECT_FALSE(a->client.InRoom()) << "left at once";
    EXPECT_FALSE(a->client.Call(1, "MovePiece", net::Target::All, 1)) << "nothing goes into a room left";
    ASSERT_TRUE(PumpUntil([&] { return !a->events.empty() && b->events.size() >= 2; }));
    EXPECT_EQ(a->Take(), std::vector<std::string>{"left room"});
    // The leaving is told before the hand-over, and both lines are waited for, since a poll might
    // bring the first without the second.
    EXPECT_EQ(b->Take(), (std::vector<std::string>{"player left 1", "master 2"}));
    EXPECT_TRUE(b->client.IsMasterClient());
    EXPECT_EQ(b->client.CurrentRoom()->PlayerCount(), 1);
    EXPECT_TRUE(a->client.IsConnectedAndReady()) << "leaving a room keeps the connection";
}

TEST_F(RoomClientTest, MasterHandOverAmongThree) {
    Player& a = Connected();
    Player& b = Connected();
    Player& c = Connected();
    a.client.CreateRoom("3", 3, false);
    ASSERT_TRUE(PumpUntil([&] { return a.client.InRoom(); }));
    b.client.JoinRoom("3");
    ASSERT_TRUE(PumpUntil([&] { return b.client.InRoom(); }));
    c.client.JoinRoom("3");
    // All three must count three members before the lists are emptied, or a late "entered 3" would
    // spoil the comparisons below.
    ASSERT_TRUE(PumpUntil([&] {
        return c.client.InRoom() && a.client.CurrentRoom()->PlayerCount() == 3 &&
               b.client.CurrentRoom()->PlayerCount() == 3;
    }));
    for (Player* p : {&a, &b, &c}) p->Take();

    a.client.Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return b.events.size() >= 2 && c.events.size() >= 2; }));
    // Both remaining members must name the same successor, actor 2, who joined before actor 3.
    EXPECT_EQ(b.Take(), (std::vector<std::string>{"player left 1", "master 2"}));
    EXPECT_EQ(c.Take(), (std::vector<std::string>{"player left 1", "master 2"}));
    EXPECT_TRUE(b.client.IsMasterClient());
    EXPECT_FALSE(c.client.IsMasterClient());
    // A call to the master now reaches b.
    c.client.Call(0, "SelectFirstHand", net::Target::Master, 0);
    ASSERT_TRUE(PumpUntil([&] { return !b.events.empty(); }));
    EXPECT_EQ(b.Take(), std::vector<std::string>{"call SelectFirstHand 0 from 3"});
}

TEST_F(RoomClientTest, DisconnectReportsTheRoomLeftThenTheDisconnection) {
    auto [a, b] = FriendRoom();
    a->client.Call(0, "Lost", net::Target::Others, 0);
    a->client.Disconnect();
    EXPECT_FALSE(a->client.IsConnected()) << "cleared at once";
    EXPECT_FALSE(a->client.InRoom());
    EXPECT_TRUE(a->events.empty()) << "the notices come at the next poll";
    // b is due three lines, because the call made just before the disconnect is still delivered,
    // ahead of the leaving.
    ASSERT_TRUE(PumpUntil([&] { return a->events.size() >= 2 && b->events.size() >= 3; }));
    EXPECT_EQ(a->Take(), (std::vector<std::string>{"left room", "disconnected"}));
    EXPECT_EQ(a->lastCause.kind, net::DisconnectCause::Kind::ClientRequest);
    EXPECT_EQ(b->Take(), (std::vector<std::string>{"call Lost 0 from 1", "player left 1", "master 2"}));

    // Each new match connects afresh.
    ASSERT_TRUE(a->client.Connect());
    ASSERT_TRUE(PumpUntil([&] { return a->client.IsConnectedAndReady(); }));
    // The room still exists because b stayed in it, and a's old seat is free. a was actor 1 and b
    // actor 2, so a comes back as actor 3 and b remains the master.
    a->client.JoinRoom("12345");
    ASSERT_TRUE(PumpUntil([&] { return a->client.InRoom(); }));
    EXPECT_EQ(a->client.LocalActor(), 3) << "actor numbers are not reused";
    EXPECT_FALSE(a->client.IsMasterClient());
}

// What a client sent before it disconnected still reaches the others, even while a write is in flight.
TEST_F(RoomClientTest, EverythingSentBeforeADisconnectGoesOut) {
    auto [a, b] = FriendRoom();
    constexpr int Count = 500;
    // The loop never polls, so the calls pile up in the client and Disconnect follows at once on
    // the last of them.
    for (int i = 0; i < Count; ++i) ASSERT_TRUE(a->client.Call(0, "Seq", net::Target::Others, i));
    a->client.Disconnect();
    // The service relays a's messages in order, so its leaving comes after whatever of them it got.
    ASSERT_TRUE(PumpUntil([&] { return std::ranges::count(b->events, "player left 1") == 1; }));
    // An ASSERT, so that the loop below does not index past the end when calls are missing.
    ASSERT_EQ(b->calls.size(), size_t{Count});
    for (int i = 0; i < Count; ++i) EXPECT_EQ(b->calls[i].arg, net::Argument(i));
}

// The owner of a client may already be half gone when it destroys the client: the closing connection must
// not wake it any more.
TEST_F(RoomClientTest, AClientBeingDestroyedWakesNobody) {
    Player& p = Connected();
    // Atomic, as the wake-up may run on a thread other than the test's.
    std::atomic<bool> destroying = false;
    std::atomic<int> wakesWhileDestroying = 0;
    p.client.SetWakeUp([&] {
        if (destroying) ++wakesWhileDestroying;
    });
    // Wakes up to this point are legitimate and are not counted.
    destroying = true;
    // Ends the client here, and with it the reference p. Left to TearDown, the client would
    // outlive the two local variables its wake-up refers to.
    players.clear();
    EXPECT_EQ(wakesWhileDestroying, 0);
}

TEST_F(RoomClientTest, AServerThatStopsIsADisconnectionWithItsCode) {
    auto [a, b] = FriendRoom();
    service->Stop();
    ASSERT_TRUE(PumpUntil([&] { return a->events.size() >= 2 && b->events.size() >= 2; }));
    // Neither player hears that the other left: a restart of the service must not hand anyone a win.
    EXPECT_EQ(a->Take(), (std::vector<std::string>{"left room", "disconnected"}));
    EXPECT_EQ(b->Take(), (std::vector<std::string>{"left room", "disconnected"}));
    // A close by the service is told apart from a broken connection, and the close code says why
    // it closed.
    EXPECT_EQ(a->lastCause.kind, net::DisconnectCause::Kind::ServerClosed);
    EXPECT_EQ(a->lastCause.closeCode, wire::CloseCode::GoingAway);
    EXPECT_FALSE(a->client.IsConnected());
}

TEST_F(RoomClientTest, AnUnreachableServerIsAFailedConnection) {
    Player& p = Add();
    // The address is well formed, so Connect accepts it and the failure arrives later as a notice.
    // There is no "left room" before it, as the client was in no room.
    p.client.SetServerUrl("ws://127.0.0.1:1");
    ASSERT_TRUE(p.client.Connect());
    ASSERT_TRUE(PumpUntil([&] { return !p.events.empty(); }));
    EXPECT_EQ(p.Take(), std::vector<std::string>{"disconnected"});
    EXPECT_EQ(p.lastCause.kind, net::DisconnectCause::Kind::ConnectFailed);
    p.client.SetServerUrl("http://127.0.0.1:1");
    // An address that is not a WebSocket one is refused by Connect itself, through its return
    // value.
    EXPECT_FALSE(p.client.Connect());
}

TEST_F(RoomClientTest, APausedAppKeepsItsConnectionForTheKeepAliveTimeOnly) {
    auto [a, b] = FriendRoom();
    // In seconds. The wait below goes on polling the paused client, and the session ends once this
    // time is over.
    a->client.SetKeepAliveInBackground(0.2f);
    a->client.SetApplicationPaused(true);
    ASSERT_TRUE(PumpUntil([&] { return a->events.size() >= 2; }));
    EXPECT_EQ(a->Take(), (std::vector<std::string>{"left room", "disconnected"}));
    EXPECT_EQ(a->lastCause.kind, net::DisconnectCause::Kind::BackgroundTimeout);
    ASSERT_TRUE(PumpUntil([&] { return !b->events.empty(); }));
    // Only the first line is checked: the wait ends with any event, and the hand-over to b may or
    // may not have come by then.
    EXPECT_EQ(b->events.front(), "player left 1");
}

// Each estimate is off by at most half its best round trip (plus the rounding to milliseconds), so the two
// clients agree within the sum of those, however slow the machine is.
TEST_F(RoomClientTest, BothClientsReadTheSameServerClock) {
    auto [a, b] = FriendRoom();
    ASSERT_TRUE(PumpUntil([&] { return a->client.RoundTripMs() >= 0 && b->client.RoundTripMs() >= 0; }));
    constexpr int32_t Rounding = 3;  // milliseconds lost to whole-millisecond clocks, per estimate
    const int32_t tripA = a->client.RoundTripMs();
    const int32_t tripB = b->client.RoundTripMs();
    // The two timestamps are read one after the other, so the time between the reads is measured
    // and added to the allowance, rounded up so that it is not too small.
    const auto readStart = std::chrono::steady_clock::now();
    const int32_t first = a->client.ServerTimestamp();
    const int32_t second = b->client.ServerTimestamp();
    const auto readTime =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - readStart);
    // Takes the larger of the trips seen before and after the reading, so a better sample in
    // between cannot make the bound too tight. With trips of 4 and 6 ms the errors are 2 + 3 and 3
    // + 3, so the clocks may differ by 11 ms plus the reading time.
    const int32_t errorA = std::max(tripA, a->client.RoundTripMs()) / 2 + Rounding;
    const int32_t errorB = std::max(tripB, b->client.RoundTripMs()) / 2 + Rounding;
    EXPECT_LE(std::abs(RoomClient::Elapsed(first, second)),
              errorA + errorB + static_cast<int32_t>(readTime.count()));

    // The estimate runs on with the local clock.
    std::this_thread::sleep_for(50ms);
    const int32_t later = a->client.ServerTimestamp();
    const int32_t errorLater = std::max(tripA, a->client.RoundTripMs()) / 2 + Rounding;
    // Only a lower bound, since a sleep may last longer than asked. With best trips of 4 ms each
    // error is 5, so at least 40 ms must have passed.
    EXPECT_GE(RoomClient::Elapsed(later, first), 50 - errorA - errorLater);
}

TEST(RoomClientClock, ElapsedCountsAcrossTheWrap) {
    // The later time comes first.
    EXPECT_EQ(RoomClient::Elapsed(5, -5), 10);
    // From INT32_MAX - 100 it is 100 steps to INT32_MAX, one more to INT32_MIN and 99 beyond it:
    // 200. A plain signed subtraction would overflow here.
    EXPECT_EQ(RoomClient::Elapsed(INT32_MIN + 99, INT32_MAX - 100), 200);
}

// Each sender's messages arrive in the order it sent them, calls and property writes alike, however many
// are in flight.
TEST_F(RoomClientTest, ManyMessagesArriveInEachSendersOrder) {
    Player& a = Connected();
    Player& b = Connected();
    Player& c = Connected();
    a.client.CreateRoom("order", 3, false);
    ASSERT_TRUE(PumpUntil([&] { return a.client.InRoom(); }));
    // These two joins race, so b and c may get their actor numbers in either order; the loop at
    // the end therefore asks a for its number and writes none down.
    b.client.JoinRoom("order");
    c.client.JoinRoom("order");
    ASSERT_TRUE(PumpUntil([&] { return b.client.InRoom() && c.client.InRoom(); }));
    b.calls.clear();

    constexpr int Count = 2000;
    for (int i = 0; i < Count; ++i) {
        // a sends plain numbers and c one-element vectors, so a call credited to the wrong sender
        // fails on its type as well as on its value.
        a.client.Call(0, "Seq", net::Target::Others, i);
        c.client.Call(0, "Seq", net::Target::Others, std::vector<int32_t>{i});
        if (i % 100 == 0) a.client.SetRoomProperties({{"StartTurnTime", i}});
    }
    // Waits for 4000 calls and passes their count as progress, so a slow run goes on as long as
    // calls keep arriving.
    ASSERT_TRUE(PumpUntil([&] { return b.calls.size() == 2u * Count; }, [&] { return b.calls.size(); }))
        << b.calls.size() << " of " << 2 * Count << " calls arrived";
    // One counter per sender: each one's calls must come as 0, 1, 2 and so on, while the mixing of
    // the two streams is left free.
    int nextFromA = 0;
    int nextFromC = 0;
    for (const auto& call : b.calls) {
        if (call.sender == a.client.LocalActor()) {
            EXPECT_EQ(call.arg, net::Argument(nextFromA++));
        } else {
            EXPECT_EQ(call.arg, net::Argument(std::vector<int32_t>{nextFromC++}));
        }
    }
    EXPECT_EQ(nextFromA, Count);
    EXPECT_EQ(nextFromC, Count);
    const net::PropertyValue* last = b.client.CurrentRoom()->Find("StartTurnTime");
    ASSERT_NE(last, nullptr);
    // Written at i = 0, 100 and so on, the last time at 1900. a sent 99 more calls after that
    // write, so once all its calls are in, the write has arrived before them.
    EXPECT_EQ(*last, net::PropertyValue(1900));
}

}  // namespace
