/*
 * Keeps the rooms and the peers in them, grouped by client version, and answers requests. Handle
 * checks that hello came first and dispatches by request type; the handlers work on the peer's
 * PeerState, queue encoded messages in the Outbox and return a Verdict, which is empty, carries a
 * close code or asks for the cluster. The lobby's mutex guards the tables and who may join, a
 * room's mutex its contents, and where both are taken the lobby's comes first. Enter and Leave
 * change the seats and keep the random-join queue and the cluster directory in step.
 */
#include "server/Lobby.h"

#include <algorithm>
#include <set>

#include "net/wire/Codes.h"

namespace server {
namespace {

namespace CloseCode = wire::CloseCode;
namespace ErrorCode = wire::ErrorCode;

// A violation is returned as a close code and reason for the connection, unlike a Failure, which
// is an answer queued for the client while the request returns an empty Verdict.
Verdict Violation(uint16_t code, Verdict::Cause cause, std::string reason) {
    return Verdict{code, std::move(reason), cause};
}

Verdict NotInRoom(const char* what) {
    return Violation(CloseCode::PolicyViolation, Verdict::Cause::NotInRoom,
                     std::string(what) + " outside a room");
}

wire::Failed Failure(wire::Failed::Operation operation, int32_t code, std::string message) {
    return wire::Failed{operation, code, std::move(message)};
}

}  // namespace

// One room. What is set at creation is read without a lock; the rest is under the room's mutex, and
// what decides who may join (members, open) changes only with the lobby's lock held as well.
struct LobbyRoom : std::enable_shared_from_this<LobbyRoom> {
    // Actors start at 1, which leaves 0 free to mean no one, as in SendToOthers.
    struct Member {
        int32_t actor = 0;
        std::shared_ptr<Peer> peer;
    };

    std::string name;
    std::string version;
    int32_t maxPlayers = 2;
    bool visible = true;
    uint64_t sequence = 0;  // creation order: random joins fill the oldest room first
    size_t home = 0;        // the I/O thread its members are served on

    std::mutex mutex;
    bool open = true;
    int32_t master = 0;
    // Only ever raised, so an actor number is not given again in the same room.
    int32_t nextActor = 1;
    // In order of entry, which Leave relies on when it makes the first one master.
    std::vector<Member> members;
    wire::PropertyTable properties;
    // What a random join needs. A join by name does not look at `visible`, so a hidden room can
    // still be entered by its name.
    bool Joinable() const { return visible && open && members.size() < static_cast<size_t>(maxPlayers); }
};

Lobby::Lobby(LobbyLimits lobbyLimits, uint64_t seed, size_t homes)
    : limits(lobbyLimits), random(seed), roomsPerHome(std::max<size_t>(homes, 1), 0) {}
Lobby::~Lobby() = default;
// Members hold their peers, and a peer's state holds its room. Clearing the members breaks that
// circle, which would otherwise keep both alive.
Lobby::VersionRooms::~VersionRooms() {
    for (auto& [name, room] : byName) {
        std::lock_guard lock(room->mutex);
        room->members.clear();
    }
}
Lobby::Lobby(Lobby&&) noexcept = default;
Lobby& Lobby::operator=(Lobby&&) noexcept = default;

Verdict Lobby::Handle(const std::shared_ptr<Peer>& peer, const wire::Request& request, Clock::time_point now,
                      Outbox& out, bool alone) {
    if (const auto* hello = std::get_if<wire::Hello>(&request)) return Hello(peer, *hello);

    PeerState& state = peer->lobbyState;
    if (!state.greeted) {
        return Violation(CloseCode::ProtocolError, Verdict::Cause::Protocol,
                         "the first message must be hello");
    }
    return std::visit(
        [&](const auto& m) -> Verdict {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, wire::Call>) {
                return Relay(state, m, out);
            } else if constexpr (std::is_same_v<M, wire::CreateRoom>) {
                return Create(peer, m, out, alone);
            } else if constexpr (std::is_same_v<M, wire::JoinRoom>) {
                return Join(peer, m, now, out, alone);
            } else if constexpr (std::is_same_v<M, wire::JoinRandomRoom>) {
                return JoinRandom(peer, out, alone);
            } else if constexpr (std::is_same_v<M, wire::LeaveRoom>) {
                LeaveRoom(peer, out);
                return {};
            } else if constexpr (std::is_same_v<M, wire::SetProperties>) {
                return SetProperties(state, m, out);
            } else if constexpr (std::is_same_v<M, wire::SetOpen>) {
                return SetOpen(state, m, out);
            } else if constexpr (std::is_same_v<M, wire::Hello>) {
                return Violation(CloseCode::ProtocolError, Verdict::Cause::Protocol,
                                 "hello was already said");
            } else if constexpr (std::is_same_v<M, wire::Resume>) {
                return Violation(CloseCode::ProtocolError, Verdict::Cause::Protocol,
                                 "resume comes instead of hello, as a connection's first message");
            } else {
                // A new request type without a branch of its own fails to compile here.
                static_assert(std::is_same_v<M, wire::Ping> || std::is_same_v<M, wire::Ack>);
                return {};  // the session answers pings and reads acks itself
            }
        },
        request);
}

