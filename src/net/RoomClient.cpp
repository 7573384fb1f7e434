/*
 * Keeps the client's view of the room service and its current room. Requests go out through the
 * transport, whose socket thread puts what comes back into an inbox; Poll empties the inbox on the
 * caller's thread, updates the state and tells the listeners. Every connection has a generation
 * number, and items of an older one are dropped, so nothing late from a closed connection changes
 * the state. Local calls change state at once, while their events mostly wait for Poll; a remote
 * call that also runs here is the exception.
 */
#include "net/RoomClient.h"

#include <spdlog/spdlog.h>
#include <algorithm>

#include "net/ServerClock.h"
#include "net/ServiceUrl.h"
#include "net/Transport.h"

namespace net {

const PropertyValue* RoomInfo::Find(const std::string& key) const {
    auto it = properties.find(key);
    return it == properties.end() ? nullptr : &it->second;
}

class RoomClient::Impl {
  public:
    // Connect or a redirect leads to Connecting, the opened socket to Open and the service's
    // welcome to Ready. A broken connection swings between Ready and Resuming until it is resumed
    // or closed.
    enum class Phase { Disconnected, Connecting, Open, Ready, Resuming };

    // The inbox and the clock are declared before the transport, so they exist when it receives
    // them.
    Impl() : transport(inbox, clock) {}
    // The socket thread still reports the closing connection while it ends; the owner, which is going
    // away, must not be woken for it.
    ~Impl() { inbox.SetWakeUp(nullptr); }

    // True means only that an attempt has begun; its outcome reaches the listeners as
    // OnConnectedToMaster or OnDisconnected.
    bool Connect() {
        if (phase != Phase::Disconnected) return false;
        std::optional<ServiceUrl> url = ParseServiceUrl(serverUrl);
        if (!url) {
            spdlog::error("room service address is not a ws:// or wss:// URL: \"{}\"", serverUrl);
            return false;
        }
        // Raised before Open, so that whatever the new connection reports carries the new number.
        ++generation;
        clock.Reset();  // the socket thread resets it again when the new session starts
        phase = Phase::Connecting;
        // The grace is passed in whole milliseconds: 30 seconds become 30000, and fractions of a
        // millisecond are cut off.
        transport.Open(generation, *url, gameVersion, trustedCaFile,
                       std::chrono::milliseconds(static_cast<int64_t>(resumeGraceSeconds * 1000)));
        return true;
    }

    // Ends the connection and clears the state at once, but leaves the events to Poll: OnLeftRoom
    // if a room was held or being left, then OnDisconnected. Does nothing when already
    // disconnected.
    void Disconnect() {
        if (phase == Phase::Disconnected) return;
        redirected.reset();
        redirectAnswerPending = false;
        // Close needs the number of the connection being ended, so it comes before the increment.
        transport.Close(generation);
        ++generation;  // nothing more of that connection reaches the listeners
        phase = Phase::Disconnected;
        // A LeaveRoom still waiting for its confirmation counts too: that answer will now be
        // dropped, and OnLeftRoom would otherwise never come.
        if (inRoom || leftPending) LeaveLocally();
        PushLocalClosed({DisconnectCause::Kind::ClientRequest, 1000, ""});
    }

    void PushLocalClosed(DisconnectCause cause) {
        detail::Incoming item;
        item.kind = detail::Incoming::Kind::Closed;
        // Lets the item past Poll's generation check, which it would fail because the number has
        // just been raised.
        item.always = true;
        item.cause = std::move(cause);
        inbox.Push(std::move(item));
    }

    // Room calls work: the service accepted this client, and a broken connection is being resumed.
    bool Ready() const { return phase == Phase::Ready || phase == Phase::Resuming; }

    // True means handed to the transport, not granted by the service. Refused while a redirect is
    // followed, although IsConnectedAndReady stays true then.
    bool SendRequest(const wire::Request& request) {
        if (!Ready() || redirected) return false;
        transport.Send(generation, wire::Encode(request));
        return true;
    }

