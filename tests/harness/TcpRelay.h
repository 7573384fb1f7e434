#pragma once

// A TCP relay of the tests' own, between clients and a room service: it listens on an ephemeral loopback
// port and forwards every connection it accepts to the service, byte for byte, until the test breaks it.
// The test can cut a connection (both sides closed in order, as a lost route looks once the socket gives
// up), reset it (RST both ways), or stall it (nothing forwarded either way for a while, then everything
// that waited), one connection or all of them, at any moment and from any thread. While refusing, the relay
// resets every connection the moment it arrives: a network that stays gone. Its own thread; it stops, every
// connection closed, when it goes.
//
// Point a client at it with Url() in place of the service's; one relay per client makes "one side" easy.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TcpRelay {
  public:
    explicit TcpRelay(uint16_t targetPort, std::string targetHost = "127.0.0.1");
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    uint16_t Port() const;
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(Port()); }

    // The connections now relayed (both sides open), by id, oldest first. Ids count from 1 and are never
    // reused.
    std::vector<int> Connections() const;

    // Each returns once it is done: a broken connection is closed on both sides, a stall has begun. An id
    // that is not (or no longer) relayed is ignored. What each returns is how many connections it broke.
    int Cut(int id);
    int CutAll();
    int Reset(int id);
    int ResetAll();
    int Stall(int id, std::chrono::milliseconds duration);
    int StallAll(std::chrono::milliseconds duration);
    // While refusing, every new connection is reset at once (those already relayed stay as they are).
    void SetRefusing(bool refusing);
    // Every new connection starts stalled for `duration` (0: as usual), so that nothing of it, not even the
    // handshake, passes before the test acts on it.
    void SetStallingNew(std::chrono::milliseconds duration);

    // Counts since the relay started.
    struct Counts {
        int accepted = 0;  // connections accepted (refused ones too)
        int broken = 0;    // connections the test cut or reset
    };
    Counts Totals() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl;
};

// Breaks a relay's connections from a thread of its own, at random moments around every `around` (between
// half and one and a half of it), each time by a cut or a reset chosen at random; it stops when it goes.
class RandomBreaks {
  public:
    RandomBreaks(TcpRelay& relay, std::chrono::milliseconds around, uint32_t seed);
    ~RandomBreaks();
    RandomBreaks(const RandomBreaks&) = delete;
    RandomBreaks& operator=(const RandomBreaks&) = delete;

    int Breaks() const { return breaks.load(); }  // connections broken so far

  private:
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::atomic<int> breaks{0};
    std::thread thread;
};