// Takes a connection out of the lobby: the others in its room are told, it is told nothing. The
// caller must hold its own reference to the peer, since the state is reset after `peers` lets go
// of it.
void Lobby::Remove(Peer& peer, Outbox& out) {
    PeerState& state = peer.lobbyState;
    if (!state.greeted) return;
    std::lock_guard lock(*mutex);
    if (state.room) Leave(state, out);
    peers.erase(&peer);
    // With `greeted` false again, a cluster answer that arrives late finds nothing to do in
    // JoinFailed and JoinReserved.
    state = PeerState{};
}

std::optional<size_t> Lobby::HomeOf(const Peer& peer) {
    const auto& room = peer.lobbyState.room;
    if (!room) return std::nullopt;
    return room->home;
}

size_t Lobby::RoomCount() const {
    std::lock_guard lock(*mutex);
    return roomCount;
}

size_t Lobby::PeerCount() const {
    std::lock_guard lock(*mutex);
    return peers.size();
}

std::vector<size_t> Lobby::RoomsPerHome() const {
    std::lock_guard lock(*mutex);
    return roomsPerHome;
}

// Registers the peer. The version picks the group of rooms it will see, and the address key is
// kept for counting failed joins.
Verdict Lobby::Hello(const std::shared_ptr<Peer>& peer, const wire::Hello& hello) {
    PeerState& state = peer->lobbyState;
    if (state.greeted) {
        return Violation(CloseCode::ProtocolError, Verdict::Cause::Protocol, "hello was already said");
    }
    if (hello.version.size() > limits.maxVersionBytes) {
        return Violation(CloseCode::PolicyViolation, Verdict::Cause::Limit,
                         "version string over " + std::to_string(limits.maxVersionBytes) + " bytes");
    }
    std::lock_guard lock(*mutex);
    state.greeted = true;
    state.version = hello.version;
    state.address = peer->AddressKey();
    peers.emplace(peer.get(), peer);
    return {};
}

// Checks first what can be answered here, then turns to the cluster. A wrong option gets a Failure
// and leaves the connection open.
Verdict Lobby::Create(const std::shared_ptr<Peer>& peer, const wire::CreateRoom& request, Outbox& out,
                      bool alone) {
    constexpr auto op = wire::Failed::Operation::Create;
    PeerState& state = peer->lobbyState;
    if (state.room) {
        Send(out, peer, Failure(op, ErrorCode::AlreadyInRoom, "Already in a room."));
        return {};
    }
    if (request.name && (request.name->empty() || request.name->size() > limits.maxRoomNameBytes)) {
        Send(out, peer,
             Failure(op, ErrorCode::InvalidRoomOptions,
                     "A room name has 1 to " + std::to_string(limits.maxRoomNameBytes) + " bytes."));
        return {};
    }
    if (request.maxPlayers < 1 || request.maxPlayers > limits.maxPlayersPerRoom) {
        Send(out, peer,
             Failure(op, ErrorCode::InvalidRoomOptions,
                     "A room holds 1 to " + std::to_string(limits.maxPlayersPerRoom) + " players."));
        return {};
    }
    std::lock_guard lock(*mutex);
    VersionRooms& rooms = versions[state.version];
    std::string name = request.name ? *request.name : UniqueName(rooms);
    if (rooms.byName.count(name)) {
        Send(out, peer, Failure(op, ErrorCode::NameTaken, "A room of that name exists."));
        return {};
    }
    // A name the client chose must be free on every server of the cluster; one made here is unique anyway.
    if (request.name && AskCluster(alone)) {
        // Returning drops the lock, so the call that follows with `alone` set runs all the checks
        // above again.
        Verdict ask;
        ask.ask = Verdict::Ask::ClaimName;
        return ask;
    }
    auto room = std::make_shared<Room>();
    room->name = name;
    room->version = state.version;
    room->maxPlayers = request.maxPlayers;
    room->visible = request.visible;
    room->open = request.open;
    room->sequence = nextSequence++;
    room->home = HomeForNewRoom();
    ++roomsPerHome[room->home];
    rooms.byName.emplace(std::move(name), room);
    ++roomCount;
    // Enter seats the creator as actor 1 and master, queues the room for random joins if it is
    // joinable, and announces it.
    Enter(peer, room, out);
    return {};
}

