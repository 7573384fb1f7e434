#pragma once

#include <cstdint>

#include "ingame/MatchChannel.h"
#include "net/RoomClient.h"

// The match's channel over the room service: remote calls addressed to the match's networked object, the
// room's properties, the service's clock and its room notices. The app hands the match one built on the
// RoomManager's connection (RoomManager::Client()).
class RoomChannel : public IMatchChannel, private net::RoomListener {
  public:
    // The networked object the match's calls are addressed to, the same on both phones.
    static constexpr int32_t MatchObject = 1;

    // `client` must outlive the channel.
    explicit RoomChannel(net::RoomClient& client);
    ~RoomChannel() override;
    RoomChannel(const RoomChannel&) = delete;
    RoomChannel& operator=(const RoomChannel&) = delete;

    void SetListener(IMatchChannelListener* listener) override { _listener = listener; }
    void Call(const std::string& method, CallTarget target, const MatchArgument& arg) override;
    int32_t LocalMember() const override { return _client.LocalActor(); }
    bool IsMasterClient() const override { return _client.IsMasterClient(); }
    bool IsConnected() const override { return _client.IsConnected(); }
    void SetRoomOpen(bool open) override;
    // Publishes the one key (the service keeps the others): a member never re-sends its stale copy of a
    // key the other member wrote.
    void SetProperty(const std::string& key, const MatchProperty& value) override;
    std::optional<MatchProperty> GetProperty(const std::string& key) const override;
    int32_t ServerTime() const override { return _client.ServerTimestamp(); }

  private:
    void OnRemoteCall(const net::RemoteCall& call) override;
    void OnPlayerLeftRoom(int32_t actor) override;
    void OnLeftRoom() override;
    void OnDisconnected(const net::DisconnectCause& cause) override;

    net::RoomClient& _client;
    IMatchChannelListener* _listener = nullptr;
};
