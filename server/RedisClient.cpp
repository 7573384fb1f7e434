/*
 * Keeps one asynchronous hiredis connection alive on an asio context and sends commands over it.
 * An attempt goes from name lookup to connecting under a single deadline; while the client runs, a
 * failure or a later loss ends in ScheduleReconnect. Watch turns what hiredis wants to wait for
 * into asio waits, and replies are copied and posted so that callbacks run outside hiredis.
 * Nothing here is locked, so calls and handlers must not run concurrently.
 */
#include "server/RedisClient.h"

#include <hiredis/async.h>
#include <hiredis/hiredis.h>
#include <spdlog/spdlog.h>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <charconv>

namespace server {

namespace asio = boost::asio;

std::optional<RedisAddress> ParseRedisUrl(const std::string& url) {
    constexpr std::string_view scheme = "redis://";
    if (url.rfind(scheme, 0) != 0) return std::nullopt;
    std::string_view rest = std::string_view(url).substr(scheme.size());
    RedisAddress address;
    std::string_view hostPort = rest;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        hostPort = rest.substr(0, slash);
        std::string_view db = rest.substr(slash + 1);
        if (db.empty() || db.size() > 6) return std::nullopt;
        auto [end, ec] = std::from_chars(db.data(), db.data() + db.size(), address.database);
        if (ec != std::errc() || end != db.data() + db.size() || address.database < 0) return std::nullopt;
    }
    std::string_view portText;
    bool hasPort = false;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:6380"
    // gives host ::1 and port text 6380.
    if (!hostPort.empty() && hostPort.front() == '[') {
        auto close = hostPort.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        address.host = std::string(hostPort.substr(1, close - 1));
        std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            portText = after.substr(1);
            hasPort = true;
        }
    } else {
        // The first colon ends the host, so an unbracketed ::1 leaves the host empty and is
        // refused below.
        auto colon = hostPort.find(':');
        address.host = std::string(hostPort.substr(0, colon));
        if (colon != std::string_view::npos) {
            portText = hostPort.substr(colon + 1);
            hasPort = true;
        }
    }
    // A user or password in the address is not supported: the service reaches Redis on a private network.
    if (address.host.empty() || address.host.find('@') != std::string::npos) return std::nullopt;
    // The flag separates "cache", which keeps the default port, from "cache:", whose empty port
    // text is refused.
    if (hasPort) {
        int port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || port < 1 ||
            port > 65535)
            return std::nullopt;
        address.port = static_cast<uint16_t>(port);
    }
    return address;
}

namespace {

// A deep copy, nested arrays included, since hiredis frees its reply once the callback returns.
// Text is taken by length, so zero bytes in a value survive.
RedisReply Copy(const redisReply& reply) {
    RedisReply out;
    switch (reply.type) {
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::String;
            out.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Status;
            out.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.text.assign(reply.str, reply.len);
            break;
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = reply.integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            out.elements.reserve(reply.elements);
            for (size_t i = 0; i < reply.elements; ++i) out.elements.push_back(Copy(*reply.element[i]));
            break;
        default:  // REDIS_REPLY_NIL, and anything this client does not know
            out.type = RedisReply::Type::Nil;
            break;
    }
    return out;
}

// Travels through hiredis as a raw pointer: Command allocates it and OnReply takes ownership back.
struct Pending {
    asio::io_context* io;
    RedisClient::Callback done;
};

// hiredis calls this with the reply, or with none when the connection ends first. The caller's callback
// runs later on the context, outside hiredis: it may send, reset or stop as it likes.
void OnReply(redisAsyncContext*, void* reply, void* data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    std::optional<RedisReply> copy;
    if (reply) copy = Copy(*static_cast<redisReply*>(reply));
    // The callback gets a pointer into this handler's own copy, valid only during the call;
    // whoever needs the reply later must copy it.
    asio::post(*pending->io,
               [done = std::move(pending->done), copy = std::move(copy)] { done(copy ? &*copy : nullptr); });
}

}  // namespace

// The hooks hiredis calls to start and stop waiting for the socket, kept as waits on the context.
class RedisClient::Watch : public std::enable_shared_from_this<Watch> {
  public:
    Watch(asio::io_context& io, redisAsyncContext* ac) : descriptor(io, ac->c.fd), context(ac) {}

