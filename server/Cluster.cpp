#include "server/Cluster.h"

#include <sys/random.h>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <future>
#include <stdexcept>

namespace server {

namespace asio = boost::asio;
using SteadyClock = std::chrono::steady_clock;

namespace {

// ---- Keys: every one starts with "moonfold:"; a version is written with its length, so that no version
// and name can make the key of another pair.
std::string VersionPart(const std::string& version) {
    return std::to_string(version.size()) + ":" + version;
}
std::string RoomKey(const std::string& version, const std::string& name) {
    return "moonfold:room:" + VersionPart(version) + name;
}
std::string OpenKey(const std::string& version) {
    return "moonfold:open:" + VersionPart(version);
}
constexpr const char* ServerPrefix = "moonfold:server:";
constexpr const char* SeatPrefix = "moonfold:seat:";

// ---- Scripts: each runs in Redis at once, so that no two servers see a half-made change.
// A directory entry is "SERVER OPEN VISIBLE PLAYERS MAX" (the server's id in hex, 0 or 1, numbers).

// Writes this server's entry unless another server holds the name; keeps the open set in step.
// KEYS: room, open set. ARGV: server id, entry, expiry ms, joinable 0/1, score, name, open set expiry ms.
constexpr const char* ClaimScript = R"(
local v = redis.call('GET', KEYS[1])
if v and string.sub(v, 1, #ARGV[1] + 1) ~= ARGV[1] .. ' ' then return 0 end
redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
if ARGV[4] == '1' then
  redis.call('ZADD', KEYS[2], ARGV[5], ARGV[6])
  redis.call('PEXPIRE', KEYS[2], ARGV[7])
else
  redis.call('ZREM', KEYS[2], ARGV[6])
end
return 1
)";

// Removes this server's entry (never another server's of the same name).
// KEYS: room, open set. ARGV: server id, name.
constexpr const char* WithdrawScript = R"(
local v = redis.call('GET', KEYS[1])
if v and string.sub(v, 1, #ARGV[1] + 1) == ARGV[1] .. ' ' then
  redis.call('DEL', KEYS[1])
  redis.call('ZREM', KEYS[2], ARGV[2])
end
return 1
)";

// A room by name on a live server other than this one: a seat reserved there, counted in its entry
// until the owner rewrites it. KEYS: room, seat. ARGV: own id, server prefix, seat value after the
// server's id, seat expiry ms. Returns {1, url} or {0} none, {2} full, {3} closed.
constexpr const char* FindScript = R"(
local v = redis.call('GET', KEYS[1])
if not v then return {0} end
local sid, open, visible, players, max = string.match(v, '^(%x+) ([01]) ([01]) (%d+) (%d+)$')
if not sid or sid == ARGV[1] then return {0} end
local url = redis.call('GET', ARGV[2] .. sid)
if not url then return {0} end
if open ~= '1' then return {3} end
players = tonumber(players)
if players >= tonumber(max) then return {2} end
redis.call('SET', KEYS[1], sid .. ' ' .. open .. ' ' .. visible .. ' ' .. (players + 1) .. ' ' .. max, 'KEEPTTL')
redis.call('SET', KEYS[2], sid .. ' ' .. ARGV[3], 'PX', ARGV[4])
return {1, url}
)";

// The oldest open, visible room with a free seat on a live server other than this one, its seat reserved;
// entries of rooms or servers that are gone are dropped from the set on the way. KEYS: open set, seat.
// ARGV: own id, server prefix, room key prefix, seat value after the server's id (without the name),
// seat expiry ms. Returns {1, url, name} or {0}.
constexpr const char* PickScript = R"(
local names = redis.call('ZRANGE', KEYS[1], 0, 63)
for _, name in ipairs(names) do
  local key = ARGV[3] .. name
  local v = redis.call('GET', key)
  local sid, open, visible, players, max
  if v then sid, open, visible, players, max = string.match(v, '^(%x+) ([01]) ([01]) (%d+) (%d+)$') end
  if not sid then
    redis.call('ZREM', KEYS[1], name)
  elseif sid ~= ARGV[1] then
    local url = redis.call('GET', ARGV[2] .. sid)
    if not url then
      redis.call('ZREM', KEYS[1], name)
    elseif open == '1' and visible == '1' and tonumber(players) < tonumber(max) then
      players = tonumber(players) + 1
      redis.call('SET', key, sid .. ' 1 1 ' .. players .. ' ' .. max, 'KEEPTTL')
      if players >= tonumber(max) then redis.call('ZREM', KEYS[1], name) end
      redis.call('SET', KEYS[2], sid .. ' ' .. ARGV[4] .. name, 'PX', ARGV[5])
      return {1, url, name}
    end
  end
end
return {0}
)";

