// The lobby and its rooms as plain state: peers are fakes that keep what they are sent.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>

#include "net/wire/Codes.h"
#include "server/Lobby.h"

namespace {

using server::Clock;
using server::Lobby;
using server::Verdict;

// Drives a real Lobby with in-memory peers and a hand-moved clock, and checks both the verdict for
// each request and the messages that go out. A request passes through the fixture's Send into
// Lobby::Handle, which fills an outbox; its texts are then parsed by the receiving peers, which
// update their own picture of the room and queue the message. Tests read that queue from the
// front, so messages have to be taken or cleared in the order they came. Since a peer's picture
// comes from messages and its own accepted writes, comparing it with the lobby's room shows
// whether clients would agree with the server. The cluster tests run on the same fixture with a
// link that records what it is told.
struct FakePeer : server::Peer {
    // Messages delivered but not yet taken, oldest first. An accepted hello adds nothing here, so
    // a new peer's first message is the answer to its first request after that.
    std::deque<wire::ServerMessage> inbox;
    // What this peer believes about its room, built only from what it was told.
    int32_t actor = 0;
    int32_t master = 0;
    std::set<int32_t> players;
    // Filled by Joined and PropertiesChanged, and by the fixture's Send for the peer's own writes,
    // which the lobby does not send back.
    wire::PropertyTable properties;

    std::string address;  // empty: counted on its own
    std::string AddressKey() const override { return address; }

    // Parsing the text puts the wire encoding under test along with the lobby. The ASSERT returns
    // from this function when the text does not parse, so such a message is neither applied nor
    // queued.
    void Deliver(const server::SharedText& text) override {
        auto parsed = wire::ParseServerMessage(*text);
        ASSERT_TRUE(parsed) << *text;
        const wire::ServerMessage& m = *parsed.value;
        if (auto* joined = std::get_if<wire::Joined>(&m)) {
            actor = joined->actor;
            master = joined->room.master;
            // Replaces the whole set, so members of an earlier room do not linger.
            players = {joined->room.players.begin(), joined->room.players.end()};
            properties = joined->room.properties;
        } else if (auto* entered = std::get_if<wire::PlayerEntered>(&m)) {
            players.insert(entered->actor);
        } else if (auto* left = std::get_if<wire::PlayerLeft>(&m)) {
            players.erase(left->actor);
            // The message names the master after the departure, whoever left, so the value is
            // taken over without checking whether the old master was the one to go.
            master = left->master;
        } else if (auto* changed = std::get_if<wire::PropertiesChanged>(&m)) {
            // A change lists just the written keys, so it is merged: keys it does not mention keep
            // their values.
            for (auto& [k, v] : changed->properties) properties.insert_or_assign(k, v);
        } else if (std::holds_alternative<wire::Left>(m)) {
            // Actor 0 stands for being in no room, and both Send and the vanishing-player test
            // rely on it. The master and the properties keep their old values until the next
            // Joined overwrites them.
            actor = 0;
            players.clear();
        }
        inbox.push_back(m);
    }

    // Removes the front message whatever its type. On an empty queue or another type it records a
    // failure and returns a default M, so the test runs on and its later checks may fail as a
    // consequence. A message of the wrong type is used up as well.
    template <class M>
    M Take() {
        if (inbox.empty()) {
            ADD_FAILURE() << "nothing was delivered";
            return M{};
        }
        wire::ServerMessage m = inbox.front();
        inbox.pop_front();
        if (const M* wanted = std::get_if<M>(&m)) return *wanted;
        ADD_FAILURE() << "unexpected " << wire::Encode(m);
        return M{};
    }
};

// GoogleTest builds a new fixture object for each test, so the lobby, the limits and the clock
// start afresh and no room carries over.
class LobbyTest : public ::testing::Test {
  protected:
    // Returns a peer that has said hello and is in no room. The version decides which rooms it can
    // meet, and peers given the same non-empty address share one count of failed joins.
    std::shared_ptr<FakePeer> Connect(const std::string& version = "Develop-1",
                                      const std::string& address = "") {
        auto peer = std::make_shared<FakePeer>();
        peer->address = address;
        EXPECT_TRUE(Send(peer, wire::Hello{version, 0}).Ok());
        return peer;
    }

    // Runs one request through the lobby, delivers what it produced and returns the verdict for
    // the test to judge. A refusal is not a failure here, and nobody is disconnected on a closing
    // verdict: the peer can go on sending.
    Verdict Send(const std::shared_ptr<FakePeer>& peer, const wire::Request& request) {
        server::Outbox out;
        Verdict verdict = lobby.Handle(peer, request, now, out);
        // A writer's own table holds its values at once, as the client's does.
        if (auto* write = std::get_if<wire::SetProperties>(&request); write && verdict.Ok() && peer->actor) {
            // Without this the writer's table would lack its own values, because the lobby sends a
            // change to the others alone. Refused writes and peers outside a room are left out by
            // the condition above.
            for (auto& [k, v] : write->properties) peer->properties.insert_or_assign(k, v);
        }
        for (auto& d : out) d.peer->Deliver(d.text);
        // Checked after each request, so a broken invariant shows up at the request that caused it
        // and not at the end of the test.
        EXPECT_TRUE(lobby.IsConsistent());
        return verdict;
    }