    void Poll() {
        if (polling) return;  // a listener that polls from inside Poll
        polling = true;
        for (detail::Incoming& item : inbox.TakeAll()) {
            // Checked for each item, not once per batch: a listener may disconnect halfway, and
            // the rest of that connection's items must then be skipped.
            if (!item.always && item.generation != generation) continue;
            Apply(item);
        }
        polling = false;
    }

    void Apply(const detail::Incoming& item) {
        using Kind = detail::Incoming::Kind;
        switch (item.kind) {
            case Kind::Opened:
                // The socket is open, but room calls still wait for the service's welcome.
                if (phase == Phase::Connecting) phase = Phase::Open;
                return;
            case Kind::Resuming:
                if (phase == Phase::Ready) phase = Phase::Resuming;
                spdlog::info("room service: the connection broke; resuming");
                return;
            case Kind::Closed: {
                redirected.reset();
                redirectAnswerPending = false;
                // Disconnect() cleared the state already; a close from the socket side does it now.
                if (!item.always) {
                    // Skipped for a local close because the owner may have called Connect again
                    // before this Poll; the phase then belongs to the new connection.
                    phase = Phase::Disconnected;
                    if (inRoom || leftPending) LeaveLocally();
                }
                // OnLeftRoom precedes OnDisconnected, and the flag is cleared first so that a
                // listener's own calls can set it anew.
                if (roomEventPending) {
                    roomEventPending = false;
                    Notify([](RoomListener& l) { l.OnLeftRoom(); });
                }
                spdlog::debug("room service: disconnected ({})", item.cause.reason);
                Notify([&](RoomListener& l) { l.OnDisconnected(item.cause); });
                return;
            }
            case Kind::Message:
                // Picks the On overload by message type; a type added to the variant needs one
                // too, or this does not compile.
                std::visit([&](const auto& m) { On(m); }, item.message);
                return;
        }
    }

    // A room ends for this client: state cleared now, OnLeftRoom when the queue gets there.
    void LeaveLocally() {
        inRoom = false;
        leftPending = false;
        roomEventPending = true;
        actor = 0;
        room = RoomInfo{};
    }

