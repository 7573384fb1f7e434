#pragma once

// The socket side of RoomClient: one thread, one WebSocket at a time. Not part of the public interface;
// all of Beast and TLS stays in Transport.cpp.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/RoomClient.h"
#include "net/ServerClock.h"
#include "net/ServiceUrl.h"

namespace net::detail {

// Something the socket thread hands to the frame thread.
struct Incoming {
    enum class Kind { Opened, Message, Closed };
    Kind kind = Kind::Message;
    uint64_t generation = 0;  // the connection it belongs to; older ones are dropped
    bool always = false;      // made by the frame thread itself: delivered whatever the generation
    wire::ServerMessage message;
    DisconnectCause cause;
};

class Inbox {
  public:
    void Push(Incoming item) {
        {
            std::lock_guard lock(mutex);
            items.push_back(std::move(item));
        }
        std::lock_guard lock(wakeMutex);  // SetWakeUp waits for a call in progress
        if (wake) wake();
    }
    void SetWakeUp(std::function<void()> wakeUp) {
        std::lock_guard lock(wakeMutex);
        wake = std::move(wakeUp);
    }
    std::vector<Incoming> TakeAll() {
        std::lock_guard lock(mutex);
        std::vector<Incoming> taken;
        taken.swap(items);
        return taken;
    }

  private:
    std::mutex mutex;
    std::vector<Incoming> items;
    std::mutex wakeMutex;
    std::function<void()> wake;
};

class Transport {
  public:
    Transport(Inbox& inbox, ServerClock& clock);
    ~Transport();

    // Opens the connection of `generation` (closing any older one) and says hello with `version`. A wss://
    // address trusts the system's certificate authorities and those in `caFile` (PEM), when given.
    void Open(uint64_t generation, const ServiceUrl& url, const std::string& version,
              const std::string& caFile);
    void Send(uint64_t generation, std::string text);
    void Close(uint64_t generation);
    void SetPaused(bool paused, std::chrono::milliseconds keepAlive);

    // The local millisecond clock that the server clock is estimated against.
    int64_t LocalMs() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl;
};

}  // namespace net::detail
