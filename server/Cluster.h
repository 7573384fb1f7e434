#pragma once

// This server as one of a cluster that acts as one room service, kept in Redis (docs/operations.md,
// "A cluster of servers", lists every key). Each server registers itself with a heartbeat that expires;
// each room lives on the server that created it, which keeps its directory entry (and, while it can be
// joined at random, its place in the version's set of open rooms) alive by rewriting it. A join that
// the directory sends to another server gets a single-use seat reservation there.
//
// Redis is spoken to on a thread of the cluster's own, never on an I/O thread. While Redis cannot be
// reached the server serves alone (ClusterLink::Active is false) and rejoins when it can again.

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "server/ClusterLink.h"
#include "server/RedisClient.h"

namespace server {

struct ClusterSettings {
    RedisAddress redis;
    // The address that clients of other servers are sent to, ws[s]://PUBLIC-HOST:PORT, as the operator
    // gave it. Empty: ws://127.0.0.1 and the bound port (a cluster on one machine, as the tests run it).
    std::string advertise;
    std::chrono::milliseconds heartbeat{1000};    // the server's key is rewritten this often, expires at 3x
    std::chrono::milliseconds roomExpiry{6000};   // a directory entry not rewritten for this long is gone
    std::chrono::milliseconds roomRefresh{2000};  // every entry is rewritten within this time
    std::chrono::milliseconds reservationExpiry{10000};
    // A heartbeat not answered for this long: Redis counts as unreachable, the connection is dropped.
    std::chrono::milliseconds answerTimeout{2000};
};

class Cluster final : public ClusterLink {
  public:
    explicit Cluster(ClusterSettings settings);
    ~Cluster() override;

    void Start(uint16_t boundPort) override;
    void Stop() override;
    bool Active() const override { return active.load(std::memory_order_acquire); }

    void Publish(const DirectoryRoom& room) override;
    void Withdraw(const std::string& version, const std::string& name) override;
    void Find(const std::string& version, const std::string& name, std::function<void(Seat)> done) override;
    void FindRandom(const std::string& version, std::function<void(Seat)> done) override;
    void ClaimName(const DirectoryRoom& room, std::function<void(Claim)> done) override;
    void Redeem(const std::string& reservation, const std::string& version, const std::string& name,
                std::function<void(Redeemed)> done) override;

    std::string Health() const override;
    std::string MetricsText() const override;

    // This server's id in the cluster: random, new at every start.
    const std::string& ServerId() const { return serverId; }

  private:
    struct Listed {
        DirectoryRoom room;
        int64_t created = 0;  // milliseconds of the system clock: the oldest room is joined first
        std::chrono::steady_clock::time_point written;
    };

    // On the cluster's thread.
    void OnConnection(bool up);
    void Heartbeat();
    void Refresh();
    void Write(const std::string& key, Listed& listed);
    void Goodbye(std::function<void()> done);
    void Post(std::function<void()> task);
    std::string EntryOf(const DirectoryRoom& room) const;

    const ClusterSettings settings;
    const std::string serverId;
    std::string advertised;

    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    RedisClient redis;
    boost::asio::steady_timer heartbeatTimer;
    boost::asio::steady_timer refreshTimer;
    std::thread thread;
    std::unordered_map<std::string, Listed> rooms;  // this server's, by their directory key
    std::optional<std::chrono::steady_clock::time_point> heartbeatSent;  // not yet answered
    bool everConnected = false;

    std::atomic<bool> active{false};
    std::atomic<bool> stopped{false};
    std::atomic<int64_t> listedCount{0};
    std::atomic<uint64_t> losses{0};
    std::atomic<uint64_t> redirects{0};
    std::atomic<uint64_t> rejected{0};
    std::atomic<uint64_t> conflicts{0};
};

}  // namespace server
