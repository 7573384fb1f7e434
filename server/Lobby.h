#pragma once

// The lobby and its rooms: plain state, no sockets. Every operation appends the messages it causes to an
// outbox of (peer, text) pairs, which the caller sends once the lobby has let go of its locks.
//
// Threads: each room has a home, one of the server's I/O threads, and the server moves every member's
// connection there, so that a room's traffic stays on one thread. Requests of one connection come from one
// thread at a time. The lobby's lock covers the directory (who is connected, rooms by name, the random-join
// queue) and is taken only to say hello, create, join, leave, open or close a room and to go; each room has
// a lock of its own for its members and properties, which a relayed call or a property write takes alone,
// and which meets no other thread while every member lives on the room's home. Locks are taken lobby first.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Messages.h"
#include "server/ClusterLink.h"

namespace server {

using SharedText = std::shared_ptr<const std::string>;
using Clock = std::chrono::steady_clock;

struct LobbyRoom;  // one room, known only to the lobby

// One connection as the lobby sees it: something that text can be sent to.
class Peer {
  public:
    virtual ~Peer() = default;
    virtual void Deliver(const SharedText& text) = 0;
    // Where the connection comes from, for limits that span connections; empty: count it on its own.
    virtual std::string AddressKey() const { return {}; }

  private:
    friend class Lobby;
    // What the lobby knows of this connection, kept here so that a request finds its room without a
    // lookup. Written only by the lobby, on behalf of this connection's own requests.
    struct LobbyState {
        bool greeted = false;  // said hello
        std::string version;
        std::string address;  // AddressKey, read at hello
        std::shared_ptr<LobbyRoom> room;
        int32_t actor = 0;
        std::vector<Clock::time_point> joinFailures;  // within the last minute
    };
    LobbyState lobbyState;
};

struct Delivery {
    std::shared_ptr<Peer> peer;
    SharedText text;
};
using Outbox = std::vector<Delivery>;

// What the lobby accepts from one connection.
struct LobbyLimits {
    size_t maxVersionBytes = 64;
    size_t maxRoomNameBytes = 64;
    int32_t maxPlayersPerRoom = 16;
    size_t maxProperties = 32;  // keys in one room's table
    size_t maxKeyBytes = 64;
    size_t maxValueBytes = 4096;  // a string value
    size_t maxMethodBytes = 64;
    size_t maxArgInts = 256;  // elements of an int-list argument
    int joinFailuresPerMinute = 10;
    // Failed joins by name from one address (an IPv6 /64) in a minute, over all its connections: a scanner
    // cannot reconnect its way past the limit above.
    int joinFailuresPerAddressPerMinute = 30;
    // Rooms a home takes before the next home gets any; once every home has that many, a room goes to the
    // least loaded. A lightly loaded server thus keeps its rooms on few threads: each of those wakes for
    // several messages at a time, where rooms spread thinly over every thread would wake each thread for
    // nearly every message. 1: spread from the first room.
    size_t roomsBeforeNextHome = 1000;
};

// A request the connection may not make: the session closes it with this code and reason.
struct Verdict {
    uint16_t closeCode = 0;
    std::string reason;
    enum class Cause { None, Protocol, NotInRoom, Limit, JoinFailures };
    Cause cause = Cause::None;
    // In a cluster: the lobby cannot answer alone and has sent nothing. The session asks the cluster
    // (ClusterLink) and finishes the request with what it says.
    enum class Ask { None, Find, FindRandom, ClaimName, Redeem };
    Ask ask = Ask::None;
    bool Ok() const { return closeCode == 0; }
};

class Lobby {
  public:
    // Rooms are given homes 0 to homes - 1: the first home with fewer than `roomsBeforeNextHome` rooms,
    // else the least loaded.
    explicit Lobby(LobbyLimits lobbyLimits = {}, uint64_t seed = std::random_device{}(), size_t homes = 1);
    ~Lobby();
    Lobby(Lobby&&) noexcept;
    Lobby& operator=(Lobby&&) noexcept;

    // Handles one request of a connection (a ping never comes here). `now` dates join failures. `alone`:
    // answer as a lone server, without asking the cluster.
    Verdict Handle(const std::shared_ptr<Peer>& peer, const wire::Request& request, Clock::time_point now,
                   Outbox& out, bool alone = false);

    // The rooms are listed in the cluster's directory (none: a lone server). Before the first request.
    void SetCluster(ClusterLink* link) { cluster = link; }
    // The cluster said the join fails: answered and counted as a failed join here would be.
    Verdict JoinFailed(const std::shared_ptr<Peer>& peer, wire::Failed failure, Clock::time_point now,
                       Outbox& out);
    // A join with a reservation the cluster accepted: into the room of this server, if it still has a
    // seat; a join that came from a random one fails as a random join does.
    void JoinReserved(const std::shared_ptr<Peer>& peer, const std::string& name, bool fromRandom,
                      Outbox& out);
    // The version the connection said hello with.
    static const std::string& VersionOf(const Peer& peer) { return peer.lobbyState.version; }

