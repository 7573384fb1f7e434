#pragma once

// A Redis connection on an Asio io_context: hiredis's asynchronous client, its socket watched by the
// context (no thread of its own, nothing that blocks), reconnecting with a growing pause after every loss.
// Every member function, and every callback, runs on the context's thread.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisAsyncContext;

namespace server {

// A reply, copied out of hiredis. Callers read it through the accessors, which check its type: a reply
// of another type than expected reads as nothing.
struct RedisReply {
    enum class Type { String, Array, Integer, Nil, Status, Error };
    Type type = Type::Nil;
    std::string text;  // String, Status, Error
    int64_t integer = 0;
    std::vector<RedisReply> elements;  // Array

    std::optional<std::string> String() const {
        return type == Type::String ? std::optional<std::string>(text) : std::nullopt;
    }
    std::optional<int64_t> Integer() const {
        return type == Type::Integer ? std::optional<int64_t>(integer) : std::nullopt;
    }
    bool IsNil() const { return type == Type::Nil; }
    bool IsOk() const { return type == Type::Status && text == "OK"; }
    bool IsError() const { return type == Type::Error; }
};

// Where the server is: redis://HOST:PORT[/DB] (port 6379 and database 0 by default).
struct RedisAddress {
    std::string host;
    uint16_t port = 6379;
    int database = 0;
};
std::optional<RedisAddress> ParseRedisUrl(const std::string& url);

class RedisClient {
  public:
    struct Options {
        RedisAddress address;
        std::chrono::milliseconds connectTimeout{2000};
        std::chrono::milliseconds firstRetry{100};  // the pause after the first loss, doubled up to maxRetry
        std::chrono::milliseconds maxRetry{2000};
    };
    // The answer to one command: the reply, or nothing when the connection failed before it came.
    using Callback = std::function<void(const RedisReply*)>;

    RedisClient(boost::asio::io_context& io, Options options);
    ~RedisClient();  // as Stop
    RedisClient(const RedisClient&) = delete;
    RedisClient& operator=(const RedisClient&) = delete;

    // Connects, and reconnects after every loss until Stop.
    void Start();
    // Drops the connection; the callbacks of commands still waiting get nothing.
    void Stop();
    // Drops the connection now and reconnects after the usual pause: for a server that stopped answering.
    void Reset();

    bool Connected() const { return connected; }
    // Called on every change between connected and not.
    void OnConnectionChange(std::function<void(bool connected)> handler) { onChange = std::move(handler); }

    // Sends one command (its words are passed as they are, binary-safe). Not connected: `done` gets
    // nothing, at once.
    void Command(const std::vector<std::string>& words, Callback done);

    class Watch;  // the socket of one connection, as the context sees it

  private:
    void Connect();
    void Resolved(const boost::asio::ip::tcp::endpoint& endpoint);
    void ScheduleReconnect();
    void Lost();
    void Free();
    static void OnConnect(const redisAsyncContext* context, int status);
    static void OnDisconnect(const redisAsyncContext* context, int status);

    boost::asio::io_context& io;
    Options options;
    boost::asio::ip::tcp::resolver resolver;
    boost::asio::steady_timer retryTimer;
    boost::asio::steady_timer connectTimer;
    std::chrono::milliseconds nextRetry;
    redisAsyncContext* context = nullptr;
    std::shared_ptr<Watch> watch;
    std::function<void(bool)> onChange;
    bool running = false;
    bool connected = false;
};

}  // namespace server