// ---- Tokens: from the system's random source.
void FillRandom(unsigned char* bytes, size_t size) {
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the system's random source failed");
        }
        filled += static_cast<size_t>(got);
    }
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    FillRandom(raw.data(), raw.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes * 2);
    for (unsigned char b : raw) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// A reservation is an id (the key it is stored under, 64 bits) and a secret (128 bits) that only the
// stored value repeats: the secret is compared in constant time, never looked up.
constexpr size_t IdDigits = 16;
constexpr size_t SecretDigits = 32;

bool IsHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool SameSecret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A reply of the find and pick scripts: {code, url[, name]} with the types checked.
struct ScriptSeat {
    int64_t code = -1;
    std::string url;
    std::string name;
};
std::optional<ScriptSeat> ReadSeatReply(const RedisReply* reply, bool withName) {
    if (!reply || reply->type != RedisReply::Type::Array || reply->elements.empty()) return std::nullopt;
    ScriptSeat seat;
    auto code = reply->elements[0].Integer();
    if (!code) return std::nullopt;
    seat.code = *code;
    if (seat.code != 1) return seat;
    if (reply->elements.size() != (withName ? 3u : 2u)) return std::nullopt;
    auto url = reply->elements[1].String();
    if (!url) return std::nullopt;
    seat.url = *url;
    if (withName) {
        auto name = reply->elements[2].String();
        if (!name) return std::nullopt;
        seat.name = *name;
    }
    return seat;
}

