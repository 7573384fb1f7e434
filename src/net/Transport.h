#pragma once

// The socket side of RoomClient: one thread, one WebSocket at a time. Not part of the public interface;
// all of Beast and TLS stays in Transport.cpp.

#include <atomic>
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
    // Resuming: the connection broke and the session is being resumed (a Resumed message ends that, a
    // Closed gives it up).
    enum class Kind { Opened, Message, Resuming, Closed };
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

// How often sessions were resumed, since the transport started.
struct ResumeCounters {
    std::atomic<int> drops{0};           // connections that broke under a session that could be resumed
    std::atomic<int> resumes{0};         // sessions taken back
    std::atomic<int> resentRequests{0};  // requests sent again after a resume (the service had not got them)
    std::atomic<int> duplicates{0};      // messages of the service received twice and dropped
};

class Transport {
  public:
    Transport(Inbox& inbox, ServerClock& clock);
    ~Transport();

    // Opens the session of `generation` (closing any older one) and says hello with `version`. A wss://
    // address trusts the system's certificate authorities and those in `caFile` (PEM), when given. A
    // connection that breaks is resumed on a new one within `grace`, when the service gave a token.
    void Open(uint64_t generation, const ServiceUrl& url, const std::string& version,
              const std::string& caFile, std::chrono::milliseconds grace);
    // A request (encoded without a seq): numbered and kept until the service acknowledges it.
    void Send(uint64_t generation, std::string text);
    void Close(uint64_t generation);
    void SetPaused(bool paused, std::chrono::milliseconds keepAlive);

    // The local millisecond clock that the server clock is estimated against.
    int64_t LocalMs() const;
    const ResumeCounters& Counts() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl;
};

}  // namespace net::detail