    // Kept out of the constructor because Want arms a wait, and shared_from_this needs a
    // shared_ptr that already owns the object.
    static void Attach(const std::shared_ptr<Watch>& watch) {
        redisAsyncContext* ac = watch->context;
        ac->ev.data = watch.get();
        ac->ev.addRead = [](void* w) { static_cast<Watch*>(w)->Want(true, true); };
        ac->ev.delRead = [](void* w) { static_cast<Watch*>(w)->Want(true, false); };
        ac->ev.addWrite = [](void* w) { static_cast<Watch*>(w)->Want(false, true); };
        ac->ev.delWrite = [](void* w) { static_cast<Watch*>(w)->Want(false, false); };
        ac->ev.cleanup = [](void* w) { static_cast<Watch*>(w)->Cleanup(); };
        // A connection in progress is done when the socket turns writable.
        watch->Want(false, true);
    }

  private:
    // Turning a wish off only clears its flag. A wait already armed stays and finds the flag down
    // when it fires; cancelling the descriptor would end the wait in the other direction too.
    void Want(bool read, bool on) {
        (read ? wantRead : wantWrite) = on;
        if (on) Arm(read);
    }

    // Keeps at most one wait per direction. The handler shares ownership of the watch, so it can
    // still fire after the client has dropped it.
    void Arm(bool read) {
        bool& armed = read ? readArmed : writeArmed;
        if (armed || !context) return;
        armed = true;
        descriptor.async_wait(
            read ? asio::posix::stream_descriptor::wait_read : asio::posix::stream_descriptor::wait_write,
            [self = shared_from_this(), read](boost::system::error_code ec) {
                (read ? self->readArmed : self->writeArmed) = false;
                if (!self->context || ec == asio::error::operation_aborted) return;
                if (!(read ? self->wantRead : self->wantWrite)) return;
                // hiredis may free the context in here: Cleanup then clears it.
                if (read) {
                    redisAsyncHandleRead(self->context);
                } else {
                    redisAsyncHandleWrite(self->context);
                }
                // An asio wait fires once, whereas hiredis expects its wish to hold until
                // withdrawn. If hiredis asked again during the call above, the wait is already
                // armed and Arm does nothing.
                if (self->context && (read ? self->wantRead : self->wantWrite)) self->Arm(read);
            });
    }

    // The context is being freed; hiredis closes the socket itself.
    void Cleanup() {
        context = nullptr;
        boost::system::error_code ignored;
        descriptor.cancel(ignored);
        // Without this the descriptor's destructor would close the socket as well, and its number
        // may by then belong to another connection.
        descriptor.release();
    }

    asio::posix::stream_descriptor descriptor;
    redisAsyncContext* context;
    bool wantRead = false;
    bool wantWrite = false;
    bool readArmed = false;
    bool writeArmed = false;
};

RedisClient::RedisClient(asio::io_context& ioContext, Options clientOptions)
    : io(ioContext),
      options(std::move(clientOptions)),
      resolver(ioContext),
      retryTimer(ioContext),
      connectTimer(ioContext),
      nextRetry(options.firstRetry) {}

RedisClient::~RedisClient() {
    Stop();
}

void RedisClient::Start() {
    if (running) return;
    running = true;
    Connect();
}

// The flag goes down first so that nothing set off by the cancellations can schedule another
// attempt.
void RedisClient::Stop() {
    running = false;
    resolver.cancel();
    retryTimer.cancel();
    connectTimer.cancel();
    Free();
}

void RedisClient::Reset() {
    if (!context) return;
    Free();
    ScheduleReconnect();
}

void RedisClient::Connect() {
    if (!running || context) return;
    connectTimer.expires_after(options.connectTimeout);
    connectTimer.async_wait([this](boost::system::error_code ec) {
        if (ec || connected) return;
        spdlog::debug("redis {}:{}: no connection within {} ms", options.address.host, options.address.port,
                      options.connectTimeout.count());
        resolver.cancel();
        Free();
        ScheduleReconnect();
    });
    // The name is resolved here, on the context: hiredis would resolve it with a blocking call.
    resolver.async_resolve(
        options.address.host, std::to_string(options.address.port),
        [this](boost::system::error_code ec, asio::ip::tcp::resolver::results_type results) {
            // An aborted lookup was ended by Stop or by the deadline, and the deadline schedules
            // the retry itself.
            if (ec == asio::error::operation_aborted || !running) return;
            if (ec || results.empty()) {
                spdlog::debug("redis {}: cannot resolve: {}", options.address.host, ec.message());
                // Otherwise the deadline would still fire and schedule again on top of this retry.
                connectTimer.cancel();
                return ScheduleReconnect();
            }
            Resolved(results.begin()->endpoint());
        });
}