// The advertised address another server stored: what a client is sent to, so it must look like one.
bool LooksLikeServiceUrl(const std::string& url) {
    const bool scheme = url.rfind("ws://", 0) == 0 || url.rfind("wss://", 0) == 0;
    return scheme && url.size() < 512 &&
           std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

Cluster::Cluster(ClusterSettings clusterSettings)
    : settings(std::move(clusterSettings)),
      serverId(RandomHex(16)),
      redis(io, RedisClient::Options{settings.redis}),
      heartbeatTimer(io),
      refreshTimer(io) {}

Cluster::~Cluster() {
    Stop();
}

void Cluster::Start(uint16_t boundPort) {
    if (thread.joinable()) return;
    advertised =
        settings.advertise.empty() ? "ws://127.0.0.1:" + std::to_string(boundPort) : settings.advertise;
    work.emplace(io.get_executor());
    redis.OnConnectionChange([this](bool up) { OnConnection(up); });
    asio::post(io, [this] {
        redis.Start();
        Heartbeat();
        Refresh();
    });
    spdlog::info("cluster: joining over redis {}:{} as {} (server {})", settings.redis.host,
                 settings.redis.port, advertised, serverId.substr(0, 8));
    thread = std::thread([this] { io.run(); });
}

void Cluster::Stop() {
    if (!thread.joinable() || stopped.exchange(true)) return;
    active.store(false, std::memory_order_release);
    // Leave the directory at once, so that no one is sent here while the server closes; but not for long
    // when Redis does not answer.
    auto left = std::make_shared<std::promise<void>>();
    auto leftFuture = left->get_future();
    asio::post(io, [this, left] { Goodbye([left] { left->set_value(); }); });
    leftFuture.wait_for(std::chrono::seconds(1));
    asio::post(io, [this] {
        heartbeatTimer.cancel();
        refreshTimer.cancel();
        redis.Stop();  // what still waits gets its answer of nothing, and runs before the thread ends
    });
    work.reset();
    thread.join();
}

void Cluster::Post(std::function<void()> task) {
    asio::post(io, std::move(task));
}

std::string Cluster::EntryOf(const DirectoryRoom& room) const {
    return fmt::format("{} {} {} {} {}", serverId, room.open ? 1 : 0, room.visible ? 1 : 0, room.players,
                       room.maxPlayers);
}

void Cluster::OnConnection(bool up) {
    if (stopped) return;
    if (up) {
        heartbeatSent.reset();
        active.store(true, std::memory_order_release);
        if (everConnected) {
            spdlog::warn("cluster: redis is back: rejoining with {} room(s)", rooms.size());
        } else {
            spdlog::info("cluster: connected to redis");
        }
        everConnected = true;
        Heartbeat();
        for (auto& [key, listed] : rooms) Write(key, listed);
        return;
    }
    active.store(false, std::memory_order_release);
    losses.fetch_add(1, std::memory_order_relaxed);
    spdlog::error("cluster: redis {}:{} unreachable: serving this server's rooms alone until it is back",
                  settings.redis.host, settings.redis.port);
}

void Cluster::Heartbeat() {
    if (stopped) return;
    heartbeatTimer.expires_after(settings.heartbeat);
    heartbeatTimer.async_wait([this](boost::system::error_code ec) {
        if (!ec) Heartbeat();
    });
    if (!redis.Connected()) return;
    const auto now = SteadyClock::now();
    if (heartbeatSent) {
        // A Redis that takes the connection but stops answering is as good as gone.
        if (now - *heartbeatSent >= settings.answerTimeout) {
            spdlog::warn("cluster: redis has not answered for {} ms: reconnecting",
                         settings.answerTimeout.count());
            heartbeatSent.reset();
            redis.Reset();
        }
        return;
    }
    heartbeatSent = now;
    redis.Command(
        {"SET", ServerPrefix + serverId, advertised, "PX", std::to_string(settings.heartbeat.count() * 3)},
        [this](const RedisReply* reply) {
            heartbeatSent.reset();
            if (reply && !reply->IsOk()) spdlog::warn("cluster: heartbeat refused: {}", reply->text);
        });
}

void Cluster::Refresh() {
    if (stopped) return;
    // A quarter of the refresh period between rounds: every entry is rewritten within the period, and the
    // rewrites of many rooms spread over it.
    refreshTimer.expires_after(settings.roomRefresh / 4);
    refreshTimer.async_wait([this](boost::system::error_code ec) {
        if (!ec) Refresh();
    });
    if (!redis.Connected()) return;
    const auto due = SteadyClock::now() - settings.roomRefresh * 3 / 4;
    for (auto& [key, listed] : rooms) {
        if (listed.written <= due) Write(key, listed);
    }
}

void Cluster::Write(const std::string& key, Listed& listed) {
    listed.written = SteadyClock::now();
    if (!redis.Connected()) return;
    const DirectoryRoom& room = listed.room;
    const bool joinable = room.open && room.visible && room.players < room.maxPlayers;
    redis.Command(
        {"EVAL", ClaimScript, "2", key, OpenKey(room.version), serverId, EntryOf(room),
         std::to_string(settings.roomExpiry.count()), joinable ? "1" : "0", std::to_string(listed.created),
         room.name, std::to_string(settings.roomExpiry.count() * 10)},
        [this, name = room.name](const RedisReply* reply) {
            if (!reply) return;  // lost: written again on rejoining
            auto written = reply->Integer();
            if (!written) {
                spdlog::warn("cluster: unexpected answer to a directory write: {}", reply->text);
            } else if (*written == 0) {
                // Made while Redis was away, and another server has the name now.
                conflicts.fetch_add(1, std::memory_order_relaxed);
                spdlog::warn("cluster: room \"{}\" is listed by another server: it stays on this one alone",
                             name);
            }
        });
}

void Cluster::Publish(const DirectoryRoom& room) {
    Post([this, room] {
        std::string key = RoomKey(room.version, room.name);
        auto [it, added] = rooms.try_emplace(key);
        if (added) it->second.created = WallMs();
        it->second.room = room;
        listedCount.store(static_cast<int64_t>(rooms.size()), std::memory_order_relaxed);
        Write(it->first, it->second);
    });
}

void Cluster::Withdraw(const std::string& version, const std::string& name) {
    Post([this, version, name] {
        rooms.erase(RoomKey(version, name));
        listedCount.store(static_cast<int64_t>(rooms.size()), std::memory_order_relaxed);
        if (!redis.Connected()) return;  // its entry expires by itself
        redis.Command({"EVAL", WithdrawScript, "2", RoomKey(version, name), OpenKey(version), serverId, name},
                      [](const RedisReply*) {});
    });
}

void Cluster::Goodbye(std::function<void()> done) {
    if (!redis.Connected()) return done();
    redis.Command({"DEL", ServerPrefix + serverId}, [](const RedisReply*) {});
    for (const auto& [key, listed] : rooms) {
        redis.Command(
            {"EVAL", WithdrawScript, "2", key, OpenKey(listed.room.version), serverId, listed.room.name},
            [](const RedisReply*) {});
    }
    // Answers come in order: this one is the last.
    redis.Command({"PING"}, [done = std::move(done)](const RedisReply*) { done(); });
}

void Cluster::Find(const std::string& version, const std::string& name, std::function<void(Seat)> done) {
    if (stopped) return done(Seat{});
    Post([this, version, name, done = std::move(done)] {
        if (!redis.Connected()) return done(Seat{});
        const std::string id = RandomHex(IdDigits / 2);
        const std::string secret = RandomHex(SecretDigits / 2);
        redis.Command(
            {"EVAL", FindScript, "2", RoomKey(version, name), SeatPrefix + id, serverId, ServerPrefix,
             "j " + secret + " " + VersionPart(version) + name,
             std::to_string(settings.reservationExpiry.count())},
            [this, id, secret, name, done](const RedisReply* reply) {
                Seat seat;
                auto read = ReadSeatReply(reply, false);
                if (!read) {
                    if (reply) spdlog::warn("cluster: unexpected answer to a room lookup");
                    return done(seat);
                }
                switch (read->code) {
                    case 1:
                        if (!LooksLikeServiceUrl(read->url)) {
                            spdlog::warn(
                                "cluster: a server advertises an address that is not ws:// or wss://");
                            return done(seat);
                        }
                        seat.outcome = Seat::Outcome::Reserved;
                        seat.url = read->url;
                        seat.name = name;
                        seat.reservation = id + secret;
                        redirects.fetch_add(1, std::memory_order_relaxed);
                        break;
                    case 2:
                        seat.outcome = Seat::Outcome::Full;
                        break;
                    case 3:
                        seat.outcome = Seat::Outcome::Closed;
                        break;
                    default:
                        seat.outcome = Seat::Outcome::NoRoom;
                        break;
                }
                done(seat);
            });
    });
}

void Cluster::FindRandom(const std::string& version, std::function<void(Seat)> done) {
    if (stopped) return done(Seat{});
    Post([this, version, done = std::move(done)] {
        if (!redis.Connected()) return done(Seat{});
        const std::string id = RandomHex(IdDigits / 2);
        const std::string secret = RandomHex(SecretDigits / 2);
        redis.Command({"EVAL", PickScript, "2", OpenKey(version), SeatPrefix + id, serverId, ServerPrefix,
                       RoomKey(version, ""), "r " + secret + " " + VersionPart(version),
                       std::to_string(settings.reservationExpiry.count())},
                      [this, id, secret, done](const RedisReply* reply) {
                          Seat seat;
                          auto read = ReadSeatReply(reply, true);
                          if (!read) {
                              if (reply) spdlog::warn("cluster: unexpected answer to a random pick");
                              return done(seat);
                          }
                          if (read->code != 1) {
                              seat.outcome = Seat::Outcome::NoRoom;
                          } else if (LooksLikeServiceUrl(read->url)) {
                              seat.outcome = Seat::Outcome::Reserved;
                              seat.url = read->url;
                              seat.name = read->name;
                              seat.reservation = id + secret;
                              redirects.fetch_add(1, std::memory_order_relaxed);
                          }
                          done(seat);
                      });
    });
}

void Cluster::ClaimName(const DirectoryRoom& room, std::function<void(Claim)> done) {
    if (stopped) return done(Claim::Unavailable);
    Post([this, room, done = std::move(done)] {
        if (!redis.Connected()) return done(Claim::Unavailable);
        const bool joinable = room.open && room.visible && room.players < room.maxPlayers;
        redis.Command(
            {"EVAL", ClaimScript, "2", RoomKey(room.version, room.name), OpenKey(room.version), serverId,
             EntryOf(room), std::to_string(settings.roomExpiry.count()), joinable ? "1" : "0",
             std::to_string(WallMs()), room.name, std::to_string(settings.roomExpiry.count() * 10)},
            [done](const RedisReply* reply) {
                auto claimed = reply ? reply->Integer() : std::nullopt;
                if (!claimed) return done(Claim::Unavailable);
                done(*claimed == 1 ? Claim::Claimed : Claim::Taken);
            });
    });
}

void Cluster::Redeem(const std::string& reservation, const std::string& version, const std::string& name,
                     std::function<void(Redeemed)> done) {
    if (stopped) return done(Redeemed::Unavailable);
    if (reservation.size() != IdDigits + SecretDigits || !IsHex(reservation)) {
        rejected.fetch_add(1, std::memory_order_relaxed);
        return done(Redeemed::Invalid);
    }
    Post([this, reservation, version, name, done = std::move(done)] {
        if (!redis.Connected()) return done(Redeemed::Unavailable);
        const std::string id = reservation.substr(0, IdDigits);
        // Taken and deleted in one step: a reservation is good for one join, whatever its answer.
        redis.Command(
            {"GETDEL", SeatPrefix + id}, [this, reservation, version, name, done](const RedisReply* reply) {
                if (!reply) return done(Redeemed::Unavailable);
                auto Reject = [&] {
                    rejected.fetch_add(1, std::memory_order_relaxed);
                    done(Redeemed::Invalid);
                };
                auto stored = reply->String();
                if (!stored) return Reject();
                // "SERVER KIND SECRET VERSIONPART+NAME"
                const std::string& value = *stored;
                const size_t first = value.find(' ');
                if (first == std::string::npos || value.size() < first + 3 + SecretDigits + 1)
                    return Reject();
                const std::string owner = value.substr(0, first);
                const char kind = value[first + 1];
                if (value[first + 2] != ' ') return Reject();
                const std::string secret = value.substr(first + 3, SecretDigits);
                if (value.size() < first + 3 + SecretDigits + 1 || value[first + 3 + SecretDigits] != ' ')
                    return Reject();
                const std::string room = value.substr(first + 4 + SecretDigits);
                const bool matches = SameSecret(secret, reservation.substr(IdDigits));
                if (!matches || owner != serverId || room != VersionPart(version) + name ||
                    (kind != 'j' && kind != 'r'))
                    return Reject();
                done(kind == 'r' ? Redeemed::ForJoinRandom : Redeemed::ForJoin);
            });
    });
}

std::string Cluster::Health() const {
    return Active() ? "ok" : "degraded: redis unreachable, serving this server's rooms alone";
}

std::string Cluster::MetricsText() const {
    std::string out;
    auto metric = [&](const char* name, const char* type, const char* help, auto value) {
        out += fmt::format("# HELP {0} {1}\n# TYPE {0} {2}\n{0} {3}\n", name, help, type, value);
    };
    metric("moonfold_cluster_connected", "gauge",
           "1 while the cluster's Redis answers, 0 while serving alone.", Active() ? 1 : 0);
    metric("moonfold_cluster_redis_losses_total", "counter", "Times the connection to Redis was lost.",
           losses.load(std::memory_order_relaxed));
    metric("moonfold_cluster_rooms_listed", "gauge", "Rooms of this server in the cluster's directory.",
           listedCount.load(std::memory_order_relaxed));
    metric("moonfold_cluster_redirects_total", "counter", "Clients sent to a room on another server.",
           redirects.load(std::memory_order_relaxed));
    metric("moonfold_cluster_reservations_rejected_total", "counter",
           "Joins with a seat reservation that was not valid.", rejected.load(std::memory_order_relaxed));
    metric("moonfold_cluster_name_conflicts_total", "counter",
           "Rooms made while Redis was unreachable whose name another server holds.",
           conflicts.load(std::memory_order_relaxed));
    return out;
}

}  // namespace server
