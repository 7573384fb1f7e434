// One client connection: HTTP (/healthz, /metrics) until a WebSocket upgrade, then a session that reads
// requests, hands them to the lobby and writes what the lobby sends back. All of Beast lives here.

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <optional>
#include <thread>
#include <spdlog/spdlog.h>

#include "net/wire/Codes.h"
#include "server/ServerInternals.h"

namespace server::detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace CloseCode = wire::CloseCode;

constexpr const char* ServerName = "moonfold-server";

// Keeps the connection gauge right however the connection ends.
class ConnectionSlot {
public:
    explicit ConnectionSlot(Metrics& serverMetrics) : metrics(serverMetrics) {}
    ~ConnectionSlot() { metrics.connections.fetch_sub(1, std::memory_order_relaxed); }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;

private:
    Metrics& metrics;
};

std::string RemoteOf(const tcp::socket& socket) {
    boost::system::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) return "?";
    return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

// The address that limits spanning connections count against: an IPv4 address, or the /64 network of an
// IPv6 one (one subscriber usually holds a whole /64).
std::string AddressKeyOf(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    if (address.is_v4()) return address.to_string();
    asio::ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return asio::ip::address_v6(bytes).to_string() + "/64";
}

// The client's address: the TCP peer's, or, behind a proxy the operator named with --client-address-header,
// the last address in that header of the upgrade request (the one the proxy itself added).
std::optional<asio::ip::address> ClientAddress(const tcp::socket& socket, const http::request<http::string_body>& request,
                                               const std::string& header) {
    if (!header.empty()) {
        auto field = request.find(header);
        if (field != request.end()) {
            std::string_view value = field->value();
            if (auto comma = value.rfind(','); comma != std::string_view::npos) value = value.substr(comma + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
            boost::system::error_code ec;
            auto address = asio::ip::make_address(std::string(value), ec);
            if (!ec) return address;
        }
    }
    boost::system::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) return std::nullopt;
    return endpoint.address();
}

CloseCause CauseOfError(const boost::system::error_code& ec) {
    if (ec == websocket::error::closed) return CloseCause::Client;
    if (ec == beast::error::timeout) return CloseCause::Idle;
    if (ec == websocket::error::message_too_big) return CloseCause::TooBig;
    if (ec == websocket::error::bad_frame_payload) return CloseCause::Malformed;
    if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
        ec == beast::error::timeout || ec == asio::error::operation_aborted) {
        return CloseCause::Dropped;
    }
    return CloseCause::Error;
}

class WebSocketSession : public Peer, public Closable, public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(std::shared_ptr<Shared> sharedState, beast::tcp_stream stream,
                     std::unique_ptr<ConnectionSlot> connectionSlot, uint64_t connectionId, std::string remoteAddress,
                     std::string clientAddressKey, bool isOverLimit)
        : shared(std::move(sharedState)),
          ws(std::move(stream)),
          slot(std::move(connectionSlot)),
          id(connectionId),
          remote(std::move(remoteAddress)),
          addressKey(std::move(clientAddressKey)),
          overLimit(isOverLimit),
          tokens(this->shared->settings.messageBurst),
          lastRefill(Clock::now()) {}

    ~WebSocketSession() override {
        if (accepted) shared->metrics.sessions.fetch_sub(1, std::memory_order_relaxed);
        shared->Unregister(id);
    }

    void Accept(http::request<http::string_body> request) {
        const ServerSettings& s = shared->settings;
        beast::get_lowest_layer(ws).expires_never();  // the WebSocket timeouts take over
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = s.handshakeTimeout;
        timeouts.idle_timeout = s.idleTimeout;
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, ServerName); }));
        ws.read_message_max(s.maxFrameBytes);
        ws.auto_fragment(false);
        shared->Register(id, weak_from_this());
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
    }

    void Deliver(const SharedText& text) override {
        if (std::this_thread::get_id() == ownThread) {
            Enqueue(text);
        } else {
            asio::post(ws.get_executor(), [self = shared_from_this(), text] { self->Enqueue(text); });
        }
    }

    void Shutdown() override {
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            self->Close(CloseCode::GoingAway, "server shutting down", CloseCause::Shutdown);
        });
    }

    std::string AddressKey() const override { return addressKey; }