void RedisClient::Resolved(const asio::ip::tcp::endpoint& endpoint) {
    const std::string ip = endpoint.address().to_string();
    redisAsyncContext* ac = redisAsyncConnect(ip.c_str(), endpoint.port());
    // hiredis reports a failed start through a context with err set, which still has to be freed
    // here.
    if (!ac || ac->err) {
        spdlog::debug("redis {}:{}: {}", ip, endpoint.port(), ac ? ac->errstr : "out of memory");
        if (ac) redisAsyncFree(ac);
        connectTimer.cancel();
        return ScheduleReconnect();
    }
    ac->data = this;
    context = ac;
    watch = std::make_shared<Watch>(io, ac);
    Watch::Attach(watch);
    redisAsyncSetConnectCallback(ac, &RedisClient::OnConnect);
    redisAsyncSetDisconnectCallback(ac, &RedisClient::OnDisconnect);
}

void RedisClient::OnConnect(const redisAsyncContext* ac, int status) {
    auto* self = static_cast<RedisClient*>(ac->data);
    if (self->context != ac) return;
    if (status != REDIS_OK) {
        // hiredis frees the context after this call.
        spdlog::debug("redis {}:{}: {}", self->options.address.host, self->options.address.port, ac->errstr);
        // Must be cleared first, as ScheduleReconnect does nothing while a context is set.
        self->context = nullptr;
        self->connectTimer.cancel();
        return self->ScheduleReconnect();
    }
    self->connectTimer.cancel();
    // Has to precede the SELECT, because Command turns away whatever is sent while not connected.
    self->connected = true;
    self->nextRetry = self->options.firstRetry;
    if (self->options.address.database != 0) {
        // Pipelined ahead of every command sent after it.
        self->Command({"SELECT", std::to_string(self->options.address.database)},
                      [](const RedisReply* reply) {
                          if (!reply || !reply->IsOk()) spdlog::warn("redis: SELECT failed");
                      });
    }
    // If the connection has gone again by the time this runs, the outdated news is dropped.
    asio::post(self->io, [self] {
        if (self->onChange && self->connected) self->onChange(true);
    });
}

void RedisClient::OnDisconnect(const redisAsyncContext* ac, int) {
    auto* self = static_cast<RedisClient*>(ac->data);
    if (self->context != ac) return;  // freed by Free, which tells the change itself
    self->context = nullptr;
    self->Lost();
}

// Ends a connection that hiredis itself closed; Free is for one the client gives up.
void RedisClient::Lost() {
    watch.reset();
    const bool was = connected;
    connected = false;
    if (was && onChange) {
        asio::post(io, [this] {
            if (onChange && !connected) onChange(false);
        });
    }
    ScheduleReconnect();
}

void RedisClient::Free() {
    redisAsyncContext* ac = context;
    if (!ac) return;
    // Cleared before redisAsyncFree, which calls OnDisconnect for an established connection: were
    // it still set, that would run Lost and schedule a retry from inside Free.
    context = nullptr;
    const bool was = connected;
    connected = false;
    // The watch must outlive this call, since hiredis calls its Cleanup from here.
    redisAsyncFree(ac);  // the waiting callbacks get nothing
    watch.reset();
    if (was && onChange) {
        asio::post(io, [this] {
            if (onChange && !connected) onChange(false);
        });
    }
}

// Waits the current delay, then doubles it up to maxRetry: starting at 100 ms with a cap of 500,
// the waits are 100, 200, 400, 500 and 500. A successful connection puts the delay back to
// firstRetry.
void RedisClient::ScheduleReconnect() {
    if (!running || context) return;
    retryTimer.expires_after(nextRetry);
    nextRetry = std::min(nextRetry * 2, options.maxRetry);
    retryTimer.async_wait([this](boost::system::error_code ec) {
        if (!ec) Connect();
    });
}

// The callback runs later on the context, not inside this call, even on immediate failure.
// Commands are not queued while disconnected: they fail with a null reply.
void RedisClient::Command(const std::vector<std::string>& words, Callback done) {
    if (!connected || !context) {
        asio::post(io, [done = std::move(done)] { done(nullptr); });
        return;
    }
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    argv.reserve(words.size());
    lengths.reserve(words.size());
    for (const std::string& word : words) {
        // These pointers into words need to last only for the call below, as hiredis formats the
        // command into its own buffer.
        argv.push_back(word.data());
        lengths.push_back(word.size());
    }
    auto* pending = new Pending{&io, std::move(done)};
    if (redisAsyncCommandArgv(context, &OnReply, pending, static_cast<int>(argv.size()), argv.data(),
                              lengths.data()) != REDIS_OK) {
        // hiredis did not take the command and will not call OnReply, so ownership is reclaimed
        // here.
        std::unique_ptr<Pending> failed(pending);
        asio::post(io, [done = std::move(failed->done)] { done(nullptr); });
    }
}

}  // namespace server
