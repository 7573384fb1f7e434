#pragma once

// What the lobby and the sessions ask of the cluster of servers that this one may belong to
// (moonfold-server --cluster; Cluster.h keeps it in Redis). The core of the service knows only this
// interface: the app's embedded service has no cluster and links nothing of Redis.
//
// Threads: Publish and Withdraw are called by the lobby under its lock and only queue; the asks answer
// on the cluster's own thread, and the session takes the answer home.

#include <cstdint>
#include <functional>
#include <string>

namespace server {

// A room of this server as the directory lists it.
struct DirectoryRoom {
    std::string version;
    std::string name;
    bool open = true;
    bool visible = true;
    int32_t players = 0;
    int32_t maxPlayers = 2;
};

class ClusterLink {
  public:
    virtual ~ClusterLink() = default;

    // Server::Start calls Start once the port is bound, Stop before the I/O threads end.
    virtual void Start(uint16_t boundPort) = 0;
    virtual void Stop() = 0;

    // The directory can be asked now. While it cannot (Redis unreachable) the server serves alone: its
    // own rooms, random matching among its own players.
    virtual bool Active() const = 0;

    virtual void Publish(const DirectoryRoom& room) = 0;
    virtual void Withdraw(const std::string& version, const std::string& name) = 0;

    // Where a join by name or at random goes when the room is not on this server.
    struct Seat {
        enum class Outcome {
            Unavailable,  // the directory could not be asked: answer as a lone server
            Reserved,     // on another server: url, name and reservation to send the client there
            NoRoom,
            Full,
            Closed,
        };
        Outcome outcome = Outcome::Unavailable;
        std::string url;
        std::string name;
        std::string reservation;
    };
    virtual void Find(const std::string& version, const std::string& name,
                      std::function<void(Seat)> done) = 0;
    virtual void FindRandom(const std::string& version, std::function<void(Seat)> done) = 0;

    // A room name for this server alone, cluster-wide.
    enum class Claim { Unavailable, Claimed, Taken };
    virtual void ClaimName(const DirectoryRoom& room, std::function<void(Claim)> done) = 0;

    // A reservation brought by a client that another server sent here: valid once, for this server, this
    // version and this room, until it expires. What it was made for decides the failure a full room gets.
    enum class Redeemed { Unavailable, Invalid, ForJoin, ForJoinRandom };
    virtual void Redeem(const std::string& reservation, const std::string& version, const std::string& name,
                        std::function<void(Redeemed)> done) = 0;

    // "ok", or what degrades the service, for /healthz; metric lines for /metrics.
    virtual std::string Health() const = 0;
    virtual std::string MetricsText() const = 0;
};

}  // namespace server
