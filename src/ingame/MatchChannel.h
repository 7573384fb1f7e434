#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The two phones of a match talk through this: remote calls by method name, the room's properties, the
// shared clock and the room notices. The match code does not know what carries them: the room service
// (online/RoomChannel) or, for a match inside one process, LocalChannelPair.
//
// Everything runs on the frame thread. A call to All (and to Master, on the master) runs on the sender at
// once, inside Call; everything else arrives later, in the order each sender sent it.

// The one argument of a remote call.
using MatchArgument = std::variant<bool, int32_t, std::vector<int32_t>>;
// A room property value.
using MatchProperty = std::variant<int32_t, std::string>;

enum class CallTarget { All, Others, Master };

struct MatchCall {
    int32_t sender = 0;  // the sending member, as the carrier vouches for it (not a value the sender chose)
    std::string method;
    MatchArgument arg;
};

// What a channel tells the match.
class IMatchChannelListener {
  public:
    virtual ~IMatchChannelListener() = default;
    virtual void OnMatchCall(const MatchCall& call) = 0;
    // Another member left the room.
    virtual void OnPlayerLeft(int32_t member) = 0;
    // This phone is out of its room (it left, or the connection went).
    virtual void OnLeftRoom() = 0;
    // The connection is gone.
    virtual void OnConnectionLost() = 0;
};

class IMatchChannel {
  public:
    virtual ~IMatchChannel() = default;

    // One listener; null stops the notices.
    virtual void SetListener(IMatchChannelListener* listener) = 0;

    virtual void Call(const std::string& method, CallTarget target, const MatchArgument& arg) = 0;

    // This phone's member number in the room (0 outside one) and whether it is the room's master.
    virtual int32_t LocalMember() const = 0;
    virtual bool IsMasterClient() const = 0;
    virtual bool IsConnected() const = 0;
    // Closes the room to new members (or opens it again).
    virtual void SetRoomOpen(bool open) = 0;

    // The room's properties: own writes are read back at once, the other member's when they arrive.
    virtual void SetProperty(const std::string& key, const MatchProperty& value) = 0;
    virtual std::optional<MatchProperty> GetProperty(const std::string& key) const = 0;

    // The shared 32-bit millisecond clock: the same on both phones, and it wraps.
    virtual int32_t ServerTime() const = 0;
};

// later - earlier on the wrapping millisecond clock, for readings at most 24 days apart.
constexpr int32_t ClockElapsed(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