// Takes the first home with fewer than roomsBeforeNextHome rooms, and when all have reached it,
// the one with the fewest. With a limit of 4, counts of 4, 2, 0 give home 1, and 5, 4, 4 also give
// home 1, the first of the smallest.
size_t Lobby::HomeForNewRoom() const {
    const auto filling = std::find_if(roomsPerHome.begin(), roomsPerHome.end(),
                                      [this](size_t rooms) { return rooms < limits.roomsBeforeNextHome; });
    const auto home =
        filling != roomsPerHome.end() ? filling : std::min_element(roomsPerHome.begin(), roomsPerHome.end());
    return static_cast<size_t>(home - roomsPerHome.begin());
}

// Joins by name in the peer's version group. A room found here is answered here, even when full or
// closed; the cluster is asked only for a reservation or an unknown name.
Verdict Lobby::Join(const std::shared_ptr<Peer>& peer, const wire::JoinRoom& request, Clock::time_point now,
                    Outbox& out, bool alone) {
    constexpr auto op = wire::Failed::Operation::Join;
    PeerState& state = peer->lobbyState;
    if (state.room) {
        Send(out, peer, Failure(op, ErrorCode::AlreadyInRoom, "Already in a room."));
        return {};
    }
    if (request.reservation && AskCluster(alone)) {
        Verdict ask;
        ask.ask = Verdict::Ask::Redeem;
        return ask;
    }
    std::lock_guard lock(*mutex);
    std::shared_ptr<Room> room;
    // find rather than [], so that a failed join adds no empty group.
    if (auto v = versions.find(state.version); v != versions.end()) {
        if (auto r = v->second.byName.find(request.name); r != v->second.byName.end()) room = r->second;
    }
    // A name no room can have is not worth asking the cluster about.
    if (!room && request.name.size() <= limits.maxRoomNameBytes && AskCluster(alone)) {
        Verdict ask;
        ask.ask = Verdict::Ask::Find;
        return ask;
    }
    // Who may join changes only under the lobby's lock: no need for the room's here.
    std::optional<wire::Failed> failure;
    if (!room) {
        failure = Failure(op, ErrorCode::RoomDoesNotExist, "No room has that name.");
    } else if (!room->open) {
        failure = Failure(op, ErrorCode::RoomClosed, "The room is closed.");
    } else if (room->members.size() >= static_cast<size_t>(room->maxPlayers)) {
        failure = Failure(op, ErrorCode::RoomFull, "The room is full.");
    }
    if (failure) {
        if (Verdict counted = CountJoinFailure(state, now); !counted.Ok()) return counted;
        Send(out, peer, *failure);
        return {};
    }
    Enter(peer, room, out);
    return {};
}

// A sliding window of one minute. With a limit of 10, the 11th failure inside a minute is a
// violation, while one exactly 60 seconds old no longer counts. The caller holds the lobby's lock
// for the address tables.
Verdict Lobby::CountJoinFailure(PeerState& state, Clock::time_point now) {
    // Friend rooms are numbered 0-99999: cap the guesses one connection can make.
    auto& failures = state.joinFailures;
    failures.erase(std::remove_if(failures.begin(), failures.end(),
                                  [&](Clock::time_point t) { return now - t >= std::chrono::minutes(1); }),
                   failures.end());
    failures.push_back(now);
    if (failures.size() > static_cast<size_t>(limits.joinFailuresPerMinute)) {
        return Violation(
            CloseCode::PolicyViolation, Verdict::Cause::JoinFailures,
            "more than " + std::to_string(limits.joinFailuresPerMinute) + " failed joins in a minute");
    }
    // Reached only while the connection is within its own limit. The address limit covers all
    // connections that share the key, so reconnecting does not reset it.
    if (!state.address.empty() && !CountAddressFailure(state.address, now)) {
        return Violation(CloseCode::PolicyViolation, Verdict::Cause::JoinFailures,
                         "more than " + std::to_string(limits.joinFailuresPerAddressPerMinute) +
                             " failed joins from this address in a minute");
    }
    return {};
}

