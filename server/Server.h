#pragma once

// The room service: WebSocket sessions and the HTTP endpoints /healthz and /metrics on one port, the lobby
// behind them. The network code lives in Server.cpp and Session.cpp; this header shows none of it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "server/Lobby.h"

namespace server {

struct ServerSettings {
    std::string host = "127.0.0.1";
    uint16_t port = 7350;  // 0: any free port (see Server::Port)
    int threads = 1;
    LobbyLimits lobby;
    size_t maxFrameBytes = 64 * 1024;        // a larger frame is closed with 1009
    double maxMessagesPerSecond = 50;        // sustained, per connection; above it: 1008
    double messageBurst = 100;               // messages a connection may send at once
    size_t maxSendQueueBytes = 1024 * 1024;  // unsent bytes to one client before it counts as too slow
    // Unfinished frames and send queues of all sessions together; over it the largest holders are closed
    // with 1013 until the rest fits.
    size_t maxBufferedBytes = size_t{256} << 20;
    size_t maxConnections = 10000;
    // Behind a proxy: the request header that carries the client's address (X-Real-IP, X-Forwarded-For).
    // Empty: the TCP peer is the client. Only name a header that your own proxy sets.
    std::string clientAddressHeader;
    std::chrono::milliseconds handshakeTimeout{10000};
    // No byte from a client for this long closes it. The server pings at half of it and drops a client
    // that stays silent for the other half after the ping, never one it has not pinged; a phone whose app
    // is in the background answers nothing, so this is how long its seat survives.
    std::chrono::milliseconds idleTimeout{60000};
    std::chrono::milliseconds shutdownGrace{3000};  // how long Stop waits for closing handshakes
    // A connection that ends without leave or a close frame keeps its session (seat, actor, master role)
    // this long for a resume; 0: it ends at once.
    std::chrono::milliseconds resumeGrace{30000};
    // Read-only files served over HTTP on the same port (StaticFiles.h); empty: none.
    std::filesystem::path staticDir;
    // One server of a cluster that acts as one service (Cluster.h); none: a lone server.
    std::shared_ptr<ClusterLink> cluster;
};

class Server {
  public:
    explicit Server(ServerSettings settings);
    ~Server();  // stops the server if it runs
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds, listens and starts the I/O threads. Throws std::system_error when the address cannot be bound.
    void Start();
    uint16_t Port() const;  // the bound port, once started

    // Stops accepting, closes every connection with 1001 and returns once the threads have ended.
    // Safe to call from any thread but the server's own, and more than once.
    void Stop();

    // Blocks until the server has stopped. Throws what made an I/O thread fail, if anything did.
    void Wait();

    // The Prometheus text that GET /metrics answers.
    std::string MetricsText() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl;
};

}  // namespace server