    void On(const wire::Welcome&) {
        // Set before the listeners run, so they can create or join a room from inside
        // OnConnectedToMaster.
        phase = Phase::Ready;
        if (redirected) {
            // The server of the room: the join the first server answered with a redirect, and no second
            // "connected" for the listeners.
            transport.Send(generation,
                           wire::Encode(wire::JoinRoom{redirected->name, redirected->reservation}));
            redirectAnswerPending = true;
            redirected.reset();
            return;
        }
        Notify([](RoomListener& l) { l.OnConnectedToMaster(); });
    }
    // The room lives on another server of the cluster: connect there and join with the reservation.
    void On(const wire::Redirect& m) {
        std::optional<ServiceUrl> url = ParseServiceUrl(m.url);
        // One redirect per request: the room's own server never sends one, so a second is a fault.
        if (!url || inRoom || redirectAnswerPending) {
            spdlog::warn("room service: a redirect that cannot be followed");
            transport.Close(generation);
            // The transport's own close report is dropped by this increment, so a local one is
            // pushed below in its place.
            ++generation;
            phase = Phase::Disconnected;
            if (inRoom || leftPending) LeaveLocally();
            PushLocalClosed({DisconnectCause::Kind::ServerClosed, 1002, "bad redirect"});
            return;
        }
        spdlog::debug("room service: the room is on {}", m.url);
        // Kept until the new server's welcome; meanwhile it makes IsConnected and
        // IsConnectedAndReady report true.
        redirected = Seat{m.name, m.reservation};
        // From here on, anything still queued from the first server is ignored.
        ++generation;
        phase = Phase::Connecting;
        transport.Open(generation, *url, gameVersion, trustedCaFile,
                       std::chrono::milliseconds(static_cast<int64_t>(resumeGraceSeconds * 1000)));
    }
    void On(const wire::Pong&) {}
    void On(const wire::Resumed&) {
        if (phase == Phase::Resuming) phase = Phase::Ready;
        spdlog::info("room service: resumed");
    }
    void On(const wire::Ack&) {}  // read by the transport
    // The answer to creating as well as joining. The room is filled in before the listeners are
    // told, so CurrentRoom is complete inside OnJoinedRoom.
    void On(const wire::Joined& m) {
        redirectAnswerPending = false;
        inRoom = true;
        actor = m.actor;
        room.name = m.room.name;
        room.maxPlayers = m.room.maxPlayers;
        room.visible = m.room.visible;
        room.open = m.room.open;
        room.master = m.room.master;
        room.players = m.room.players;
        room.properties = m.room.properties;
        Notify([](RoomListener& l) { l.OnJoinedRoom(); });
    }
    // The operation selects the callback; phase and room stay as they are, so another attempt can
    // follow at once.
    void On(const wire::Failed& m) {
        redirectAnswerPending = false;
        switch (m.operation) {
            case wire::Failed::Operation::Create:
                return Notify([&](RoomListener& l) { l.OnCreateRoomFailed(m.code, m.message); });
            case wire::Failed::Operation::Join:
                return Notify([&](RoomListener& l) { l.OnJoinRoomFailed(m.code, m.message); });
            case wire::Failed::Operation::JoinRandom:
                return Notify([&](RoomListener& l) { l.OnJoinRandomFailed(m.code, m.message); });
        }
    }
    void On(const wire::Left&) {
        // LeaveRoom cleared the room already; this is the service confirming it.
        roomEventPending = false;
        leftPending = false;
        Notify([](RoomListener& l) { l.OnLeftRoom(); });
    }
    void On(const wire::PlayerEntered& m) {
        // Between LeaveRoom and its confirmation the service may still send room news; this check,
        // repeated in the handlers below, drops it.
        if (!inRoom) return;
        room.players.push_back(m.actor);
        Notify([&](RoomListener& l) { l.OnPlayerEnteredRoom(m.actor); });
    }
    void On(const wire::PlayerLeft& m) {
        if (!inRoom) return;
        std::erase(room.players, m.actor);
        // Compared before the new master is stored, or a change could not be seen.
        const bool switched = room.master != m.master;
        room.master = m.master;
        Notify([&](RoomListener& l) { l.OnPlayerLeftRoom(m.actor); });
        // inRoom is asked again because a listener may have left the room during OnPlayerLeftRoom.
        if (switched && inRoom) Notify([&](RoomListener& l) { l.OnMasterClientSwitched(m.master); });
    }
    void On(const wire::PropertiesChanged& m) {
        if (!inRoom) return;
        // Merges: keys not named keep their values. The listeners get just the changed ones.
        for (const auto& [key, value] : m.properties) room.properties.insert_or_assign(key, value);
        Notify([&](RoomListener& l) { l.OnRoomPropertiesUpdate(m.properties); });
    }
    void On(const wire::OpenChanged& m) {
        if (!inRoom) return;
        room.open = m.open;
        Notify([&](RoomListener& l) { l.OnRoomOpenChanged(m.open); });
    }
    void On(const wire::CallNotice& m) {
        if (!inRoom) return;
        RemoteCall call{m.sender, m.object, m.method, m.arg};
        Notify([&](RoomListener& l) { l.OnRemoteCall(call); });
    }

    // Tells every listener, skipping one removed meanwhile.
    template <class F>
    void Notify(F&& tell) {
        // Listeners may add or remove others while being told. The copy keeps the loop valid, a
        // removed one is skipped without touching its pointer, and one added now waits for the
        // next event.
        std::vector<RoomListener*> snapshot = listeners;
        for (RoomListener* listener : snapshot) {
            if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) tell(*listener);
        }
    }

