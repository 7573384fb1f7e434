#pragma once

// The WebSocket of RoomClient over one kind of layer: a template that PlainConnection.cpp and
// TlsConnection.cpp instantiate, one each, so that no unit compiles both. Every message from the service is
// parsed here and queued for the frame thread; pings for the clock estimate and keep-alive are sent from
// here, so the connection lives on while the frame thread is busy or the app is paused.
//
// A Layer is what lies under the WebSocket:
//   using Stream = ...;                      the WebSocket's next layer
//   std::string SetUpError() const;          why the layer cannot be used, or nothing
//   void Emplace(std::optional<websocket::stream<Stream>>& ws, asio::io_context& context);
//   void Handshake(websocket::stream<Stream>& ws, const ServiceUrl& url, Done done);
//                                            after the TCP connect: done(error), error empty when it worked

#include <spdlog/spdlog.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "net/TransportImpl.h"

namespace net::detail {

namespace connection {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto ConnectTimeout = 10s;
// Longer than the 30 s a paused app keeps its connection: a phone back from the background must not be
// dropped by its own client before the server's answer to the first ping arrives.
constexpr auto IdleTimeout = 45s;
constexpr auto QuickPingInterval = 100ms;  // the first few pings, for a good clock estimate early
constexpr int QuickPings = 4;
constexpr auto PingInterval = 2s;

}  // namespace connection

template <class Layer>
class StreamConnection : public Transport::Impl::Connection,
                         public std::enable_shared_from_this<StreamConnection<Layer>> {
  public:
    template <class... LayerArgs>
    StreamConnection(Transport::Impl& ownerRef, uint64_t generationValue, ServiceUrl serviceUrl,
                     LayerArgs&&... layerArgs)
        : Connection(generationValue),
          owner(ownerRef),
          url(std::move(serviceUrl)),
          resolver(owner.context),
          layer(std::forward<LayerArgs>(layerArgs)...),
          pingTimer(owner.context) {
        layer.Emplace(ws, owner.context);
    }

    void Start() override;
    void Send(std::string text) override;
    void EndForBackground() override;
    void Close() override;

  private:
    using tcp = connection::tcp;
    using error_code = boost::beast::error_code;

    void OnResolve(error_code ec, const tcp::resolver::results_type& results);
    void OnConnect(error_code ec);
    void StartWebSocketHandshake();
    void OnHandshake(error_code ec);
    void Read();
    void OnRead(error_code ec);
    void AddClockSample(uint32_t sentT, int32_t serverTime);
    void SchedulePing(std::chrono::milliseconds delay);
    void WriteNext();
    void StartClose();
    // Reports the end of the connection once, to the transport, which resumes the session or ends it.
    void End(DisconnectCause cause);

    Transport::Impl& owner;
    const ServiceUrl url;
    tcp::resolver resolver;
    Layer layer;  // before the stream, which may use it
    std::optional<connection::websocket::stream<typename Layer::Stream>> ws;
    boost::asio::steady_timer pingTimer;
    boost::beast::flat_buffer buffer;
    std::deque<std::string> queue;
    int pingsSent = 0;
    bool open = false;
    bool writing = false;
    bool closing = false;
    bool closeStarted = false;
    bool ended = false;
};

template <class Layer>
void StreamConnection<Layer>::Start() {
    if (std::string error = layer.SetUpError(); !error.empty()) {
        return End({DisconnectCause::Kind::ConnectFailed, 0, std::move(error)});
    }
    resolver.async_resolve(
        url.host, std::to_string(url.port),
        [self = this->shared_from_this()](error_code ec, tcp::resolver::results_type results) {
            self->OnResolve(ec, results);
        });
}

template <class Layer>
void StreamConnection<Layer>::Send(std::string text) {
    if (closing || ended) return;
    queue.push_back(std::move(text));
    if (open && !writing) WriteNext();
}

template <class Layer>
void StreamConnection<Layer>::EndForBackground() {
    if (closing || ended) return;
    Close();
    End({DisconnectCause::Kind::BackgroundTimeout, 0, "paused longer than the keep-alive time"});
}

template <class Layer>
void StreamConnection<Layer>::Close() {
    if (closing || ended) return;
    closing = true;
    pingTimer.cancel();
    if (!open) {
        resolver.cancel();
        boost::beast::get_lowest_layer(*ws).close();
        return;
    }
    if (!writing) StartClose();
}

template <class Layer>
void StreamConnection<Layer>::OnResolve(error_code ec, const tcp::resolver::results_type& results) {
    if (ec)
        return End(
            {DisconnectCause::Kind::ConnectFailed, 0, "cannot resolve " + url.host + ": " + ec.message()});
    boost::beast::get_lowest_layer(*ws).expires_after(connection::ConnectTimeout);
    boost::beast::get_lowest_layer(*ws).async_connect(
        results, [self = this->shared_from_this()](error_code connectEc, const tcp::endpoint&) {
            self->OnConnect(connectEc);
        });
}

template <class Layer>
void StreamConnection<Layer>::OnConnect(error_code ec) {
    if (ec) {
        return End({DisconnectCause::Kind::ConnectFailed, 0,
                    "cannot connect to " + url.host + ":" + std::to_string(url.port) + ": " + ec.message()});
    }
    error_code ignored;
    boost::beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ignored);
    layer.Handshake(*ws, url, [self = this->shared_from_this()](std::string error) {
        if (!error.empty()) return self->End({DisconnectCause::Kind::ConnectFailed, 0, std::move(error)});
        self->StartWebSocketHandshake();
    });
}