    // Takes the peer out as a lost connection would, without a LeaveRoom request. The messages
    // this causes are delivered just as in Send.
    void Drop(const std::shared_ptr<FakePeer>& peer) {
        server::Outbox out;
        lobby.Remove(*peer, out);
        for (auto& d : out) d.peer->Deliver(d.text);
        EXPECT_TRUE(lobby.IsConsistent());
    }

    // A two-player room "12345" with the creator (actor 1, master) and a joiner (actor 2); inboxes emptied.
    std::pair<std::shared_ptr<FakePeer>, std::shared_ptr<FakePeer>> Pair(const std::string& name = "12345") {
        auto a = Connect();
        auto b = Connect();
        // After the name come the seats, then visible, then open: this room is reachable by name
        // but not by a random join.
        Send(a, wire::CreateRoom{name, 2, false, true});
        Send(b, wire::JoinRoom{name});
        a->inbox.clear();
        b->inbox.clear();
        return {a, b};
    }

    // Has to stay declared before the lobby, whose initializer reads it, as members are
    // initialized in declaration order. Tests that change a limit assign a new Lobby afterwards.
    server::LobbyLimits limits;
    Lobby lobby{limits, 42};
    // Moves only when a test adds to it, so the per-minute limits can be tested to the second
    // without waiting.
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
};

// Actor numbers start at 1 and follow the order of entry. The joiner's own snapshot already
// contains it, while the member who was there first learns of it through PlayerEntered.
TEST_F(LobbyTest, CreatorIsMasterAndJoinerSeesBoth) {
    auto a = Connect();
    auto b = Connect();
    Send(a, wire::CreateRoom{"12345", 2, false, true});
    auto created = a->Take<wire::Joined>();
    EXPECT_EQ(created.actor, 1);
    EXPECT_EQ(created.room.master, 1);
    EXPECT_EQ(created.room.name, "12345");
    EXPECT_EQ(created.room.players, (std::vector<int32_t>{1}));
    EXPECT_FALSE(created.room.visible);
    EXPECT_TRUE(created.room.open);

    Send(b, wire::JoinRoom{"12345"});
    auto joined = b->Take<wire::Joined>();
    EXPECT_EQ(joined.actor, 2);
    EXPECT_EQ(joined.room.master, 1);
    EXPECT_EQ(joined.room.players, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(joined.room.maxPlayers, 2);
    EXPECT_EQ(a->Take<wire::PlayerEntered>().actor, 2);
}

TEST_F(LobbyTest, RoomsGoToTheLeastLoadedHomeAndTheirMembersLearnIt) {
    // With a share of one room per home, three rooms fill homes 0, 1 and 2. The fourth finds all
    // of them full and equally loaded and goes to the first, which gives the loads 2, 1, 1.
    limits.roomsBeforeNextHome = 1;
    lobby = Lobby(limits, 1, 3);
    std::vector<std::shared_ptr<FakePeer>> creators;
    for (int i = 0; i < 4; ++i) {
        creators.push_back(Connect());
        Send(creators.back(), wire::CreateRoom{std::nullopt, 2, true, true});
    }
    std::vector<std::optional<size_t>> homes;
    for (auto& creator : creators) homes.push_back(Lobby::HomeOf(*creator));
    EXPECT_EQ(homes, (std::vector<std::optional<size_t>>{0, 1, 2, 0}));
    EXPECT_EQ(lobby.RoomsPerHome(), (std::vector<size_t>{2, 1, 1}));

    auto joiner = Connect();
    EXPECT_EQ(Lobby::HomeOf(*joiner), std::nullopt);
    // All four rooms are visible with a free seat, and a random join takes the oldest, which is
    // the first creator's room on home 0.
    Send(joiner, wire::JoinRandomRoom{});
    EXPECT_EQ(Lobby::HomeOf(*joiner), homes[0]) << "a joiner is served where its room is";

    // Its creator was alone in it, so leaving ends the room and the loads become 2, 0, 1. Home 1
    // is then the only one below its share and gets the next room.
    Send(creators[1], wire::LeaveRoom{});  // the room of home 1 ends
    EXPECT_EQ(Lobby::HomeOf(*creators[1]), std::nullopt);
    EXPECT_EQ(lobby.RoomsPerHome(), (std::vector<size_t>{2, 0, 1}));
    auto late = Connect();
    Send(late, wire::CreateRoom{"late", 2, false, true});
    EXPECT_EQ(Lobby::HomeOf(*late), 1u);
}

// A lightly loaded server keeps its rooms on few threads: each home fills before the next gets a room, a
// home that lost rooms fills again first, and once every home is full the least loaded takes the next.
TEST_F(LobbyTest, HomesFillInOrderBeforeRoomsAreSpread) {
    limits.roomsBeforeNextHome = 2;
    lobby = Lobby(limits, 1, 3);
    std::vector<std::shared_ptr<FakePeer>> creators;
    // Creates a room with a new peer and returns the home it was given. The peers are kept in the
    // vector so that a later step can make one of them leave.
    auto create = [&] {
        creators.push_back(Connect());
        Send(creators.back(), wire::CreateRoom{std::nullopt, 2, true, true});
        return Lobby::HomeOf(*creators.back());
    };
    std::vector<std::optional<size_t>> homes;
    for (int i = 0; i < 5; ++i) homes.push_back(create());
    EXPECT_EQ(homes, (std::vector<std::optional<size_t>>{0, 0, 1, 1, 2}));

    // The loads go from 2, 2, 1 to 1, 2, 1. Homes 0 and 2 are now equally loaded and both below
    // two rooms, and the lower number is filled first.
    Send(creators[0], wire::LeaveRoom{});  // home 0 is below its share again
    EXPECT_EQ(create(), 0u);
    EXPECT_EQ(create(), 2u);
    EXPECT_EQ(lobby.RoomsPerHome(), (std::vector<size_t>{2, 2, 2}));
    EXPECT_EQ(create(), 0u) << "every home is full: the least loaded, the first of equals";
    // The room before this one made the loads 3, 2, 2, so home 1 is the first of the least loaded.
    EXPECT_EQ(create(), 1u);
    EXPECT_TRUE(lobby.IsConsistent());
}

// A missing name asks the lobby to make one, unlike an empty name, which is refused as an invalid
// option.
TEST_F(LobbyTest, RoomsWithoutNameGetUniqueNames) {
    auto a = Connect();
    auto b = Connect();
    Send(a, wire::CreateRoom{std::nullopt, 2, true, true});
    Send(b, wire::CreateRoom{std::nullopt, 2, true, true});
    auto first = a->Take<wire::Joined>().room.name;
    auto second = b->Take<wire::Joined>().room.name;
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(lobby.RoomCount(), 2u);
}

// These refusals are answers, not violations: the verdict stays Ok and the peer gets a Failed
// message with the operation and the code.
TEST_F(LobbyTest, FailuresCarryTheirCodes) {
    auto [a, b] = Pair("777");
    auto c = Connect();
    auto d = Connect();
    // Has a free seat but is not open, so a refused join can be due to the open flag alone.
    Send(d, wire::CreateRoom{"closed", 2, false, false});
    d->inbox.clear();

    struct Case {
        const char* what;
        wire::Request request;
        wire::Failed::Operation operation;
        int32_t code;
    };
    // Names are compared as text, so "0777" does not find room "777". The random join fails
    // because neither of the two rooms is visible.
    const Case cases[] = {
        {"a missing room", wire::JoinRoom{"778"}, wire::Failed::Operation::Join,
         wire::ErrorCode::RoomDoesNotExist},
        {"a name written with a leading zero", wire::JoinRoom{"0777"}, wire::Failed::Operation::Join, 32758},
        {"a full room", wire::JoinRoom{"777"}, wire::Failed::Operation::Join, wire::ErrorCode::RoomFull},
        {"a closed room", wire::JoinRoom{"closed"}, wire::Failed::Operation::Join,
         wire::ErrorCode::RoomClosed},
        {"a name that exists", wire::CreateRoom{"777", 2, false, true}, wire::Failed::Operation::Create,
         wire::ErrorCode::NameTaken},
        {"an empty name", wire::CreateRoom{"", 2, false, true}, wire::Failed::Operation::Create,
         wire::ErrorCode::InvalidRoomOptions},
        {"no seats", wire::CreateRoom{"x", 0, false, true}, wire::Failed::Operation::Create,
         wire::ErrorCode::InvalidRoomOptions},
        {"no random room", wire::JoinRandomRoom{}, wire::Failed::Operation::JoinRandom,
         wire::ErrorCode::NoRandomRoom},
    };
    // One peer sends all the requests. It must still be outside a room after each of them, or the
    // later ones would fail with AlreadyInRoom instead of their own code.
    for (const Case& c0 : cases) {
        EXPECT_TRUE(Send(c, c0.request).Ok()) << c0.what;
        auto failed = c->Take<wire::Failed>();
        EXPECT_EQ(failed.operation, c0.operation) << c0.what;
        EXPECT_EQ(failed.code, c0.code) << c0.what;
        EXPECT_FALSE(failed.message.empty());
    }
    // The target is closed as well, but being in a room already is what gets reported.
    Send(a, wire::JoinRoom{"closed"});
    EXPECT_EQ(a->Take<wire::Failed>().code, wire::ErrorCode::AlreadyInRoom);
    // Only "777" and "closed" remain, so the refused creations left no room behind.
    EXPECT_EQ(lobby.RoomCount(), 2u);
}

TEST_F(LobbyTest, RoomZeroIsNamedByItsSingleDigit) {
    auto a = Connect();
    auto b = Connect();
    Send(a, wire::CreateRoom{"0", 2, false, true});
    Send(b, wire::JoinRoom{"00"});
    EXPECT_EQ(b->Take<wire::Failed>().code, 32758);
    Send(b, wire::JoinRoom{"0"});
    EXPECT_EQ(b->Take<wire::Joined>().room.name, "0");
}

// Four rooms, of which two must be passed over: one is hidden, the other visible but closed after
// its creation. The closed one is older than both findable rooms, so picking by age alone would
// give the wrong name.
TEST_F(LobbyTest, RandomJoinFindsOnlyOpenVisibleRoomsWithSeatsOldestFirst) {
    auto hidden = Connect();
    auto closed = Connect();
    auto older = Connect();
    auto newer = Connect();
    Send(hidden, wire::CreateRoom{"friend", 2, false, true});
    Send(closed, wire::CreateRoom{std::nullopt, 2, true, true});
    Send(closed, wire::SetOpen{false});
    Send(older, wire::CreateRoom{std::nullopt, 2, true, true});
    Send(newer, wire::CreateRoom{std::nullopt, 2, true, true});
    const std::string olderName = older->Take<wire::Joined>().room.name;
    const std::string newerName = newer->Take<wire::Joined>().room.name;

    auto first = Connect();
    Send(first, wire::JoinRandomRoom{});
    EXPECT_EQ(first->Take<wire::Joined>().room.name, olderName);
    // The first joiner took the last seat of the older room, so the search moves on to the newer
    // one, and after that nothing is left.
    auto second = Connect();
    Send(second, wire::JoinRandomRoom{});
    EXPECT_EQ(second->Take<wire::Joined>().room.name, newerName);
    auto third = Connect();
    Send(third, wire::JoinRandomRoom{});
    EXPECT_EQ(third->Take<wire::Failed>().code, wire::ErrorCode::NoRandomRoom);

    // A seat that frees up makes the room findable again.
    Send(first, wire::LeaveRoom{});
    // The older room kept its creator, so it lives on with one free seat. The failed attempt
    // before did not stop this peer from asking again.
    Send(third, wire::JoinRandomRoom{});
    EXPECT_EQ(third->Take<wire::Joined>().room.name, olderName);
}

TEST_F(LobbyTest, OnlyEqualVersionsMeet) {
    auto a = Connect("Develop-1");
    auto b = Connect("Develop-2");
    auto c = Connect("Production-1");
    Send(a, wire::CreateRoom{"500", 2, true, true});
    a->inbox.clear();
    Send(b, wire::JoinRoom{"500"});
    EXPECT_EQ(b->Take<wire::Failed>().code, 32758);
    Send(c, wire::JoinRandomRoom{});
    EXPECT_EQ(c->Take<wire::Failed>().code, wire::ErrorCode::NoRandomRoom);
    // The same name may exist once per version.
    Send(b, wire::CreateRoom{"500", 2, true, true});
    EXPECT_EQ(b->Take<wire::Joined>().room.name, "500");
    auto a2 = Connect("Develop-1");
    Send(a2, wire::JoinRandomRoom{});
    EXPECT_EQ(a2->Take<wire::Joined>().room.master, 1);
    // Both rooms are called "500" and have actor 1 as master, so the joiner's own message cannot
    // tell them apart. The notice to this creator and the silence at the other one do.
    EXPECT_EQ(a->Take<wire::PlayerEntered>().actor, 2);
    EXPECT_TRUE(b->inbox.empty());
}

TEST_F(LobbyTest, PropertiesReachTheOthersStampedAndLateJoinersGetTheTable) {
    auto a = Connect();
    Send(a, wire::CreateRoom{"9", 3, false, true});
    a->inbox.clear();
    Send(a, wire::SetProperties{{{"MINETimer", 120000}, {"OPPONENTTimer", 120000}}});
    EXPECT_TRUE(a->inbox.empty()) << "the writer holds its values already";

    // A late joiner gets the current table inside Joined, not a replay of the earlier changes.
    auto b = Connect();
    Send(b, wire::JoinRoom{"9"});
    auto joined = b->Take<wire::Joined>();
    EXPECT_EQ(joined.room.properties.at("MINETimer"), wire::PropertyValue(120000));
    a->inbox.clear();

    // Overwrites one key and adds another. The message carries these two, while the room's table
    // grows from two keys to three.
    Send(b, wire::SetProperties{{{"userData2", std::string("{\"name\":\"ななし\"}")}, {"MINETimer", 0}}});
    auto changed = a->Take<wire::PropertiesChanged>();
    EXPECT_EQ(changed.sender, 2);
    EXPECT_EQ(changed.properties.size(), 2u);
    EXPECT_EQ(a->properties.at("MINETimer"), wire::PropertyValue(0));
    EXPECT_EQ(lobby.FindRoom("Develop-1", "9")->properties.size(), 3u);
}

TEST_F(LobbyTest, PropertyLimitsCloseTheWriter) {
    limits.maxProperties = 3;
    limits.maxKeyBytes = 8;
    limits.maxValueBytes = 10;
    lobby = Lobby(limits, 1);
    auto [a, b] = Pair();
    // Goes right up to the limits, with three keys and a value of exactly ten bytes, and must
    // still be accepted.
    EXPECT_TRUE(Send(a, wire::SetProperties{{{"k1", 1}, {"k2", 2}, {"k3", std::string(10, 'x')}}}).Ok());
    EXPECT_TRUE(Send(a, wire::SetProperties{{{"k1", 5}}}).Ok()) << "rewriting a key adds none";
    // The table is full, so "k4" would be a fourth key. The last entry rewrites an existing key
    // and fails on its eleven bytes, one more than allowed.
    const wire::Request bad[] = {
        wire::SetProperties{{{"k4", 4}}},
        wire::SetProperties{{{"123456789", 1}}},
        wire::SetProperties{{{"", 1}}},
        wire::SetProperties{{{"k1", std::string(11, 'x')}}},
    };
    // The same peer sends all four. It keeps its seat after a closing verdict, as otherwise the
    // next cause would be NotInRoom and not Limit.
    for (const auto& request : bad) {
        Verdict verdict = Send(b, request);
        EXPECT_EQ(verdict.closeCode, wire::CloseCode::PolicyViolation);
        EXPECT_EQ(verdict.cause, Verdict::Cause::Limit);
    }
    // The last accepted write still stands, so the refused value for this key was not stored.
    EXPECT_EQ(lobby.FindRoom("Develop-1", "12345")->properties.at("k1"), wire::PropertyValue(5));
}

TEST_F(LobbyTest, CallsReachTheirTargetsStampedWithTheTrueSender) {
    auto a = Connect();
    auto b = Connect();
    auto c = Connect();
    Send(a, wire::CreateRoom{"3", 3, false, true});
    Send(b, wire::JoinRoom{"3"});
    Send(c, wire::JoinRoom{"3"});
    for (auto& p : {a, b, c}) p->inbox.clear();

    struct Case {
        std::shared_ptr<FakePeer> sender;
        wire::Target target;
        bool local;
        std::set<FakePeer*> receivers;
    };
    // The creator a is master throughout. With local set, the sender is left out of the receivers,
    // as rows two and three show for the same call to All. Others leaves the sender out even
    // without it, and a master that calls Master with local set reaches nobody.
    const Case cases[] = {
        {a, wire::Target::All, true, {b.get(), c.get()}},
        {b, wire::Target::All, true, {a.get(), c.get()}},
        {b, wire::Target::All, false, {a.get(), b.get(), c.get()}},
        {b, wire::Target::Others, false, {a.get(), c.get()}},
        {b, wire::Target::Master, false, {a.get()}},
        {a, wire::Target::Master, true, {}},
        {a, wire::Target::Master, false, {a.get()}},
    };
    int index = 0;
    for (const Case& k : cases) {
        // The index travels in the argument, so a call left over from an earlier case would not
        // match this one.
        Send(k.sender, wire::Call{7, "MovePiece", k.target, std::vector<int32_t>{index, 3}, k.local});
        for (auto& p : {a, b, c}) {
            if (k.receivers.count(p.get())) {
                auto call = p->Take<wire::CallNotice>();
                EXPECT_EQ(call.sender, k.sender->actor) << "case " << index;
                EXPECT_EQ(call.object, 7);
                EXPECT_EQ(call.method, "MovePiece");
                EXPECT_EQ(call.arg, wire::Argument(std::vector<int32_t>{index, 3}));
            }
            // Holds for receivers too: after the one expected notice is taken nothing may remain,
            // which catches a call delivered twice.
            EXPECT_TRUE(p->inbox.empty()) << "case " << index << " reached actor " << p->actor;
            p->inbox.clear();
        }
        ++index;
    }
}

TEST_F(LobbyTest, MasterHandsOverToTheLongestStayingMember) {
    auto a = Connect();
    auto b = Connect();
    auto c = Connect();
    Send(a, wire::CreateRoom{"3", 3, false, true});
    Send(b, wire::JoinRoom{"3"});
    Send(c, wire::JoinRoom{"3"});
    for (auto& p : {a, b, c}) p->inbox.clear();

    // Members joined in the order a, b, c, so b with actor number 2 has now stayed longest and
    // becomes master. The leaver gets Left, the others PlayerLeft with the new master.
    Send(a, wire::LeaveRoom{});
    EXPECT_TRUE(std::holds_alternative<wire::Left>(a->inbox.front()));
    auto left = c->Take<wire::PlayerLeft>();
    EXPECT_EQ(left.actor, 1);
    EXPECT_EQ(left.master, 2);
    // Drops b's own PlayerLeft, so that the next message taken is the call.
    b->inbox.clear();

    // b did not know yet that it is master when it sent this: it gets the call back to run it.
    Send(b, wire::Call{0, "SelectFirstHand", wire::Target::Master, 0, false});
    EXPECT_EQ(b->Take<wire::CallNotice>().sender, 2);
    Send(c, wire::Call{0, "SelectFirstHand", wire::Target::Master, 0, false});
    EXPECT_EQ(b->Take<wire::CallNotice>().sender, 3);

    // A lost connection hands the mastership on just as a leave request does. When c goes too, the
    // room ends with its last member.
    Drop(b);
    EXPECT_EQ(c->Take<wire::PlayerLeft>().master, 3);
    Drop(c);
    EXPECT_EQ(lobby.RoomCount(), 0u);
}

TEST_F(LobbyTest, NothingGoesIntoARoomFromOutside) {
    auto [a, b] = Pair();
    auto outsider = Connect();
    const wire::Request writes[] = {
        wire::SetProperties{{{"MINETimer", 1}}},
        wire::Call{0, "ShowResult", wire::Target::All, 0, true},
        wire::SetOpen{false},
    };
    // Requests that act on a room are a violation when sent from outside one: the verdict asks for
    // a close, and neither the members nor the property table see anything.
    for (const auto& request : writes) {
        Verdict verdict = Send(outsider, request);
        EXPECT_EQ(verdict.closeCode, wire::CloseCode::PolicyViolation);
        EXPECT_EQ(verdict.cause, Verdict::Cause::NotInRoom);
    }
    EXPECT_TRUE(a->inbox.empty());
    EXPECT_TRUE(b->inbox.empty());
    EXPECT_TRUE(lobby.FindRoom("Develop-1", "12345")->properties.empty());
}

TEST_F(LobbyTest, RequestsBeforeHelloAndASecondHelloAreProtocolErrors) {
    auto stranger = std::make_shared<FakePeer>();
    EXPECT_EQ(Send(stranger, wire::JoinRandomRoom{}).closeCode, wire::CloseCode::ProtocolError);
    auto a = Connect();
    EXPECT_EQ(Send(a, wire::Hello{"Develop-1", 0}).closeCode, wire::CloseCode::ProtocolError);
    // The earlier refusal did not count as a hello, so this is still the stranger's first one and
    // is judged by its 65-character version, hence the other close code.
    EXPECT_EQ(Send(stranger, wire::Hello{std::string(65, 'v'), 0}).closeCode,
              wire::CloseCode::PolicyViolation);
}

TEST_F(LobbyTest, GuessingRoomNumbersIsCappedPerMinute) {
    auto guesser = Connect();
    // Uses up the allowance exactly. Each of these guesses still gets the ordinary answer, and
    // only the one after them is refused.
    for (int i = 0; i < limits.joinFailuresPerMinute; ++i) {
        ASSERT_TRUE(Send(guesser, wire::JoinRoom{std::to_string(i)}).Ok());
        EXPECT_EQ(guesser->Take<wire::Failed>().code, 32758);
    }
    // All failures happened at one instant, so after 59 seconds they all still count.
    now += std::chrono::seconds(59);
    Verdict verdict = Send(guesser, wire::JoinRoom{"99999"});
    EXPECT_EQ(verdict.closeCode, wire::CloseCode::PolicyViolation);
    EXPECT_EQ(verdict.cause, Verdict::Cause::JoinFailures);

    // A new peer without an address has its own count, untouched by the guesser's. Its failures
    // are exactly one minute old at the final join, which shows that the window excludes that age.
    auto patient = Connect();
    for (int i = 0; i < limits.joinFailuresPerMinute; ++i) Send(patient, wire::JoinRoom{"1"});
    now += std::chrono::minutes(1);
    EXPECT_TRUE(Send(patient, wire::JoinRoom{"1"}).Ok()) << "a minute later the old failures no longer count";
}

// Reconnecting does not reset the count: the failures of one address over all its connections are capped
// too, and other addresses are not affected.
TEST_F(LobbyTest, GuessingFromManyConnectionsOfOneAddressIsCappedToo) {
    // Each connection stays within its own allowance, so the refusal can come only from the
    // address. With caps of 10 and 30, for example, three connections would make 30 guesses and
    // the first guess of the fourth would be refused.
    const int perConnection = limits.joinFailuresPerMinute;
    int guesses = 0;
    Verdict verdict;
    // A default Verdict counts as Ok, which is what starts the loop. The first refusal ends both
    // loops and is not counted as a guess.
    for (int connection = 0; verdict.Ok(); ++connection) {
        auto guesser = Connect("Develop-1", "192.0.2.7");
        for (int i = 0; i < perConnection && verdict.Ok(); ++i) {
            verdict = Send(guesser, wire::JoinRoom{std::to_string(10000 + guesses)});
            if (verdict.Ok()) ++guesses;
        }
        Drop(guesser);
        // Ends the test if no refusal ever comes, which would otherwise loop forever.
        ASSERT_LT(connection, 100);
    }
    EXPECT_EQ(guesses, limits.joinFailuresPerAddressPerMinute);
    EXPECT_EQ(verdict.cause, Verdict::Cause::JoinFailures);
    // Both caps report the same cause, so the wording of the reason is what tells them apart.
    EXPECT_NE(verdict.reason.find("address"), std::string::npos) << verdict.reason;

    auto neighbour = Connect("Develop-1", "192.0.2.8");
    EXPECT_TRUE(Send(neighbour, wire::JoinRoom{"1"}).Ok());
    auto host = Connect();
    Send(host, wire::CreateRoom{"54321", 2, false, true});
    // This address is still over its cap, as the clock has not moved. The join goes through
    // because the cap bears on failures, and this room exists with a free seat.
    auto friendOfTheScanner = Connect("Develop-1", "192.0.2.7");
    EXPECT_TRUE(Send(friendOfTheScanner, wire::JoinRoom{"54321"}).Ok())
        << "a join that succeeds is never refused";
    EXPECT_EQ(friendOfTheScanner->Take<wire::Joined>().room.name, "54321");

    now += std::chrono::minutes(1);
    auto later = Connect("Develop-1", "192.0.2.7");
    EXPECT_TRUE(Send(later, wire::JoinRoom{"1"}).Ok()) << "a minute later the address may try again";
}

TEST_F(LobbyTest, LeavingAnEmptyRoomRemovesItAndLeavingTwiceIsHarmless) {
    auto a = Connect();
    Send(a, wire::CreateRoom{"1", 2, true, true});
    a->inbox.clear();
    Send(a, wire::LeaveRoom{});
    a->Take<wire::Left>();
    EXPECT_EQ(lobby.RoomCount(), 0u);
    // Leaving while in no room is accepted and produces no message.
    EXPECT_TRUE(Send(a, wire::LeaveRoom{}).Ok());
    EXPECT_TRUE(a->inbox.empty());
    Send(a, wire::CreateRoom{"1", 2, true, true});
    EXPECT_EQ(a->Take<wire::Joined>().actor, 1) << "the name is free again";
}

// A connection that vanishes at step n of a short match, for every n: the lobby stays consistent and the
// players who remain agree with it about who is in the room and who is master.
TEST_F(LobbyTest, AVanishingPlayerAtAnyStepLeavesRoomsConsistent) {
    // There are ten steps, numbered 0 to 9, and three players, which makes 30 runs. A step
    // appended below needs a higher bound here, or no player will vanish at it.
    for (int vanishAt = 0; vanishAt <= 9; ++vanishAt) {
        for (int who = 0; who < 3; ++who) {
            lobby = Lobby(limits, static_cast<uint64_t>(vanishAt));
            std::vector<std::shared_ptr<FakePeer>> peers;
            // Indexes into peers of those already dropped. The steps ask it through alive, since a
            // vanished player must not send any more.
            std::set<int> gone;
            auto alive = [&](int i) { return !gone.count(i); };
            // The steps hold references to peers and gone, so they can be built before the first
            // of them connects anyone.
            std::vector<std::function<void()>> steps = {
                [&] {
                    peers = {Connect(), Connect(), Connect()};
                },
                [&] {
                    if (alive(0)) Send(peers[0], wire::CreateRoom{"42", 3, true, true});
                },
                [&] {
                    if (alive(1)) Send(peers[1], wire::JoinRoom{"42"});
                },
                [&] {
                    if (alive(0)) Send(peers[0], wire::SetProperties{{{"userData1", std::string("a")}}});
                },
                [&] {
                    if (alive(2)) Send(peers[2], wire::JoinRandomRoom{});
                },
                [&] {
                    // If the creator vanished early there may be no room, and this write is then
                    // refused. The verdict is ignored on purpose: Send still checks that the lobby
                    // is consistent.
                    if (alive(1)) Send(peers[1], wire::SetProperties{{{"userData2", std::string("b")}}});
                },
                [&] {
                    if (alive(2)) Send(peers[2], wire::Call{0, "CheckReady", wire::Target::Others, 1, false});
                },
                [&] {
                    if (alive(1))
                        Send(peers[1], wire::Call{0, "SelectFirstHand", wire::Target::Master, 0, false});
                },
                [&] {
                    if (alive(0)) Send(peers[0], wire::SetOpen{false});
                },
                [&] {
                    if (alive(2)) Send(peers[2], wire::LeaveRoom{});
                },
            };
            for (int step = 0; step < static_cast<int>(steps.size()); ++step) {
                steps[step]();
                // The player vanishes after the step has run, so its effects, such as a new room
                // or a handed-out seat, are already in place.
                if (step == vanishAt) {
                    Drop(peers[who]);
                    gone.insert(who);
                }
            }
            ASSERT_TRUE(lobby.IsConsistent()) << "vanish " << who << " at " << vanishAt;
            auto room = lobby.FindRoom("Develop-1", "42");
            std::set<int32_t> seated;
            if (room) seated = {room->players.begin(), room->players.end()};
            for (int i = 0; i < 3; ++i) {
                // Skips those who vanished and those in no room, either because they never got in
                // or because they left in the last step.
                if (!alive(i) || peers[i]->actor == 0) continue;
                // Must stop the test, because the checks below read through room.
                ASSERT_TRUE(room) << "player " << i << " thinks it is in a room that is gone";
                EXPECT_EQ(peers[i]->players, seated)
                    << "vanish " << who << " at " << vanishAt << ", player " << i;
                EXPECT_EQ(peers[i]->master, room->master) << "vanish " << who << " at " << vanishAt;
                EXPECT_EQ(peers[i]->properties, room->properties);
            }
        }
    }
}

}  // namespace

// ---- In a cluster: what the lobby asks the cluster, and what it tells the directory ----

// Records what the lobby tells it; answers nothing (the lobby never waits for it).
struct FakeCluster : server::ClusterLink {
    // Tests set this to false to play a cluster that cannot be reached. The lobby then has to
    // answer by itself.
    bool active = true;
    std::vector<std::string> told;  // "publish NAME PLAYERS/MAX open|closed" or "withdraw NAME"