// For failures the cluster found: they count toward the same limits as those that Join finds.
Verdict Lobby::JoinFailed(const std::shared_ptr<Peer>& peer, wire::Failed failure, Clock::time_point now,
                          Outbox& out) {
    PeerState& state = peer->lobbyState;
    if (!state.greeted) return {};  // gone meanwhile
    {
        std::lock_guard lock(*mutex);
        if (Verdict counted = CountJoinFailure(state, now); !counted.Ok()) return counted;
    }
    Send(out, peer, failure);
    return {};
}

// Seats a peer that came with a redeemed reservation. `fromRandom` decides which operation a
// failure names and whether the room must be visible too.
void Lobby::JoinReserved(const std::shared_ptr<Peer>& peer, const std::string& name, bool fromRandom,
                         Outbox& out) {
    PeerState& state = peer->lobbyState;
    if (!state.greeted) return;
    const auto op = fromRandom ? wire::Failed::Operation::JoinRandom : wire::Failed::Operation::Join;
    if (state.room) {
        Send(out, peer, Failure(op, ErrorCode::AlreadyInRoom, "Already in a room."));
        return;
    }
    std::lock_guard lock(*mutex);
    std::shared_ptr<Room> room;
    if (auto v = versions.find(state.version); v != versions.end()) {
        if (auto r = v->second.byName.find(name); r != v->second.byName.end()) room = r->second;
    }
    // The directory said there was a seat; what counts is this server's room now.
    if (room && (fromRandom ? room->Joinable()
                            : room->open && room->members.size() < static_cast<size_t>(room->maxPlayers))) {
        Enter(peer, room, out);
        return;
    }
    if (fromRandom) {
        Send(out, peer, Failure(op, ErrorCode::NoRandomRoom, "No open room with a free seat."));
    } else if (!room) {
        Send(out, peer, Failure(op, ErrorCode::RoomDoesNotExist, "No room has that name."));
    } else if (!room->open) {
        Send(out, peer, Failure(op, ErrorCode::RoomClosed, "The room is closed."));
    } else {
        Send(out, peer, Failure(op, ErrorCode::RoomFull, "The room is full."));
    }
}

// `addressFailures` holds the stored failures, oldest first, and `addressFailureCounts` their
// number for each address, so both must change together. With a limit of 30 the 31st try returns
// false; once the first is a minute old it is dropped and a place is free. The caller holds the
// lobby's lock.
bool Lobby::CountAddressFailure(const std::string& address, Clock::time_point now) {
    // Forget what is a minute old, so that the table holds only the last minute's failures.
    while (!addressFailures.empty() && now - addressFailures.front().first >= std::chrono::minutes(1)) {
        auto counted = addressFailureCounts.find(addressFailures.front().second);
        // A count that reaches 0 is erased, or the map would keep addresses whose failures are
        // long forgotten.
        if (counted != addressFailureCounts.end() && --counted->second <= 0)
            addressFailureCounts.erase(counted);
        addressFailures.pop_front();
    }
    int& count = addressFailureCounts[address];
    if (count >= limits.joinFailuresPerAddressPerMinute) return false;  // refused tries are not stored
    ++count;
    addressFailures.emplace_back(now, address);
    return true;
}

// Asks without counting. It prunes like CountAddressFailure, so old failures do not refuse a try,
// and looks up with find, which adds no entry.
bool Lobby::MayTryFrom(const std::string& address, Clock::time_point now) {
    if (address.empty()) return true;
    std::lock_guard lock(*mutex);
    while (!addressFailures.empty() && now - addressFailures.front().first >= std::chrono::minutes(1)) {
        auto counted = addressFailureCounts.find(addressFailures.front().second);
        if (counted != addressFailureCounts.end() && --counted->second <= 0)
            addressFailureCounts.erase(counted);
        addressFailures.pop_front();
    }
    auto counted = addressFailureCounts.find(address);
    return counted == addressFailureCounts.end() || counted->second < limits.joinFailuresPerAddressPerMinute;
}