    // Sends a call to the room and, when the target includes this client, runs it here immediately
    // without waiting for Poll. If actor 1 is master, its call to Target::Master runs here; the
    // same call from actor 2 is only sent.
    bool Call(int32_t object, const std::string& method, Target target, const Argument& arg) {
        if (!Ready() || !inRoom) return false;
        const bool master = room.master == actor;
        const bool runHere = target == Target::All || (target == Target::Master && master);
        // runHere travels with the call, telling the receiving side that the caller has run it
        // already.
        transport.Send(generation, wire::Encode(wire::Call{object, method, target, arg, runHere}));
        if (runHere) {
            RemoteCall call{actor, object, method, arg};
            Notify([&](RoomListener& l) { l.OnRemoteCall(call); });
        }
        return true;
    }

    std::string serverUrl = "ws://127.0.0.1:7350";
    std::string gameVersion;
    std::string trustedCaFile;
    float keepAliveSeconds = 30;
    float resumeGraceSeconds = 30;
    std::vector<RoomListener*> listeners;

    Phase phase = Phase::Disconnected;
    // Raised whenever a connection is opened or given up.
    uint64_t generation = 0;
    struct Seat {
        std::string name;
        std::string reservation;
    };
    std::optional<Seat> redirected;      // following a redirect: the join to send once welcomed there
    bool redirectAnswerPending = false;  // that join is sent, its answer not yet polled
    bool polling = false;
    bool inRoom = false;
    bool leftPending = false;       // LeaveRoom sent, the service's confirmation not yet polled
    bool roomEventPending = false;  // the room was lost with the connection: OnLeftRoom is owed
    int32_t actor = 0;
    RoomInfo room;

    detail::Inbox inbox;
    ServerClock clock;
    detail::Transport transport;  // last: its thread stops before the rest goes
};

RoomClient::RoomClient() : impl(std::make_unique<Impl>()) {}
RoomClient::~RoomClient() = default;

// Read by the next Connect; a running connection is not moved.
void RoomClient::SetServerUrl(std::string url) {
    impl->serverUrl = std::move(url);
}
void RoomClient::SetGameVersion(std::string version) {
    impl->gameVersion = std::move(version);
}
void RoomClient::SetTrustedCaFile(std::string path) {
    impl->trustedCaFile = std::move(path);
}
void RoomClient::SetKeepAliveInBackground(float seconds) {
    // A negative time counts as zero.
    impl->keepAliveSeconds = std::max(0.0f, seconds);
}

void RoomClient::SetResumeGrace(float seconds) {
    // Handed over when a connection opens, on a redirect too, so a change does not reach the one
    // already open.
    impl->resumeGraceSeconds = std::max(0.0f, seconds);
}

void RoomClient::SetWakeUp(std::function<void()> wakeUp) {
    impl->inbox.SetWakeUp(std::move(wakeUp));
}

void RoomClient::AddListener(RoomListener* listener) {
    // Adding a listener twice has no effect, so it hears each event once. The pointer is not
    // owned: remove it before the listener is destroyed.
    if (std::find(impl->listeners.begin(), impl->listeners.end(), listener) == impl->listeners.end()) {
        impl->listeners.push_back(listener);
    }
}

void RoomClient::RemoveListener(RoomListener* listener) {
    std::erase(impl->listeners, listener);
}

bool RoomClient::Connect() {
    return impl->Connect();
}
void RoomClient::Disconnect() {
    impl->Disconnect();
}

void RoomClient::SetApplicationPaused(bool paused) {
    // Reads the keep-alive time at each call, so a new setting counts from the next pause.
    impl->transport.SetPaused(paused,
                              std::chrono::milliseconds(static_cast<int64_t>(impl->keepAliveSeconds * 1000)));
}