    void Start(uint16_t) override {}
    void Stop() override {}
    bool Active() const override { return active; }
    void Publish(const server::DirectoryRoom& room) override {
        // Gives for example "publish 12345 1/2 open" for one player on two seats, so a test can
        // compare the whole history as plain strings.
        told.push_back("publish " + room.name + " " + std::to_string(room.players) + "/" +
                       std::to_string(room.maxPlayers) + (room.open ? " open" : " closed"));
    }
    void Withdraw(const std::string&, const std::string& name) override {
        told.push_back("withdraw " + name);
    }
    // The callbacks are dropped uncalled here and in the functions below. What the lobby wants
    // from the cluster is read from the ask field of its verdict.
    void Find(const std::string&, const std::string&, std::function<void(Seat)>) override {}
    void FindRandom(const std::string&, std::function<void(Seat)>) override {}
    void ClaimName(const server::DirectoryRoom&, std::function<void(Claim)>) override {}
    void Redeem(const std::string&, const std::string&, const std::string&,
                std::function<void(Redeemed)>) override {}
    std::string Health() const override { return "ok"; }
    std::string MetricsText() const override { return {}; }
};

class ClusterLobbyTest : public LobbyTest {
  protected:
    // Runs after the fixture is built and before the test body. A test that assigns a new Lobby
    // has to set the link again.
    void SetUp() override { lobby.SetCluster(&cluster); }
    FakeCluster cluster;
};

TEST_F(ClusterLobbyTest, AsksTheClusterOnlyForWhatThisServerCannotAnswer) {
    auto host = Connect();
    ASSERT_TRUE(Send(host, wire::CreateRoom{std::nullopt, 2, true, true}).Ok());
    const std::string local = host->Take<wire::Joined>().room.name;
    using Ask = Verdict::Ask;
    struct Case {
        const char* what;
        wire::Request request;
        bool active;
        Ask ask;
    };
    // A request goes to the cluster only if it is active and the lobby cannot settle it alone. A
    // reservation is redeemed there even when it names a room of this server, while creating a
    // name this server already has is answered at once.
    const Case cases[] = {
        {"a room of this server by name", wire::JoinRoom{local}, true, Ask::None},
        {"a name this server does not have", wire::JoinRoom{"777"}, true, Ask::Find},
        {"a name no room can have", wire::JoinRoom{std::string(65, '7')}, true, Ask::None},
        {"a reservation", wire::JoinRoom{local, std::string(48, 'a')}, true, Ask::Redeem},
        {"at random, with an open room here", wire::JoinRandomRoom{}, true, Ask::None},
        {"a friend name", wire::CreateRoom{"555", 2, false, true}, true, Ask::ClaimName},
        {"a name the server makes", wire::CreateRoom{std::nullopt, 2, true, true}, true, Ask::None},
        {"a name this server has", wire::CreateRoom{local, 2, true, true}, true, Ask::None},
        {"by name, Redis away", wire::JoinRoom{"777"}, false, Ask::None},
        {"a friend name, Redis away", wire::CreateRoom{"555", 2, false, true}, false, Ask::None},
        {"a reservation, Redis away", wire::JoinRoom{local, std::string(48, 'a')}, false, Ask::None},
    };
    for (const Case& c : cases) {
        cluster.active = c.active;
        auto guest = Connect();
        const Verdict verdict = Send(guest, c.request);
        EXPECT_TRUE(verdict.Ok()) << c.what;
        EXPECT_EQ(verdict.ask, c.ask) << c.what;
        // A request the cluster must answer gets no answer from the lobby.
        EXPECT_EQ(guest->inbox.empty(), c.ask != Ask::None) << c.what;
        // Gives back the seat in the host's two-seat room and ends any room the guest created.
        // Otherwise the first case would fill the host's room, and the later random join would
        // have to ask the cluster.
        Drop(guest);
    }
    // Only once this server has no open room does a random join look elsewhere.
    cluster.active = true;
    auto second = Connect();
    Send(second, wire::JoinRandomRoom{});  // fills the host's room
    auto third = Connect();
    EXPECT_EQ(Send(third, wire::JoinRandomRoom{}).ask, Ask::FindRandom);
    EXPECT_TRUE(third->inbox.empty());
}

TEST_F(ClusterLobbyTest, TellsTheDirectoryEveryChangeOfItsRooms) {
    cluster.active = false;  // listed all the same: the directory learns it when Redis is back
    // Yields the first two entries: the creation with one player, then the join that fills the
    // room.
    auto [a, b] = Pair("12345");
    Send(a, wire::SetOpen{false});
    Send(b, wire::LeaveRoom{});
    Drop(a);
    // Compares the full list, so a missing, repeated or reordered notice fails as well. The room
    // is withdrawn when its last member drops, without another publish for zero players.
    EXPECT_EQ(cluster.told, (std::vector<std::string>{"publish 12345 1/2 open", "publish 12345 2/2 open",
                                                      "publish 12345 2/2 closed", "publish 12345 1/2 closed",
                                                      "withdraw 12345"}));
}