// Adds a failure to the same table that joins use. The result is dropped; MayTryFrom tells whether
// the limit is reached.
void Lobby::CountFailureFrom(const std::string& address, Clock::time_point now) {
    if (address.empty()) return;
    std::lock_guard lock(*mutex);
    CountAddressFailure(address, now);
}

Verdict Lobby::JoinRandom(const std::shared_ptr<Peer>& peer, Outbox& out, bool alone) {
    constexpr auto op = wire::Failed::Operation::JoinRandom;
    PeerState& state = peer->lobbyState;
    if (state.room) {
        Send(out, peer, Failure(op, ErrorCode::AlreadyInRoom, "Already in a room."));
        return {};
    }
    std::lock_guard lock(*mutex);
    auto v = versions.find(state.version);
    if (v == versions.end() || v->second.joinable.empty()) {
        // A room of this server first; only when it has none, one of another server.
        if (AskCluster(alone)) {
            Verdict ask;
            ask.ask = Verdict::Ask::FindRandom;
            return ask;
        }
        Send(out, peer, Failure(op, ErrorCode::NoRandomRoom, "No open room with a free seat."));
        return {};
    }
    // `joinable` is keyed by creation order, so begin() is the oldest room with a seat. With rooms
    // 3 and 7 queued, 3 fills first and then leaves the queue. The queue holds plain pointers;
    // shared_from_this gives the reference the peer keeps.
    Enter(peer, v->second.joinable.begin()->second->shared_from_this(), out);
    return {};
}

// Leave tells the remaining members, and `Left` goes to the peer itself.
void Lobby::LeaveRoom(const std::shared_ptr<Peer>& peer, Outbox& out) {
    PeerState& state = peer->lobbyState;
    // Leaving twice (or before joining) is a harmless race: nothing to answer.
    if (!state.room) return;
    {
        std::lock_guard lock(*mutex);
        Leave(state, out);
    }
    Send(out, peer, wire::Left{});
}

// Checks every pair before writing one, so a refused request changes nothing. Only the room's lock
// is taken, since properties do not decide who may join.
Verdict Lobby::SetProperties(PeerState& state, const wire::SetProperties& request, Outbox& out) {
    if (!state.room) return NotInRoom("a property write");
    Room& room = *state.room;
    size_t added = 0;
    std::lock_guard roomLock(room.mutex);
    for (const auto& [key, value] : request.properties) {
        if (key.empty() || key.size() > limits.maxKeyBytes) {
            return Violation(CloseCode::PolicyViolation, Verdict::Cause::Limit,
                             "a property key has 1 to " + std::to_string(limits.maxKeyBytes) + " bytes");
        }
        const auto* text = std::get_if<std::string>(&value);
        if (text && text->size() > limits.maxValueBytes) {
            return Violation(CloseCode::PolicyViolation, Verdict::Cause::Limit,
                             "a property value over " + std::to_string(limits.maxValueBytes) + " bytes");
        }
        // Overwriting costs no place: with 63 properties and a limit of 64, one old and one new
        // key make 63 + 1 and pass.
        if (!room.properties.count(key)) ++added;
    }
    if (room.properties.size() + added > limits.maxProperties) {
        return Violation(CloseCode::PolicyViolation, Verdict::Cause::Limit,
                         "a room holds at most " + std::to_string(limits.maxProperties) + " properties");
    }
    for (const auto& [key, value] : request.properties) room.properties.insert_or_assign(key, value);
    auto text = std::make_shared<const std::string>(
        wire::Encode(wire::PropertiesChanged{state.actor, request.properties}));
    SendToOthers(out, room, state.actor, text);
    return {};
}

Verdict Lobby::SetOpen(PeerState& state, const wire::SetOpen& request, Outbox& out) {
    if (!state.room) return NotInRoom("opening or closing a room");
    Room& room = *state.room;
    std::lock_guard lock(*mutex);  // the random-join queue changes
    std::lock_guard roomLock(room.mutex);
    // Set before the next two calls, which read `open` for the queue and the directory.
    room.open = request.open;
    UpdateJoinable(room);
    Announce(room);
    SendToOthers(
        out, room, state.actor,
        std::make_shared<const std::string>(wire::Encode(wire::OpenChanged{state.actor, request.open})));
    return {};
}

