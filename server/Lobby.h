#pragma once

// The lobby and its rooms: plain state, no sockets. Every operation appends the messages it causes to an
// outbox of (peer, text) pairs, which the caller sends once it has let go of the lobby. Not thread-safe:
// the server serialises calls.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Messages.h"

namespace server {

using SharedText = std::shared_ptr<const std::string>;
using Clock = std::chrono::steady_clock;

// One connection as the lobby sees it: something that text can be sent to.
class Peer {
  public:
    virtual ~Peer() = default;
    virtual void Deliver(const SharedText& text) = 0;
    // Where the connection comes from, for limits that span connections; empty: count it on its own.
    virtual std::string AddressKey() const { return {}; }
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
};

// A request the connection may not make: the session closes it with this code and reason.
struct Verdict {
    uint16_t closeCode = 0;
    std::string reason;
    enum class Cause { None, Protocol, NotInRoom, Limit, JoinFailures };
    Cause cause = Cause::None;
    bool Ok() const { return closeCode == 0; }
};

class Lobby {
  public:
    explicit Lobby(LobbyLimits lobbyLimits = {}, uint64_t seed = std::random_device{}());

    // Handles one request of a connection (a ping never comes here). `now` dates join failures.
    Verdict Handle(const std::shared_ptr<Peer>& peer, const wire::Request& request, Clock::time_point now,
                   Outbox& out);

    // The connection has gone: it leaves its room without a reply to itself.
    void Remove(Peer& peer, Outbox& out);

    // Counts of what exists, for metrics and tests.
    size_t RoomCount() const { return roomCount; }
    size_t PeerCount() const { return peers.size(); }
    std::optional<wire::RoomState> FindRoom(const std::string& version, const std::string& name) const;

    // The invariants between peers, rooms and the random-join queue (checked by tests).
    bool IsConsistent() const;

  private:
    struct Room;
    struct Member {
        int32_t actor = 0;
        std::shared_ptr<Peer> peer;
    };
    struct PeerState {
        std::shared_ptr<Peer> peer;
        std::string version;
        Room* room = nullptr;
        int32_t actor = 0;
        std::string address;                          // Peer::AddressKey, read at hello
        std::vector<Clock::time_point> joinFailures;  // within the last minute
    };
    struct Room {
        std::string name;
        std::string version;
        int32_t maxPlayers = 2;
        bool visible = true;
        bool open = true;
        int32_t master = 0;
        int32_t nextActor = 1;
        uint64_t sequence = 0;  // creation order: random joins fill the oldest room first
        std::vector<Member> members;
        wire::PropertyTable properties;
        bool Joinable() const { return visible && open && members.size() < static_cast<size_t>(maxPlayers); }
    };
    // All rooms of one game version: rooms of different versions never meet.
    struct VersionRooms {
        std::unordered_map<std::string, std::unique_ptr<Room>> byName;
        std::map<uint64_t, Room*> joinable;
    };

    Verdict Hello(const std::shared_ptr<Peer>& peer, const wire::Hello& hello);
    Verdict Create(PeerState& state, const wire::CreateRoom& request, Outbox& out);
    Verdict Join(PeerState& state, const wire::JoinRoom& request, Clock::time_point now, Outbox& out);
    Verdict JoinRandom(PeerState& state, Outbox& out);
    Verdict SetProperties(PeerState& state, const wire::SetProperties& request, Outbox& out);
    Verdict SetOpen(PeerState& state, const wire::SetOpen& request, Outbox& out);
    Verdict Relay(PeerState& state, const wire::Call& call, Outbox& out);

    void Enter(PeerState& state, Room& room, Outbox& out);
    void Leave(PeerState& state, Outbox& out);
    void UpdateJoinable(Room& room);
    std::string UniqueName(const VersionRooms& rooms);
    static wire::RoomState StateOf(const Room& room);
    static void Send(Outbox& out, const std::shared_ptr<Peer>& peer, const wire::ServerMessage& message);
    static void SendToOthers(Outbox& out, const Room& room, int32_t except, const SharedText& text);

    // Counts a failed join of `address` at `now`; false when that is one more than the address may make.
    bool CountAddressFailure(const std::string& address, Clock::time_point now);

    LobbyLimits limits;
    std::mt19937_64 random;
    // Failed joins of the last minute, oldest first, and how many of them each address made.
    std::deque<std::pair<Clock::time_point, std::string>> addressFailures;
    std::unordered_map<std::string, int> addressFailureCounts;
    std::unordered_map<Peer*, PeerState> peers;
    std::unordered_map<std::string, VersionRooms> versions;
    size_t roomCount = 0;
    uint64_t nextSequence = 1;
};

}  // namespace server
