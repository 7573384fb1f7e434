/*
 * Carries the match's calls, room properties and room notices between the match code and the room
 * service client, converting targets and values from one side's types to the other's. Outgoing
 * calls are addressed to MatchObject, and incoming ones reach the match only if they bear the same
 * number. The channel listens to the client for its whole lifetime; notices that come while no
 * match listener is set are dropped.
 */
#include "online/RoomChannel.h"

#include <spdlog/spdlog.h>

namespace {

template <class To, class From>
To Convert(const From& value) {
    // Builds the result from whichever alternative is held, so To must be constructible from each
    // alternative of From.
    return std::visit([](const auto& v) { return To(v); }, value);
}

net::Target TargetOf(CallTarget target) {
    switch (target) {
        case CallTarget::All:
            return net::Target::All;
        case CallTarget::Others:
            return net::Target::Others;
        case CallTarget::Master:
            return net::Target::Master;
    }
    return net::Target::Others;
}

}  // namespace

RoomChannel::RoomChannel(net::RoomClient& client) : _client(client) {
    _client.AddListener(this);
}

RoomChannel::~RoomChannel() {
    // The client was given a pointer to this object, so it has to be withdrawn before the object
    // goes.
    _client.RemoveListener(this);
}

void RoomChannel::Call(const std::string& method, CallTarget target, const MatchArgument& arg) {
    if (!_client.Call(MatchObject, method, TargetOf(target), Convert<net::Argument>(arg))) {
        spdlog::warn("match: \"{}\" not sent (not in a room)", method);
    }
}

void RoomChannel::SetRoomOpen(bool open) {
    _client.SetRoomOpen(open);
}

void RoomChannel::SetProperty(const std::string& key, const MatchProperty& value) {
    if (!_client.SetRoomProperties({{key, Convert<net::PropertyValue>(value)}})) {
        spdlog::warn("match: room property \"{}\" not written (not in a room)", key);
    }
}

std::optional<MatchProperty> RoomChannel::GetProperty(const std::string& key) const {
    const net::RoomInfo* room = _client.CurrentRoom();
    // Being outside a room and a key that was never written look the same to the caller: no value.
    const net::PropertyValue* value = room ? room->Find(key) : nullptr;
    if (!value) return std::nullopt;
    return Convert<MatchProperty>(*value);
}

void RoomChannel::OnRemoteCall(const net::RemoteCall& call) {
    if (call.object != MatchObject || !_listener) return;
    _listener->OnMatchCall(MatchCall{call.sender, call.method, Convert<MatchArgument>(call.arg)});
}

void RoomChannel::OnPlayerLeftRoom(int32_t actor) {
    if (_listener) _listener->OnPlayerLeft(actor);
}

void RoomChannel::OnLeftRoom() {
    if (_listener) _listener->OnLeftRoom();
}

void RoomChannel::OnDisconnected(const net::DisconnectCause&) {
    if (_listener) _listener->OnConnectionLost();
}