void RoomClient::Poll() {
    impl->Poll();
}

// While a redirect is followed the client stays connected and ready as far as its owner can tell.
bool RoomClient::IsConnected() const {
    return impl->phase == Impl::Phase::Open || impl->Ready() || impl->redirected;
}
bool RoomClient::IsConnectedAndReady() const {
    return impl->Ready() || impl->redirected;
}
bool RoomClient::IsResuming() const {
    return impl->phase == Impl::Phase::Resuming;
}
bool RoomClient::InRoom() const {
    return impl->inRoom;
}
bool RoomClient::IsMasterClient() const {
    // False outside a room, where actor and master hold no meaningful ids.
    return impl->inRoom && impl->room.master == impl->actor;
}
int32_t RoomClient::LocalActor() const {
    // Zero outside a room.
    return impl->actor;
}
const RoomInfo* RoomClient::CurrentRoom() const {
    // Points at the live record, which Poll and the setters change; after leaving, the same
    // address holds an empty room.
    return impl->inRoom ? &impl->room : nullptr;
}

// Refused inside a room. True means the request was sent: OnJoinedRoom or OnCreateRoomFailed
// brings the answer.
bool RoomClient::CreateRoom(const std::optional<std::string>& name, int32_t maxPlayers, bool visible,
                            bool open) {
    if (impl->inRoom) return false;
    return impl->SendRequest(wire::CreateRoom{name, maxPlayers, visible, open});
}

bool RoomClient::JoinRoom(const std::string& name) {
    if (impl->inRoom) return false;
    return impl->SendRequest(wire::JoinRoom{name});
}

bool RoomClient::JoinRandomRoom() {
    if (impl->inRoom) return false;
    return impl->SendRequest(wire::JoinRandomRoom{});
}

bool RoomClient::LeaveRoom() {
    // The request goes first: if it cannot be sent, the room is kept unchanged.
    if (!impl->inRoom || !impl->SendRequest(wire::LeaveRoom{})) return false;
    impl->LeaveLocally();
    // Overrides what LeaveLocally set: OnLeftRoom is to come from the service's confirmation, and
    // leftPending keeps it owed if the connection closes before that.
    impl->roomEventPending = false;
    impl->leftPending = true;
    return true;
}

bool RoomClient::SetRoomOpen(bool open) {
    if (!impl->inRoom || !impl->SendRequest(wire::SetOpen{open})) return false;
    // The local copy changes without waiting for the service, so CurrentRoom shows it at once; no
    // listener is called here.
    impl->room.open = open;
    return true;
}

bool RoomClient::SetRoomProperties(const PropertyTable& properties) {
    if (!impl->inRoom || !impl->SendRequest(wire::SetProperties{properties})) return false;
    // Merged as in the service's own notices, so the caller reads its values back immediately.
    for (const auto& [key, value] : properties) impl->room.properties.insert_or_assign(key, value);
    return true;
}

bool RoomClient::Call(int32_t object, const std::string& method, Target target, const Argument& arg) {
    return impl->Call(object, method, target, arg);
}

int32_t RoomClient::ServerTimestamp() const {
    // Converts the transport's local time to the server's, using the clock's current estimate.
    return impl->clock.ServerTimeAt(impl->transport.LocalMs());
}

int32_t RoomClient::Elapsed(int32_t later, int32_t earlier) {
    return ServerClock::Elapsed(later, earlier);
}

int32_t RoomClient::RoundTripMs() const {
    return impl->clock.BestRoundTripMs();
}

RoomClient::ResumeCounts RoomClient::ResumeTotals() const {
    const detail::ResumeCounters& counts = impl->transport.Counts();
    // Each counter is read separately, so the four need not belong to the same instant while the
    // socket thread is running.
    return {counts.drops.load(), counts.resumes.load(), counts.resentRequests.load(),
            counts.duplicates.load()};
}

}  // namespace net