    // The connection has gone: it leaves its room without a reply to itself.
    void Remove(Peer& peer, Outbox& out);

    // The failure limit of one client address (failed joins by name, refused resumes): whether `address`
    // may try once more at `now`, and counting a failure; empty addresses are not limited.
    bool MayTryFrom(const std::string& address, Clock::time_point now);
    void CountFailureFrom(const std::string& address, Clock::time_point now);

    // The home of the room `peer` is in, if it is in one. From the peer's own thread.
    static std::optional<size_t> HomeOf(const Peer& peer);

    // Counts of what exists, for metrics and tests.
    size_t RoomCount() const;
    size_t PeerCount() const;
    std::vector<size_t> RoomsPerHome() const;
    std::optional<wire::RoomState> FindRoom(const std::string& version, const std::string& name) const;

    // The invariants between peers, rooms and the random-join queue (checked by tests).
    bool IsConsistent() const;

  private:
    using Room = LobbyRoom;
    using PeerState = Peer::LobbyState;
    // All rooms of one game version: rooms of different versions never meet.
    struct VersionRooms {
        std::unordered_map<std::string, std::shared_ptr<Room>> byName;
        std::map<uint64_t, Room*> joinable;

        VersionRooms() = default;
        VersionRooms(VersionRooms&&) noexcept = default;
        VersionRooms& operator=(VersionRooms&&) noexcept = default;
        // A room and its members hold each other until they leave: rooms that go with members inside (the
        // lobby is stopped or replaced) let go of them, so that neither outlives the lobby.
        ~VersionRooms();
    };

    // Those that take the lobby's lock say so; the rest run with the room's lock alone.
    Verdict Hello(const std::shared_ptr<Peer>& peer, const wire::Hello& hello);
    Verdict Create(const std::shared_ptr<Peer>& peer, const wire::CreateRoom& request, Outbox& out,
                   bool alone);
    Verdict Join(const std::shared_ptr<Peer>& peer, const wire::JoinRoom& request, Clock::time_point now,
                 Outbox& out, bool alone);
    Verdict JoinRandom(const std::shared_ptr<Peer>& peer, Outbox& out, bool alone);
    bool AskCluster(bool alone) const { return !alone && cluster && cluster->Active(); }
    void LeaveRoom(const std::shared_ptr<Peer>& peer, Outbox& out);
    Verdict SetOpen(PeerState& state, const wire::SetOpen& request, Outbox& out);
    Verdict SetProperties(PeerState& state, const wire::SetProperties& request, Outbox& out);
    Verdict Relay(PeerState& state, const wire::Call& call, Outbox& out);

    // With the lobby's lock held.
    void Enter(const std::shared_ptr<Peer>& peer, const std::shared_ptr<Room>& room, Outbox& out);
    void Leave(PeerState& state, Outbox& out);
    size_t HomeForNewRoom() const;
    void UpdateJoinable(Room& room);
    std::string UniqueName(const VersionRooms& rooms);
    static wire::RoomState StateOf(const Room& room);
    static void Send(Outbox& out, const std::shared_ptr<Peer>& peer, const wire::ServerMessage& message);
    static void SendToOthers(Outbox& out, const Room& room, int32_t except, const SharedText& text);

    // Counts a failed join of `address` at `now`; false when that is one more than the address may make.
    bool CountAddressFailure(const std::string& address, Clock::time_point now);
    // Counts a failed join of the connection (and its address): the violation when it is one too many.
    Verdict CountJoinFailure(PeerState& state, Clock::time_point now);
    // Tells the cluster's directory what the room is now (with the lobby's and the room's locks held).
    void Announce(const Room& room);

    LobbyLimits limits;
    ClusterLink* cluster = nullptr;
    // On the heap, so that a lobby can be moved (a test starts over with a new one).
    std::unique_ptr<std::mutex> mutex = std::make_unique<std::mutex>();
    // Everything below is the directory, under `mutex`.
    std::mt19937_64 random;
    // Failed joins of the last minute, oldest first, and how many of them each address made.
    std::deque<std::pair<Clock::time_point, std::string>> addressFailures;
    std::unordered_map<std::string, int> addressFailureCounts;
    std::unordered_map<Peer*, std::shared_ptr<Peer>> peers;  // those that said hello
    std::unordered_map<std::string, VersionRooms> versions;
    std::vector<size_t> roomsPerHome;
    size_t roomCount = 0;
    uint64_t nextSequence = 1;
};

}  // namespace server