// The hot path: the sender's own room, under the room's lock alone.
Verdict Lobby::Relay(PeerState& state, const wire::Call& call, Outbox& out) {
    if (!state.room) return NotInRoom("a remote call");
    if (call.method.empty() || call.method.size() > limits.maxMethodBytes) {
        return Violation(CloseCode::PolicyViolation, Verdict::Cause::Limit,
                         "a method name has 1 to " + std::to_string(limits.maxMethodBytes) + " bytes");
    }
    if (const auto* list = std::get_if<std::vector<int32_t>>(&call.arg);
        list && list->size() > limits.maxArgInts) {
        return Violation(CloseCode::PolicyViolation, Verdict::Cause::Limit,
                         "an argument list over " + std::to_string(limits.maxArgInts) + " numbers");
    }
    Room& room = *state.room;
    // The sender is the one this connection is known as, whatever the request says.
    auto text = std::make_shared<const std::string>(
        wire::EncodeCallNotice(state.actor, call.object, call.method, call.arg));
    // Taken after the encoding, so that the lock is held only to read the master and the members.
    std::lock_guard roomLock(room.mutex);
    const bool senderIsMaster = room.master == state.actor;
    switch (call.target) {
        case wire::Target::All:
            // `local` means that the sender has run the call itself, so it is skipped. Otherwise 0
            // skips nobody and it gets the call back with the rest.
            SendToOthers(out, room, call.local ? state.actor : 0, text);
            break;
        case wire::Target::Others:
            SendToOthers(out, room, state.actor, text);
            break;
        case wire::Target::Master:
            // A sender that just became master may not know it yet: it then has not run the call.
            if (!senderIsMaster || !call.local) {
                for (const Room::Member& member : room.members) {
                    if (member.actor == room.master) out.push_back({member.peer, text});
                }
            }
            break;
    }
    return {};
}

// Seats a peer. The caller holds the lobby's lock and has checked that there is a seat. The others
// are told before the newcomer is added, so it does not receive its own PlayerEntered.
void Lobby::Enter(const std::shared_ptr<Peer>& peer, const std::shared_ptr<Room>& room, Outbox& out) {
    PeerState& state = peer->lobbyState;
    std::lock_guard roomLock(room->mutex);
    const int32_t actor = room->nextActor++;
    if (room->members.empty()) room->master = actor;
    auto entered = std::make_shared<const std::string>(wire::Encode(wire::PlayerEntered{actor}));
    SendToOthers(out, *room, 0, entered);
    room->members.push_back({actor, peer});
    state.room = room;
    state.actor = actor;
    // After the push_back, because Joinable counts the members: the second entry into a room for
    // two takes it out of the queue.
    UpdateJoinable(*room);
    Announce(*room);
    Send(out, peer, wire::Joined{actor, StateOf(*room)});
}

// Gives up the seat that `state` holds. The caller holds the lobby's lock and has checked that
// there is a room.
void Lobby::Leave(PeerState& state, Outbox& out) {
    // This reference keeps the room, and the mutex locked below, alive after it is erased from
    // `byName`; the lock is declared later and so released first.
    const std::shared_ptr<Room> room = std::move(state.room);
    const int32_t actor = state.actor;
    state.room = nullptr;
    state.actor = 0;
    std::lock_guard roomLock(room->mutex);
    std::erase_if(room->members, [&](const Room::Member& m) { return m.actor == actor; });
    VersionRooms& rooms = versions[room->version];
    // After the member is gone, so that the directory gets the new count, or a withdrawal when
    // nobody is left.
    Announce(*room);
    if (room->members.empty()) {
        // The queue's plain pointer must go too, or it would outlive the room.
        rooms.joinable.erase(room->sequence);
        rooms.byName.erase(room->name);  // the room goes with the last reference
        --roomCount;
        --roomsPerHome[room->home];
        if (rooms.byName.empty()) versions.erase(room->version);
        return;
    }
    // The master hands over to the longest-staying member that remains.
    if (room->master == actor) room->master = room->members.front().actor;
    UpdateJoinable(*room);
    // The leaver is no longer a member, so 0 reaches exactly those who remain; the notice names
    // the master after any handover.
    SendToOthers(out, *room, 0,
                 std::make_shared<const std::string>(wire::Encode(wire::PlayerLeft{actor, room->master})));
}

// Does nothing without a cluster. It passes on the room as it is now, so it is called after the
// change, with the room's lock held.
void Lobby::Announce(const Room& room) {
    if (!cluster) return;
    if (room.members.empty()) return cluster->Withdraw(room.version, room.name);
    cluster->Publish(DirectoryRoom{room.version, room.name, room.open, room.visible,
                                   static_cast<int32_t>(room.members.size()), room.maxPlayers});
}