template <class Layer>
void StreamConnection<Layer>::StartWebSocketHandshake() {
    namespace websocket = connection::websocket;
    boost::beast::get_lowest_layer(*ws).expires_never();  // the WebSocket's own timeouts take over
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = connection::ConnectTimeout;
    timeouts.idle_timeout = connection::IdleTimeout;
    timeouts.keep_alive_pings = true;
    ws->set_option(timeouts);
    ws->set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
        request.set(boost::beast::http::field::user_agent, "moonfold");
    }));
    ws->read_message_max(1 << 20);
    const bool defaultPort = url.port == (url.secure ? 443 : 80);
    const std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    ws->async_handshake(
        defaultPort ? host : host + ":" + std::to_string(url.port), url.path,
        [self = this->shared_from_this()](error_code handshakeEc) { self->OnHandshake(handshakeEc); });
}

template <class Layer>
void StreamConnection<Layer>::OnHandshake(error_code ec) {
    if (ec)
        return End({DisconnectCause::Kind::ConnectFailed, 0, "WebSocket handshake failed: " + ec.message()});
    if (closing) return StartClose();
    open = true;
    ws->text(true);
    Incoming opened;
    opened.kind = Incoming::Kind::Opened;
    opened.generation = generation;
    owner.inbox.Push(std::move(opened));
    // The hello (or the resume) goes before anything queued meanwhile.
    queue.push_front(owner.Greeting());
    WriteNext();
    Read();
    SchedulePing(connection::QuickPingInterval);
}

template <class Layer>
void StreamConnection<Layer>::Read() {
    ws->async_read(buffer,
                   [self = this->shared_from_this()](error_code ec, std::size_t) { self->OnRead(ec); });
}

template <class Layer>
void StreamConnection<Layer>::OnRead(error_code ec) {
    if (ec) {
        if (ws->reason().code != connection::websocket::close_code::none) {
            return End({DisconnectCause::Kind::ServerClosed, static_cast<uint16_t>(ws->reason().code),
                        ws->reason().reason.c_str()});
        }
        return End({DisconnectCause::Kind::ConnectionLost, 0, ec.message()});
    }
    std::string_view text(static_cast<const char*>(buffer.data().data()), buffer.size());
    wire::Parsed<wire::ServerMessage> parsed = wire::ParseServerMessage(text);
    buffer.consume(buffer.size());
    if (!parsed) {
        // The service speaks a language this client does not know: better to say so than to guess.
        spdlog::warn("room service sent an unreadable message: {}", parsed.error.message);
    } else {
        if (const auto* welcome = std::get_if<wire::Welcome>(&*parsed.value)) {
            AddClockSample(welcome->t, welcome->serverTime);
        } else if (const auto* resumed = std::get_if<wire::Resumed>(&*parsed.value)) {
            AddClockSample(resumed->t, resumed->serverTime);
        }
        if (const auto* pong = std::get_if<wire::Pong>(&*parsed.value)) {
            AddClockSample(pong->t, pong->serverTime);
        } else {
            auto self = this->shared_from_this();  // the transport may let go of this connection
            owner.OnMessage(*this, std::move(*parsed.value), parsed.seq);
        }
    }
    if (!ended) Read();
}

template <class Layer>
void StreamConnection<Layer>::AddClockSample(uint32_t sentT, int32_t serverTime) {
    if (owner.current.get() != this) return;  // a closing connection's late answer: not this server's clock
    const int64_t now = owner.LocalMs();
    const int64_t sent = now - static_cast<int64_t>(static_cast<uint32_t>(now) - sentT);
    owner.clock.AddSample(sent, now, serverTime);
}

template <class Layer>
void StreamConnection<Layer>::SchedulePing(std::chrono::milliseconds delay) {
    pingTimer.expires_after(delay);
    pingTimer.async_wait([self = this->shared_from_this()](error_code ec) {
        if (ec || self->closing || self->ended) return;
        self->Send(wire::Encode(wire::Ping{static_cast<uint32_t>(self->owner.LocalMs())}));
        ++self->pingsSent;
        self->SchedulePing(self->pingsSent < connection::QuickPings ? connection::QuickPingInterval
                                                                    : connection::PingInterval);
    });
}

template <class Layer>
void StreamConnection<Layer>::WriteNext() {
    writing = true;
    ws->async_write(boost::asio::buffer(queue.front()),
                    [self = this->shared_from_this()](error_code ec, std::size_t) {
                        self->writing = false;
                        self->queue.pop_front();
                        if (ec) return self->End({DisconnectCause::Kind::ConnectionLost, 0, ec.message()});
                        if (!self->queue.empty()) return self->WriteNext();
                        if (self->closing) self->StartClose();
                    });
}

template <class Layer>
void StreamConnection<Layer>::StartClose() {
    if (closeStarted) return;
    closeStarted = true;
    ws->async_close(connection::websocket::close_code::normal, [self = this->shared_from_this()](error_code) {
        self->End({DisconnectCause::Kind::ClientRequest, 1000, ""});
    });
}

template <class Layer>
void StreamConnection<Layer>::End(DisconnectCause cause) {
    if (ended) return;
    ended = true;
    pingTimer.cancel();
    if (cause.kind == DisconnectCause::Kind::ConnectFailed && !closing) {
        spdlog::warn("room service {}://{}:{}: {}", url.secure ? "wss" : "ws", url.host, url.port,
                     cause.reason);
    }
    auto self = this->shared_from_this();  // the transport lets go of this connection
    owner.OnEnded(*this, std::move(cause));
}

}  // namespace net::detail
