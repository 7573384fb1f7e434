#pragma once

// What the listener (Server.cpp) and the connections (Session.cpp) share. Not part of the public interface.

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/Lobby.h"
#include "server/Resume.h"
#include "server/Server.h"

namespace server::detail {

// Why a connection ended; each cause is a label of moonfold_closes_total.
enum class CloseCause {
    Client,            // the client closed it
    Dropped,           // the TCP connection broke without a closing handshake
    Shutdown,          // the server stopped
    Malformed,         // 1007: not JSON
    Invalid,           // 1002: not a valid request
    Binary,            // 1003: a binary frame
    TooBig,            // 1009: a frame over the limit
    Rate,              // 1008: too many messages
    Limit,             // 1008: a property, name or argument limit
    NotInRoom,         // 1008: a write into a room from outside
    JoinFailures,      // 1008: too many failed joins by name
    SlowReader,        // 1008: the send queue overflowed
    Full,              // 1013: the connection limit was reached
    Idle,              // no byte within the idle or handshake timeout
    BadRequest,        // an HTTP request or WebSocket upgrade that breaks the rules: the client's mistake
    Memory,            // 1013: among the largest holders when the server's buffers went over their limit
    ResumeRefused,     // 4001: a resume whose token holds no session
    ResumedElsewhere,  // 4002: a newer connection resumed the session
    Error,             // anything else: a fault of the server
    Count
};
const char* CauseName(CloseCause cause);

struct Metrics {
    std::atomic<int64_t> connections{0};  // TCP connections, HTTP or WebSocket
    std::atomic<int64_t> sessions{0};     // WebSocket sessions
    std::atomic<uint64_t> accepted{0};
    std::atomic<uint64_t> httpRequests{0};
    std::atomic<uint64_t> moved{0};    // sessions handed to their room's thread
    std::atomic<int64_t> buffered{0};  // bytes of unfinished frames and send queues, all sessions
    // Sessions held for a resume (docs/protocol.md, "Resuming a session").
    std::atomic<int64_t> held{0};           // held now, without a connection
    std::atomic<uint64_t> drops{0};         // connections that ended and left their session held
    std::atomic<uint64_t> resumes{0};       // sessions taken back by a new connection
    std::atomic<uint64_t> refused{0};       // resumes refused
    std::atomic<uint64_t> expiredGrace{0};  // held sessions given up at the end of the grace
    std::atomic<uint64_t> expiredQueue{0};  // held sessions given up over the kept messages' limit
    std::atomic<uint64_t> replayed{0};      // kept messages sent again after a resume
    std::array<std::atomic<uint64_t>, static_cast<size_t>(CloseCause::Count)> closes{};
    void CountClose(CloseCause cause) {
        closes[static_cast<size_t>(cause)].fetch_add(1, std::memory_order_relaxed);
    }
};

// What every message adds to, one set per I/O thread (MessageCounters::Add): a message costs no locked
// instruction and touches no cache line of another thread; /metrics sums the sets.
struct alignas(64) MessageCounters {
    // Only the set's own thread adds, so a plain load and store do; any thread may read.
    static void Add(std::atomic<uint64_t>& counter, uint64_t amount) {
        counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
    }

    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> bytesReceived{0};
    std::atomic<uint64_t> relayed{0};  // messages one client's request sent to other clients
    std::atomic<uint64_t> bytesRelayed{0};
    std::atomic<uint64_t> sent{0};  // everything written to clients, replies included
};

// Something that Stop must end: an HTTP connection or a WebSocket session.
class Closable {
  public:
    virtual ~Closable() = default;
    virtual void Shutdown() = 0;  // from any thread
    // What it counts in Metrics::buffered, and closing it to free that (from any thread).
    virtual size_t Buffered() const { return 0; }
    virtual void Shed() {}
};

// The state every connection of one server reaches.
struct Shared {
    explicit Shared(ServerSettings s)
        : settings(std::move(s)),
          lobby(settings.lobby, std::random_device{}(), static_cast<size_t>(std::max(1, settings.threads))) {
        lobby.SetCluster(settings.cluster.get());
        for (int i = 0; i < std::max(1, settings.threads); ++i)
            messageCounters.push_back(std::make_unique<MessageCounters>());
    }

    const ServerSettings settings;
    Lobby lobby;  // a room's home is an index into `contexts`
    ResumeTokens resumes;
    // The I/O threads' contexts, set before they start.
    std::vector<boost::asio::io_context*> contexts;
    Metrics metrics;
    std::vector<std::unique_ptr<MessageCounters>> messageCounters;  // of contexts[i]

    // The counters of the I/O thread that runs `context`.
    MessageCounters& CountersOf(const boost::asio::io_context& context) {
        for (size_t i = 0; i < contexts.size(); ++i) {
            if (contexts[i] == &context) return *messageCounters[i];
        }
        return *messageCounters.front();  // not reached: every session runs on one of the contexts
    }
    const Clock::time_point origin = Clock::now();
    std::atomic<bool> stopping{false};

    // The server's 32-bit millisecond counter: it wraps, so clients subtract in 32 bits.
    int32_t ServerTime() const {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - origin).count();
        return static_cast<int32_t>(static_cast<uint32_t>(ms));
    }

    // The buffers of every session are over --max-buffered-bytes: closes the largest holders until what
    // is left fits. From any thread; one at a time, and at most once in 10 ms.
    void ShedBuffers();

    void Register(uint64_t id, std::weak_ptr<Closable> closable);
    void Unregister(uint64_t id);
    void ShutdownAll();
    size_t LiveCount();

    std::string MetricsText();

  private:
    std::mutex liveMutex;
    std::unordered_map<uint64_t, std::weak_ptr<Closable>> live;
    std::atomic<bool> shedding{false};
    Clock::time_point lastShed;  // while `shedding` is held
};

// A connection's socket, bound to the io_context of its thread (no type-erased executor on the hot path).
using Socket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, boost::asio::io_context::executor_type>;

// Serves one accepted TCP connection: HTTP requests, or a WebSocket session after an upgrade.
void StartConnection(const std::shared_ptr<Shared>& shared, Socket socket, uint64_t id);

}  // namespace server::detail