// Can be called after any change: emplace leaves an entry that is already there, and erasing a
// missing one does nothing. The caller holds both locks.
void Lobby::UpdateJoinable(Room& room) {
    auto& joinable = versions[room.version].joinable;
    if (room.Joinable()) {
        joinable.emplace(room.sequence, &room);
    } else {
        joinable.erase(room.sequence);
    }
}

// Sixteen digits of 4 bits use up the 64 bits of one draw, lowest first: bits ending in 0x2a begin
// the name with "a2". It draws again while this version group has the name.
std::string Lobby::UniqueName(const VersionRooms& rooms) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string name(16, '0');
    do {
        uint64_t bits = random();
        for (char& c : name) {
            c = digits[bits & 15];
            bits >>= 4;
        }
    } while (rooms.byName.count(name));
    return name;
}

wire::RoomState Lobby::StateOf(const Room& room) {
    wire::RoomState state;
    state.name = room.name;
    state.maxPlayers = room.maxPlayers;
    state.visible = room.visible;
    state.open = room.open;
    state.master = room.master;
    for (const Room::Member& m : room.members) state.players.push_back(m.actor);
    state.properties = room.properties;
    return state;
}

void Lobby::Send(Outbox& out, const std::shared_ptr<Peer>& peer, const wire::ServerMessage& message) {
    out.push_back({peer, std::make_shared<const std::string>(wire::Encode(message))});
}

void Lobby::SendToOthers(Outbox& out, const Room& room, int32_t except, const SharedText& text) {
    for (const Room::Member& member : room.members) {
        if (member.actor != except) out.push_back({member.peer, text});
    }
}

// The lobby's lock is kept while the room is copied, so that the room cannot be erased in between.
std::optional<wire::RoomState> Lobby::FindRoom(const std::string& version, const std::string& name) const {
    std::lock_guard lock(*mutex);
    auto v = versions.find(version);
    if (v == versions.end()) return std::nullopt;
    auto r = v->second.byName.find(name);
    if (r == v->second.byName.end()) return std::nullopt;
    std::lock_guard roomLock(r->second->mutex);
    return StateOf(*r->second);
}

// Recomputes the lobby's counts and links from the rooms and compares them with what is kept; the
// first mismatch gives false.
bool Lobby::IsConsistent() const {
    std::lock_guard lock(*mutex);
    size_t rooms = 0;
    size_t seated = 0;
    std::vector<size_t> homes(roomsPerHome.size(), 0);
    for (const auto& [version, group] : versions) {
        if (group.byName.empty()) return false;
        for (const auto& [name, room] : group.byName) {
            std::lock_guard roomLock(room->mutex);
            ++rooms;
            if (room->name != name || room->version != version || room->members.empty()) return false;
            if (room->members.size() > static_cast<size_t>(room->maxPlayers)) return false;
            if (room->home >= homes.size()) return false;
            ++homes[room->home];
            std::set<int32_t> actors;
            bool masterSeated = false;
            for (const Room::Member& m : room->members) {
                // insert reports a duplicate; a number at or above nextActor was never given out.
                if (!actors.insert(m.actor).second || m.actor <= 0 || m.actor >= room->nextActor)
                    return false;
                if (!peers.count(m.peer.get())) return false;
                const PeerState& state = m.peer->lobbyState;
                if (state.room != room || state.actor != m.actor) return false;
                masterSeated |= m.actor == room->master;
            }
            if (!masterSeated) return false;
            seated += room->members.size();
            // In the queue exactly when joinable, and the entry must point to this very room.
            const bool queued =
                group.joinable.count(room->sequence) && group.joinable.at(room->sequence) == room.get();
            if (queued != room->Joinable()) return false;
        }
        // The other direction: no queue entry without its room.
        for (const auto& [sequence, room] : group.joinable) {
            auto r = group.byName.find(room->name);
            if (r == group.byName.end() || r->second.get() != room) return false;
        }
    }
    // Peers that say they are in a room must number as many as the seats counted above.
    size_t inRooms = 0;
    for (const auto& [key, peer] : peers) {
        if (peer.get() != key || !peer->lobbyState.greeted) return false;
        if (peer->lobbyState.room) ++inRooms;
    }
    return rooms == roomCount && seated == inRooms && homes == roomsPerHome;
}

}  // namespace server
