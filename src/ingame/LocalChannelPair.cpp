/*
 * Carries calls, property writes and leave notices between two ends as actions in one queue owned
 * by the pair. Master, open flag and clock are shared and change at once, while each end keeps its
 * own property map, so the two maps can differ until delivery. Delivery drops an action whose
 * receiver has left the room.
 */
#include "ingame/LocalChannelPair.h"

LocalChannelPair::LocalChannelPair() : _first(new End(*this, 1)), _second(new End(*this, 2)) {}

LocalChannelPair::End& LocalChannelPair::End::Other() const {
    return this == _pair._first.get() ? *_pair._second : *_pair._first;
}

bool LocalChannelPair::End::IsMasterClient() const {
    return _inRoom && _pair._master == _member;
}

int32_t LocalChannelPair::End::ServerTime() const {
    return _pair._serverTime;
}

void LocalChannelPair::End::Run(const MatchCall& call) {
    if (_listener && _inRoom) _listener->OnMatchCall(call);
}

void LocalChannelPair::End::Call(const std::string& method, CallTarget target, const MatchArgument& arg) {
    if (!_inRoom) return;
    const MatchCall call{_member, method, arg};
    const bool runHere = target == CallTarget::All || (target == CallTarget::Master && IsMasterClient());
    // All runs here and is sent, Others is only sent. Master does one or the other: the master
    // runs it here, the other member sends it.
    const bool sendOver = target != CallTarget::Master || !IsMasterClient();
    // Sent before it runs here, as the room service does: what the handler sends follows it.
    if (sendOver) _pair.Post(Other(), [call](End& to) { to.Run(call); });
    if (runHere) Run(call);
}

void LocalChannelPair::End::SetRoomOpen(bool open) {
    if (_inRoom) _pair._open = open;
}

void LocalChannelPair::End::SetProperty(const std::string& key, const MatchProperty& value) {
    if (!_inRoom) return;
    _properties.insert_or_assign(key, value);
    _pair.Post(Other(), [key, value](End& to) { to._properties.insert_or_assign(key, value); });
}

std::optional<MatchProperty> LocalChannelPair::End::GetProperty(const std::string& key) const {
    if (!_inRoom) return std::nullopt;
    const auto found = _properties.find(key);
    if (found == _properties.end()) return std::nullopt;
    return found->second;
}

void LocalChannelPair::Post(End& to, std::function<void(End&)> action) {
    _pending.push_back({&to, std::move(action)});
}

bool LocalChannelPair::DeliverNext() {
    if (_pending.empty()) return false;
    // Taken off the queue before it runs, because the action may post more, which then waits
    // behind what is already queued.
    Pending next = std::move(_pending.front());
    _pending.pop_front();
    // Nothing reaches an end that has left.
    if (next.to->_inRoom) next.action(*next.to);
    return true;
}

int32_t LocalChannelPair::Deliver() {
    int32_t count = 0;
    while (DeliverNext()) ++count;
    return count;
}

void LocalChannelPair::Leave(End& end) {
    if (!end._inRoom) return;
    end._inRoom = false;
    End& other = end.Other();
    // Mastership passes immediately, so the remaining end is already master when it hears
    // OnPlayerLeft.
    if (_master == end._member) _master = other._member;
    const int32_t member = end._member;
    Post(other, [member](End& to) {
        if (to._listener) to._listener->OnPlayerLeft(member);
    });
    if (end._listener) end._listener->OnLeftRoom();
}

void LocalChannelPair::Disconnect(End& end) {
    if (!end._connected) return;
    end._connected = false;
    // Does nothing if the end had already left; then only OnConnectionLost follows.
    Leave(end);
    if (end._listener) end._listener->OnConnectionLost();
}