private:
    void OnAccept(beast::error_code ec) {
        if (ec) return End(ec, "handshake");
        accepted = true;
        ownThread = std::this_thread::get_id();
        shared->metrics.sessions.fetch_add(1, std::memory_order_relaxed);
        ws.text(true);
        if (overLimit) {
            return Close(CloseCode::TryAgainLater, "the server is full, try again later", CloseCause::Full);
        }
        if (shared->stopping.load()) {
            return Close(CloseCode::GoingAway, "server shutting down", CloseCause::Shutdown);
        }
        spdlog::debug("connection {} ({}) opened a session", id, remote);
        Read();
    }

    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
            self->OnRead(ec, bytes);
        });
    }

    void OnRead(beast::error_code ec, std::size_t bytes) {
        if (ec) return End(ec, "read");
        if (closing) return;  // the closing handshake reads on by itself
        try {
            HandleMessage(bytes);
        } catch (const std::exception& e) {
            // A fault of ours ends this connection, not the thread that serves the others.
            spdlog::error("connection {} ({}): {}", id, remote, e.what());
            buffer.consume(buffer.size());
            Close(CloseCode::InternalError, "internal error", CloseCause::Error);
        }
    }

    void HandleMessage(std::size_t bytes) {
        Metrics& m = shared->metrics;
        m.messagesReceived.fetch_add(1, std::memory_order_relaxed);
        m.bytesReceived.fetch_add(bytes, std::memory_order_relaxed);

        if (!ws.got_text()) return Close(CloseCode::UnsupportedData, "text frames only", CloseCause::Binary);
        if (!TakeToken()) {
            return Close(CloseCode::PolicyViolation,
                         fmt::format("more than {} messages a second", shared->settings.maxMessagesPerSecond),
                         CloseCause::Rate);
        }
        std::string_view text(static_cast<const char*>(buffer.data().data()), buffer.size());
        wire::Parsed<wire::Request> parsed = wire::ParseRequest(text);
        buffer.consume(buffer.size());
        if (buffer.capacity() > 16 * 1024) buffer.shrink_to_fit();  // one large frame must not pin memory
        if (!parsed) {
            if (parsed.error.kind == wire::ParseError::Kind::Malformed) {
                return Close(CloseCode::InvalidPayload, parsed.error.message, CloseCause::Malformed);
            }
            return Close(CloseCode::ProtocolError, parsed.error.message, CloseCause::Invalid);
        }
        if (const auto* ping = std::get_if<wire::Ping>(&*parsed.value)) {
            Enqueue(std::make_shared<const std::string>(wire::Encode(wire::Pong{ping->t, shared->ServerTime()})));
            return Read();
        }
        const bool hello = std::holds_alternative<wire::Hello>(*parsed.value);
        Verdict verdict;
        {
            std::lock_guard lock(shared->lobbyMutex);
            verdict = shared->lobby.Handle(shared_from_this(), *parsed.value, Clock::now(), outbox);
        }
        if (hello && verdict.Ok()) {
            const auto& h = std::get<wire::Hello>(*parsed.value);
            spdlog::debug("connection {} ({}) said hello with version \"{}\"", id, remote, h.version);
            Enqueue(std::make_shared<const std::string>(wire::Encode(wire::Welcome{h.t, shared->ServerTime()})));
        }
        SendOutbox();
        if (!verdict.Ok()) return Close(verdict.closeCode, verdict.reason, CauseOfVerdict(verdict.cause));
        Read();
    }

    static CloseCause CauseOfVerdict(Verdict::Cause cause) {
        switch (cause) {
            case Verdict::Cause::Protocol: return CloseCause::Invalid;
            case Verdict::Cause::NotInRoom: return CloseCause::NotInRoom;
            case Verdict::Cause::Limit: return CloseCause::Limit;
            case Verdict::Cause::JoinFailures: return CloseCause::JoinFailures;
            case Verdict::Cause::None: break;
        }
        return CloseCause::Error;
    }

    // A token bucket: messageBurst at once, maxMessagesPerSecond on average.
    bool TakeToken() {
        const ServerSettings& s = shared->settings;
        Clock::time_point now = Clock::now();
        tokens = std::min(s.messageBurst,
                          tokens + std::chrono::duration<double>(now - lastRefill).count() * s.maxMessagesPerSecond);
        lastRefill = now;
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }

    void SendOutbox() {
        Metrics& m = shared->metrics;
        for (Delivery& d : outbox) {
            if (d.peer.get() != this) {
                m.messagesRelayed.fetch_add(1, std::memory_order_relaxed);
                m.bytesRelayed.fetch_add(d.text->size(), std::memory_order_relaxed);
            }
            d.peer->Deliver(d.text);
        }
        outbox.clear();
    }

    void Enqueue(const SharedText& text) {
        if (closing) return;
        if (queuedBytes + text->size() > shared->settings.maxSendQueueBytes) {
            return Close(CloseCode::PolicyViolation, "client too slow: send queue full", CloseCause::SlowReader);
        }
        queue.push_back(text);
        queuedBytes += text->size();
        if (!writing) WriteNext();
    }

    void WriteNext() {
        writing = true;
        ws.async_write(asio::buffer(*queue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnWrite(ec);
        });
    }

    void OnWrite(beast::error_code ec) {
        writing = false;
        queuedBytes -= queue.front()->size();
        queue.pop_front();  // the one just written: DropQueued always keeps it
        shared->metrics.messagesSent.fetch_add(1, std::memory_order_relaxed);
        if (ec) return End(ec, "write");
        if (closing) return StartClose();
        if (!queue.empty()) WriteNext();
    }

    // Closes with a code the client can read; the seat is given up at once.
    void Close(uint16_t code, const std::string& reason, CloseCause cause) {
        if (closing || ended) return;
        closing = true;
        shared->metrics.CountClose(cause);
        if (cause == CloseCause::Shutdown || code == CloseCode::Normal) {
            spdlog::debug("closing connection {} ({}): {} {}", id, remote, code, reason);
        } else {
            spdlog::info("closing connection {} ({}): {} {}", id, remote, code, reason);
        }
        closeReason = websocket::close_reason(static_cast<websocket::close_code>(code), reason.substr(0, 120));
        // At shutdown everyone is closed: telling a player that the other left would hand it a win.
        LeaveLobby(/*tellOthers=*/cause != CloseCause::Shutdown);
        DropQueued();  // a write in flight must finish before the close frame can go
        if (!writing) return StartClose();
        // A client that reads nothing never lets that write finish: give it the handshake time, then cut.
        forceTimer.emplace(ws.get_executor());
        forceTimer->expires_after(shared->settings.handshakeTimeout);
        forceTimer->async_wait([self = shared_from_this()](beast::error_code timerEc) {
            if (!timerEc && !self->ended) beast::get_lowest_layer(self->ws).close();
        });
    }

    void StartClose() {
        if (closeStarted) return;
        closeStarted = true;
        ws.async_close(closeReason, [self = shared_from_this()](beast::error_code ec) { self->End(ec, "close"); });
    }

    // The connection is over: free the seat and count how it ended, once.
    void End(beast::error_code ec, const char* during) {
        if (ended) return;
        ended = true;
        if (forceTimer) forceTimer->cancel();
        if (!closing) {
            CloseCause cause = CauseOfError(ec);
            shared->metrics.CountClose(cause);
            if (cause == CloseCause::TooBig) {
                spdlog::info("closed connection {} ({}): 1009 frame over {} bytes", id, remote,
                             shared->settings.maxFrameBytes);
            } else if (cause == CloseCause::Malformed) {
                spdlog::info("closed connection {} ({}): 1007 text that is not UTF-8", id, remote);
            } else if (cause == CloseCause::Idle) {
                spdlog::info("closed connection {} ({}): no data within the timeout", id, remote);
            } else if (cause == CloseCause::Error) {
                spdlog::warn("connection {} ({}) failed during {}: {}", id, remote, during, ec.message());
            } else {
                spdlog::debug("connection {} ({}) ended during {}: {}", id, remote, during, ec.message());
            }
        }
        LeaveLobby();
        DropQueued();
    }

    // Frees what waits to be written, but not the message a write in flight still reads from.
    void DropQueued() {
        while (queue.size() > (writing ? 1u : 0u)) {
            queuedBytes -= queue.back()->size();
            queue.pop_back();
        }
    }

    void LeaveLobby(bool tellOthers = true) {
        if (leftLobby) return;
        leftLobby = true;
        {
            std::lock_guard lock(shared->lobbyMutex);
            shared->lobby.Remove(*this, outbox);
        }
        if (!tellOthers) outbox.clear();
        SendOutbox();
    }

    std::shared_ptr<Shared> shared;
    websocket::stream<beast::tcp_stream> ws;
    std::unique_ptr<ConnectionSlot> slot;
    const uint64_t id;
    const std::string remote;
    const std::string addressKey;
    const bool overLimit;
    beast::flat_buffer buffer;
    Outbox outbox;
    std::deque<SharedText> queue;
    size_t queuedBytes = 0;
    double tokens;
    Clock::time_point lastRefill;
    websocket::close_reason closeReason;
    std::optional<asio::steady_timer> forceTimer;
    std::thread::id ownThread;  // the thread of this connection's io_context
    bool accepted = false;
    bool writing = false;
    bool closing = false;
    bool closeStarted = false;
    bool ended = false;
    bool leftLobby = false;
};

