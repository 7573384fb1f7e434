#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ingame/MatchChannel.h"

// Two channels wired to each other inside one process, with a clock that moves only when told: a match
// between two controllers without a network (the tests', and a match against the computer).
//
// The first end is member 1 and the room's master, the second member 2. What one end sends to the other
// waits in one queue, in sending order, until Deliver; a call to All runs on its sender at once.
//
//   LocalChannelPair pair;
//   pair.First().Call("CheckReady", CallTarget::Others, 1);
//   pair.Deliver();  // the second end's listener hears it
class LocalChannelPair {
  public:
    class End : public IMatchChannel {
      public:
        void SetListener(IMatchChannelListener* listener) override { _listener = listener; }
        void Call(const std::string& method, CallTarget target, const MatchArgument& arg) override;
        int32_t LocalMember() const override { return _inRoom ? _member : 0; }
        bool IsMasterClient() const override;
        bool IsConnected() const override { return _connected; }
        void SetRoomOpen(bool open) override;
        void SetProperty(const std::string& key, const MatchProperty& value) override;
        std::optional<MatchProperty> GetProperty(const std::string& key) const override;
        int32_t ServerTime() const override;

        bool InRoom() const { return _inRoom; }

      private:
        friend class LocalChannelPair;
        End(LocalChannelPair& pair, int32_t member) : _pair(pair), _member(member) {}
        End& Other() const;
        void Run(const MatchCall& call);

        LocalChannelPair& _pair;
        int32_t _member;
        IMatchChannelListener* _listener = nullptr;
        bool _connected = true;
        bool _inRoom = true;
        std::map<std::string, MatchProperty> _properties;
    };

    LocalChannelPair();
    LocalChannelPair(const LocalChannelPair&) = delete;
    LocalChannelPair& operator=(const LocalChannelPair&) = delete;

    End& First() { return *_first; }
    End& Second() { return *_second; }

    // Hands over everything waiting, including what the handlers send meanwhile; the number delivered.
    int32_t Deliver();
    // Hands over only the oldest waiting item; false when nothing waits.
    bool DeliverNext();
    bool HasPending() const { return !_pending.empty(); }

    // The shared clock.
    void SetServerTime(int32_t ms) { _serverTime = ms; }
    void AdvanceClock(int32_t ms) {
        _serverTime = static_cast<int32_t>(static_cast<uint32_t>(_serverTime) + static_cast<uint32_t>(ms));
    }
    int32_t ServerTime() const { return _serverTime; }

    // The end leaves the room: it hears OnLeftRoom, the other OnPlayerLeft once what was sent before has
    // arrived; the other becomes the master.
    void Leave(End& end);
    // The end's connection breaks: as Leave, then OnConnectionLost on that end.
    void Disconnect(End& end);
    bool IsOpen() const { return _open; }

  private:
    void Post(End& to, std::function<void(End&)> action);

    std::unique_ptr<End> _first;
    std::unique_ptr<End> _second;
    int32_t _master = 1;
    bool _open = true;
    int32_t _serverTime = 0;
    struct Pending {
        End* to;
        std::function<void(End&)> action;
    };
    std::deque<Pending> _pending;
};
