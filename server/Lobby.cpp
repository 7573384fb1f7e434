#include "server/Lobby.h"

#include <algorithm>
#include <set>

#include "net/wire/Codes.h"

namespace server {
namespace {

namespace CloseCode = wire::CloseCode;
namespace ErrorCode = wire::ErrorCode;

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

Lobby::Lobby(LobbyLimits lobbyLimits, uint64_t seed) : limits(lobbyLimits), random(seed) {}

Verdict Lobby::Handle(const std::shared_ptr<Peer>& peer, const wire::Request& request, Clock::time_point now,
                      Outbox& out) {
    if (const auto* hello = std::get_if<wire::Hello>(&request)) return Hello(peer, *hello);

    auto it = peers.find(peer.get());
    if (it == peers.end()) {
        return Violation(CloseCode::ProtocolError, Verdict::Cause::Protocol,
                         "the first message must be hello");
    }
    PeerState& state = it->second;
    return std::visit(
        [&](const auto& m) -> Verdict {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, wire::Call>) {
                return Relay(state, m, out);
            } else if constexpr (std::is_same_v<M, wire::CreateRoom>) {
                return Create(state, m, out);
            } else if constexpr (std::is_same_v<M, wire::JoinRoom>) {
                return Join(state, m, now, out);
            } else if constexpr (std::is_same_v<M, wire::JoinRandomRoom>) {
                return JoinRandom(state, out);
            } else if constexpr (std::is_same_v<M, wire::LeaveRoom>) {
                // Leaving twice (or before joining) is a harmless race: nothing to answer.
                if (state.room) {
                    Leave(state, out);
                    Send(out, state.peer, wire::Left{});
                }
                return {};
            } else if constexpr (std::is_same_v<M, wire::SetProperties>) {
                return SetProperties(state, m, out);
            } else if constexpr (std::is_same_v<M, wire::SetOpen>) {
                return SetOpen(state, m, out);
            } else if constexpr (std::is_same_v<M, wire::Hello>) {
                return Violation(CloseCode::ProtocolError, Verdict::Cause::Protocol,
                                 "hello was already said");
            } else {
                static_assert(std::is_same_v<M, wire::Ping>);
                return {};  // the session answers pings itself
            }
        },
        request);
}

void Lobby::Remove(Peer& peer, Outbox& out) {
    auto it = peers.find(&peer);
    if (it == peers.end()) return;
    if (it->second.room) Leave(it->second, out);
    peers.erase(it);
}

Verdict Lobby::Hello(const std::shared_ptr<Peer>& peer, const wire::Hello& hello) {
    if (peers.count(peer.get())) {
        return Violation(CloseCode::ProtocolError, Verdict::Cause::Protocol, "hello was already said");
    }
    if (hello.version.size() > limits.maxVersionBytes) {
        return Violation(CloseCode::PolicyViolation, Verdict::Cause::Limit,
                         "version string over " + std::to_string(limits.maxVersionBytes) + " bytes");
    }
    PeerState state;
    state.peer = peer;
    state.version = hello.version;
    state.address = peer->AddressKey();
    peers.emplace(peer.get(), std::move(state));
    return {};
}

Verdict Lobby::Create(PeerState& state, const wire::CreateRoom& request, Outbox& out) {
    constexpr auto op = wire::Failed::Operation::Create;
    if (state.room) {
        Send(out, state.peer, Failure(op, ErrorCode::AlreadyInRoom, "Already in a room."));
        return {};
    }
    if (request.name && (request.name->empty() || request.name->size() > limits.maxRoomNameBytes)) {
        Send(out, state.peer,
             Failure(op, ErrorCode::InvalidRoomOptions,
                     "A room name has 1 to " + std::to_string(limits.maxRoomNameBytes) + " bytes."));
        return {};
    }
    if (request.maxPlayers < 1 || request.maxPlayers > limits.maxPlayersPerRoom) {
        Send(out, state.peer,
             Failure(op, ErrorCode::InvalidRoomOptions,
                     "A room holds 1 to " + std::to_string(limits.maxPlayersPerRoom) + " players."));
        return {};
    }
    VersionRooms& rooms = versions[state.version];
    std::string name = request.name ? *request.name : UniqueName(rooms);
    if (rooms.byName.count(name)) {
        Send(out, state.peer, Failure(op, ErrorCode::NameTaken, "A room of that name exists."));
        return {};
    }
    auto room = std::make_unique<Room>();
    room->name = name;
    room->version = state.version;
    room->maxPlayers = request.maxPlayers;
    room->visible = request.visible;
    room->open = request.open;
    room->sequence = nextSequence++;
    Room& created = *room;
    rooms.byName.emplace(std::move(name), std::move(room));
    ++roomCount;
    Enter(state, created, out);
    return {};
}

Verdict Lobby::Join(PeerState& state, const wire::JoinRoom& request, Clock::time_point now, Outbox& out) {
    constexpr auto op = wire::Failed::Operation::Join;
    if (state.room) {
        Send(out, state.peer, Failure(op, ErrorCode::AlreadyInRoom, "Already in a room."));
        return {};
    }
    Room* room = nullptr;
    if (auto v = versions.find(state.version); v != versions.end()) {
        if (auto r = v->second.byName.find(request.name); r != v->second.byName.end()) room = r->second.get();
    }
    std::optional<wire::Failed> failure;
    if (!room) {
        failure = Failure(op, ErrorCode::RoomDoesNotExist, "No room has that name.");
    } else if (!room->open) {
        failure = Failure(op, ErrorCode::RoomClosed, "The room is closed.");
    } else if (room->members.size() >= static_cast<size_t>(room->maxPlayers)) {
        failure = Failure(op, ErrorCode::RoomFull, "The room is full.");
    }
    if (failure) {
        // Friend rooms are numbered 0-99999: cap the guesses one connection can make.
        auto& failures = state.joinFailures;
        failures.erase(
            std::remove_if(failures.begin(), failures.end(),
                           [&](Clock::time_point t) { return now - t >= std::chrono::minutes(1); }),
            failures.end());
        failures.push_back(now);
        if (failures.size() > static_cast<size_t>(limits.joinFailuresPerMinute)) {
            return Violation(
                CloseCode::PolicyViolation, Verdict::Cause::JoinFailures,
                "more than " + std::to_string(limits.joinFailuresPerMinute) + " failed joins in a minute");
        }
        if (!state.address.empty() && !CountAddressFailure(state.address, now)) {
            return Violation(CloseCode::PolicyViolation, Verdict::Cause::JoinFailures,
                             "more than " + std::to_string(limits.joinFailuresPerAddressPerMinute) +
                                 " failed joins from this address in a minute");
        }
        Send(out, state.peer, *failure);
        return {};
    }
    Enter(state, *room, out);
    return {};
}

bool Lobby::CountAddressFailure(const std::string& address, Clock::time_point now) {
    // Forget what is a minute old, so that the table holds only the last minute's failures.
    while (!addressFailures.empty() && now - addressFailures.front().first >= std::chrono::minutes(1)) {
        auto counted = addressFailureCounts.find(addressFailures.front().second);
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

Verdict Lobby::JoinRandom(PeerState& state, Outbox& out) {
    constexpr auto op = wire::Failed::Operation::JoinRandom;
    if (state.room) {
        Send(out, state.peer, Failure(op, ErrorCode::AlreadyInRoom, "Already in a room."));
        return {};
    }
    auto v = versions.find(state.version);
    if (v == versions.end() || v->second.joinable.empty()) {
        Send(out, state.peer, Failure(op, ErrorCode::NoRandomRoom, "No open room with a free seat."));
        return {};
    }
    Enter(state, *v->second.joinable.begin()->second, out);
    return {};
}

Verdict Lobby::SetProperties(PeerState& state, const wire::SetProperties& request, Outbox& out) {
    if (!state.room) return NotInRoom("a property write");
    Room& room = *state.room;
    size_t added = 0;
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
    room.open = request.open;
    UpdateJoinable(room);
    SendToOthers(
        out, room, state.actor,
        std::make_shared<const std::string>(wire::Encode(wire::OpenChanged{state.actor, request.open})));
    return {};
}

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
    const bool senderIsMaster = room.master == state.actor;
    switch (call.target) {
        case wire::Target::All:
            SendToOthers(out, room, call.local ? state.actor : 0, text);
            break;
        case wire::Target::Others:
            SendToOthers(out, room, state.actor, text);
            break;
        case wire::Target::Master:
            // A sender that just became master may not know it yet: it then has not run the call.
            if (!senderIsMaster || !call.local) {
                for (const Member& member : room.members) {
                    if (member.actor == room.master) out.push_back({member.peer, text});
                }
            }
            break;
    }
    return {};
}

void Lobby::Enter(PeerState& state, Room& room, Outbox& out) {
    const int32_t actor = room.nextActor++;
    if (room.members.empty()) room.master = actor;
    auto entered = std::make_shared<const std::string>(wire::Encode(wire::PlayerEntered{actor}));
    SendToOthers(out, room, 0, entered);
    room.members.push_back({actor, state.peer});
    state.room = &room;
    state.actor = actor;
    UpdateJoinable(room);
    Send(out, state.peer, wire::Joined{actor, StateOf(room)});
}

void Lobby::Leave(PeerState& state, Outbox& out) {
    Room& room = *state.room;
    const int32_t actor = state.actor;
    state.room = nullptr;
    state.actor = 0;
    std::erase_if(room.members, [&](const Member& m) { return m.actor == actor; });
    VersionRooms& rooms = versions[room.version];
    if (room.members.empty()) {
        rooms.joinable.erase(room.sequence);
        rooms.byName.erase(room.name);  // destroys the room
        --roomCount;
        if (rooms.byName.empty()) versions.erase(state.version);
        return;
    }
    // The master hands over to the longest-staying member that remains.
    if (room.master == actor) room.master = room.members.front().actor;
    UpdateJoinable(room);
    SendToOthers(out, room, 0,
                 std::make_shared<const std::string>(wire::Encode(wire::PlayerLeft{actor, room.master})));
}

void Lobby::UpdateJoinable(Room& room) {
    auto& joinable = versions[room.version].joinable;
    if (room.Joinable()) {
        joinable.emplace(room.sequence, &room);
    } else {
        joinable.erase(room.sequence);
    }
}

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
    for (const Member& m : room.members) state.players.push_back(m.actor);
    state.properties = room.properties;
    return state;
}

void Lobby::Send(Outbox& out, const std::shared_ptr<Peer>& peer, const wire::ServerMessage& message) {
    out.push_back({peer, std::make_shared<const std::string>(wire::Encode(message))});
}

void Lobby::SendToOthers(Outbox& out, const Room& room, int32_t except, const SharedText& text) {
    for (const Member& member : room.members) {
        if (member.actor != except) out.push_back({member.peer, text});
    }
}

std::optional<wire::RoomState> Lobby::FindRoom(const std::string& version, const std::string& name) const {
    auto v = versions.find(version);
    if (v == versions.end()) return std::nullopt;
    auto r = v->second.byName.find(name);
    if (r == v->second.byName.end()) return std::nullopt;
    return StateOf(*r->second);
}

bool Lobby::IsConsistent() const {
    size_t rooms = 0;
    size_t seated = 0;
    for (const auto& [version, group] : versions) {
        if (group.byName.empty()) return false;
        for (const auto& [name, room] : group.byName) {
            ++rooms;
            if (room->name != name || room->version != version || room->members.empty()) return false;
            if (room->members.size() > static_cast<size_t>(room->maxPlayers)) return false;
            std::set<int32_t> actors;
            bool masterSeated = false;
            for (const Member& m : room->members) {
                if (!actors.insert(m.actor).second || m.actor <= 0 || m.actor >= room->nextActor)
                    return false;
                auto p = peers.find(m.peer.get());
                if (p == peers.end() || p->second.room != room.get() || p->second.actor != m.actor)
                    return false;
                masterSeated |= m.actor == room->master;
            }
            if (!masterSeated) return false;
            seated += room->members.size();
            const bool queued =
                group.joinable.count(room->sequence) && group.joinable.at(room->sequence) == room.get();
            if (queued != room->Joinable()) return false;
        }
        for (const auto& [sequence, room] : group.joinable) {
            auto r = group.byName.find(room->name);
            if (r == group.byName.end() || r->second.get() != room) return false;
        }
    }
    size_t inRooms = 0;
    for (const auto& [key, state] : peers) {
        if (state.peer.get() != key) return false;
        if (state.room) ++inRooms;
    }
    return rooms == roomCount && seated == inRooms;
}

}  // namespace server