// Plain HTTP until a request asks for a WebSocket.
class HttpConnection : public Closable, public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(std::shared_ptr<Shared> sharedState, tcp::socket socket, uint64_t connectionId, bool isOverLimit)
        : shared(std::move(sharedState)),
          remote(RemoteOf(socket)),
          stream(std::move(socket)),
          slot(std::make_unique<ConnectionSlot>(this->shared->metrics)),
          id(connectionId),
          overLimit(isOverLimit) {}

    ~HttpConnection() override {
        if (!upgraded) shared->Unregister(id);
    }

    void Run() {
        shared->Register(id, weak_from_this());
        ReadRequest();
    }

    void Shutdown() override {
        asio::post(stream.get_executor(), [self = shared_from_this()] {
            if (!self->upgraded) self->stream.close();
        });
    }

private:
    void ReadRequest() {
        parser.emplace();
        parser->header_limit(8 * 1024);
        parser->body_limit(4 * 1024);
        stream.expires_after(shared->settings.handshakeTimeout);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
    }

    void OnRequest(beast::error_code ec) {
        if (ec) {
            if (ec == beast::error::timeout) {
                shared->metrics.CountClose(CloseCause::Idle);
                spdlog::info("closed connection {} ({}): no complete request within the handshake timeout", id,
                             remote);
                return;
            }
            if (ec == http::error::header_limit || ec == http::error::body_limit) {
                spdlog::info("closed connection {} ({}): HTTP request over the size limit", id, remote);
                return;
            }
            if (ec != http::error::end_of_stream && ec != asio::error::operation_aborted) {
                spdlog::debug("connection {} ({}) HTTP read ended: {}", id, remote, ec.message());
            }
            return;
        }
        if (websocket::is_upgrade(parser->get())) {
            if (shared->stopping.load()) return;
            upgraded = true;
            shared->Unregister(id);
            std::string key;
            std::string label = remote;
            if (auto client = ClientAddress(stream.socket(), parser->get(), shared->settings.clientAddressHeader)) {
                key = AddressKeyOf(*client);
                if (!shared->settings.clientAddressHeader.empty()) label = client->to_string() + " via " + remote;
            }
            auto session = std::make_shared<WebSocketSession>(shared, std::move(stream), std::move(slot), id,
                                                              std::move(label), std::move(key), overLimit);
            session->Accept(parser->release());
            return;
        }
        shared->metrics.httpRequests.fetch_add(1, std::memory_order_relaxed);
        Respond(parser->get());
    }

    void Respond(const http::request<http::string_body>& request) {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(request.version());
        response->set(http::field::server, ServerName);
        response->keep_alive(request.keep_alive());
        const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
        std::string_view target = request.target();
        if (auto query = target.find('?'); query != std::string_view::npos) target = target.substr(0, query);
        if (!get) {
            response->result(http::status::method_not_allowed);
            response->set(http::field::allow, "GET, HEAD");
            response->body() = "method not allowed\n";
        } else if (target == "/healthz") {
            response->result(http::status::ok);
            response->body() = "ok";
        } else if (target == "/metrics") {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            response->body() = shared->MetricsText();
        } else {
            response->result(http::status::not_found);
            response->body() = "not found\n";
        }
        if (!response->has_content_length() && response->find(http::field::content_type) == response->end()) {
            response->set(http::field::content_type, "text/plain; charset=utf-8");
        }
        response->prepare_payload();
        if (request.method() == http::verb::head) response->body().clear();
        http::async_write(stream, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (response->keep_alive()) return self->ReadRequest();
                              beast::error_code ignored;
                              self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          });
    }

    std::shared_ptr<Shared> shared;
    std::string remote;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::unique_ptr<ConnectionSlot> slot;
    const uint64_t id;
    const bool overLimit;
    bool upgraded = false;
};

}  // namespace

void StartConnection(const std::shared_ptr<Shared>& shared, tcp::socket socket, uint64_t id) {
    Metrics& m = shared->metrics;
    m.accepted.fetch_add(1, std::memory_order_relaxed);
    const int64_t open = m.connections.fetch_add(1, std::memory_order_relaxed) + 1;
    const auto limit = static_cast<int64_t>(shared->settings.maxConnections);
    // Over the limit a WebSocket still learns why (1013); far over it the socket is just closed.
    if (open > limit + 64) {
        m.connections.fetch_sub(1, std::memory_order_relaxed);
        m.CountClose(CloseCause::Full);
        // One line a second at most: a flood of connections must not flood the log as well.
        static std::atomic<int64_t> lastLogSecond{0};
        const int64_t second = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
        if (lastLogSecond.exchange(second) != second) {
            spdlog::warn("connection limit {} reached: closing new connections without an answer", limit);
        }
        return;
    }
    boost::system::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<HttpConnection>(shared, std::move(socket), id, open > limit)->Run();
}

}  // namespace server::detail
