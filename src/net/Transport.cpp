// The WebSocket of RoomClient (over TLS for wss://), on its own thread. Every message from the service is parsed here and queued
// for the frame thread; pings for the clock estimate and keep-alive are sent from here, so the connection
// lives on while the frame thread is busy or the app is paused.

#include "net/Transport.h"

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <optional>
#include <spdlog/spdlog.h>
#include <thread>
#include <type_traits>

namespace net::detail {
namespace {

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

}  // namespace

class Transport::Impl {
public:
    Impl(Inbox& inboxRef, ServerClock& clockRef) : inbox(inboxRef), clock(clockRef) {
        thread = std::thread([this] {
            context.run();
            std::lock_guard lock(finishMutex);
            finished = true;
            finishedChanged.notify_all();
        });
    }

    ~Impl();

    int64_t LocalMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count();
    }

    class Connection;

    Inbox& inbox;
    ServerClock& clock;
    const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    asio::io_context context{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard{context.get_executor()};
    asio::steady_timer backgroundTimer{context};
    std::shared_ptr<Connection> current;

private:
    std::thread thread;
    std::mutex finishMutex;
    std::condition_variable finishedChanged;
    bool finished = false;
};

// One connection, plain (ws://) or over TLS (wss://); the rest of the transport does not care which.
class Transport::Impl::Connection {
public:
    explicit Connection(uint64_t generationValue) : generation(generationValue) {}
    virtual ~Connection() = default;
    virtual void Start() = 0;
    virtual void Send(std::string text) = 0;
    // The app stayed paused too long: the connection ends as if the service had dropped it.
    virtual void EndForBackground() = 0;
    // Ends the connection: what was sent before goes out first, then the closing handshake.
    virtual void Close() = 0;

    const uint64_t generation;
};

namespace {

template <bool Secure>
using NextLayer = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

bool IsIpAddress(const std::string& host) {
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// What a failed TLS handshake means to a person: the certificate check's own words when that failed.
std::string TlsFailure(SSL* ssl, const ServiceUrl& url, const beast::error_code& ec) {
    const long verify = SSL_get_verify_result(ssl);
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
        return "the server's certificate is not for " + url.host + " (" + X509_verify_cert_error_string(verify) + ")";
    }
    if (verify != X509_V_OK) {
        return "the server's certificate is not trusted: " + std::string(X509_verify_cert_error_string(verify));
    }
    return "TLS handshake with " + url.host + " failed: " + ec.message();
}

}  // namespace

template <bool Secure>
class StreamConnection : public Transport::Impl::Connection,
                         public std::enable_shared_from_this<StreamConnection<Secure>> {
public:
    StreamConnection(Transport::Impl& ownerRef, uint64_t generationValue, ServiceUrl serviceUrl,
                     std::string gameVersion, const std::string& caFile)
        : Connection(generationValue),
          owner(ownerRef),
          url(std::move(serviceUrl)),
          version(std::move(gameVersion)),
          resolver(owner.context),
          pingTimer(owner.context) {
        if constexpr (Secure) {
            tls.emplace(asio::ssl::context::tls_client);
            setupError = SetUpTls(*tls, caFile);
            ws.emplace(owner.context, *tls);
        } else {
            ws.emplace(owner.context);
        }
    }

    void Start() override {
        if (!setupError.empty()) return End({DisconnectCause::Kind::ConnectFailed, 0, setupError});
        resolver.async_resolve(url.host, std::to_string(url.port),
                               [self = this->shared_from_this()](beast::error_code ec,
                                                                 tcp::resolver::results_type results) {
                                   self->OnResolve(ec, results);
                               });
    }

    void Send(std::string text) override {
        if (closing || ended) return;
        queue.push_back(std::move(text));
        if (open && !writing) WriteNext();
    }

    void EndForBackground() override {
        if (closing || ended) return;
        Close();
        End({DisconnectCause::Kind::BackgroundTimeout, 0, "paused longer than the keep-alive time"});
    }

    void Close() override {
        if (closing || ended) return;
        closing = true;
        pingTimer.cancel();
        if (!open) {
            resolver.cancel();
            beast::get_lowest_layer(*ws).close();
            return;
        }
        if (!writing) StartClose();
    }

private:
    // The system's certificate authorities, and `caFile` (PEM) as well when one is given. Returns what went
    // wrong, or nothing.
    static std::string SetUpTls(asio::ssl::context& context, const std::string& caFile) {
        beast::error_code ec;
        context.set_verify_mode(asio::ssl::verify_peer, ec);
        SSL_CTX_set_min_proto_version(context.native_handle(), TLS1_2_VERSION);
        context.set_default_verify_paths(ec);
        if (ec) return "cannot read the system's certificate authorities: " + ec.message();
        if (!caFile.empty()) {
            context.load_verify_file(caFile, ec);
            if (ec) return "cannot read the certificate authority file " + caFile + ": " + ec.message();
        }
        return {};
    }

    void OnResolve(beast::error_code ec, const tcp::resolver::results_type& results) {
        if (ec) return End({DisconnectCause::Kind::ConnectFailed, 0, "cannot resolve " + url.host + ": " + ec.message()});
        beast::get_lowest_layer(*ws).expires_after(ConnectTimeout);
        beast::get_lowest_layer(*ws).async_connect(
            results, [self = this->shared_from_this()](beast::error_code connectEc, const tcp::endpoint&) {
                self->OnConnect(connectEc);
            });
    }

    void OnConnect(beast::error_code ec) {
        if (ec) {
            return End({DisconnectCause::Kind::ConnectFailed, 0,
                        "cannot connect to " + url.host + ":" + std::to_string(url.port) + ": " + ec.message()});
        }
        beast::error_code ignored;
        beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (Secure) {
            // The certificate must name the host of the address: checked by OpenSSL during the handshake.
            SSL* ssl = ws->next_layer().native_handle();
            X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (IsIpAddress(url.host)) {
                X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str());
            } else {
                X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), url.host.size());
                SSL_set_tlsext_host_name(ssl, url.host.c_str());  // SNI: a proxy may serve several names
            }
            ws->next_layer().async_handshake(asio::ssl::stream_base::client,
                                             [self = this->shared_from_this()](beast::error_code tlsEc) {
                                                 self->OnTlsHandshake(tlsEc);
                                             });
        } else {
            StartWebSocketHandshake();
        }
    }

    void OnTlsHandshake(beast::error_code ec) {
        if constexpr (Secure) {
            if (ec) {
                return End({DisconnectCause::Kind::ConnectFailed, 0,
                            TlsFailure(ws->next_layer().native_handle(), url, ec)});
            }
            StartWebSocketHandshake();
        }
    }

    void StartWebSocketHandshake() {
        beast::get_lowest_layer(*ws).expires_never();  // the WebSocket's own timeouts take over
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = ConnectTimeout;
        timeouts.idle_timeout = IdleTimeout;
        timeouts.keep_alive_pings = true;
        ws->set_option(timeouts);
        ws->set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "moonfold"); }));
        ws->read_message_max(1 << 20);
        const bool defaultPort = url.port == (url.secure ? 443 : 80);
        const std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
        ws->async_handshake(defaultPort ? host : host + ":" + std::to_string(url.port), url.path,
                            [self = this->shared_from_this()](beast::error_code handshakeEc) {
                                self->OnHandshake(handshakeEc);
                            });
    }

    void OnHandshake(beast::error_code ec) {
        if (ec) return End({DisconnectCause::Kind::ConnectFailed, 0, "WebSocket handshake failed: " + ec.message()});
        if (closing) return StartClose();
        open = true;
        ws->text(true);
        Incoming opened;
        opened.kind = Incoming::Kind::Opened;
        opened.generation = generation;
        owner.inbox.Push(std::move(opened));
        // The hello goes before anything the frame thread queued meanwhile.
        queue.push_front(wire::Encode(wire::Hello{version, static_cast<uint32_t>(owner.LocalMs())}));
        WriteNext();
        Read();
        SchedulePing(QuickPingInterval);
    }

    void Read() {
        ws->async_read(buffer, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            if (ws->reason().code != websocket::close_code::none) {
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
            }
            if (const auto* pong = std::get_if<wire::Pong>(&*parsed.value)) {
                AddClockSample(pong->t, pong->serverTime);
            } else {
                Incoming item;
                item.kind = Incoming::Kind::Message;
                item.generation = generation;
                item.message = std::move(*parsed.value);
                owner.inbox.Push(std::move(item));
            }
        }
        if (!ended) Read();
    }

    void AddClockSample(uint32_t sentT, int32_t serverTime) {
        if (owner.current.get() != this) return;  // a closing connection's late answer: not this server's clock
        const int64_t now = owner.LocalMs();
        const int64_t sent = now - static_cast<int64_t>(static_cast<uint32_t>(now) - sentT);
        owner.clock.AddSample(sent, now, serverTime);
    }

    void SchedulePing(std::chrono::milliseconds delay) {
        pingTimer.expires_after(delay);
        pingTimer.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->closing || self->ended) return;
            self->Send(wire::Encode(wire::Ping{static_cast<uint32_t>(self->owner.LocalMs())}));
            ++self->pingsSent;
            self->SchedulePing(self->pingsSent < QuickPings ? QuickPingInterval : PingInterval);
        });
    }

    void WriteNext() {
        writing = true;
        ws->async_write(asio::buffer(queue.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing = false;
            self->queue.pop_front();
            if (ec) return self->End({DisconnectCause::Kind::ConnectionLost, 0, ec.message()});
            if (!self->queue.empty()) return self->WriteNext();
            if (self->closing) self->StartClose();
        });
    }

    void StartClose() {
        if (closeStarted) return;
        closeStarted = true;
        ws->async_close(websocket::close_code::normal, [self = this->shared_from_this()](beast::error_code) {
            self->End({DisconnectCause::Kind::ClientRequest, 1000, ""});
        });
    }

    // Reports the end of the connection once. The frame thread drops it when it already moved on.
    void End(DisconnectCause cause) {
        if (ended) return;
        ended = true;
        pingTimer.cancel();
        if (cause.kind == DisconnectCause::Kind::ConnectFailed && !closing) {
            spdlog::warn("room service {}://{}:{}: {}", url.secure ? "wss" : "ws", url.host, url.port, cause.reason);
        }
        Incoming item;
        item.kind = Incoming::Kind::Closed;
        item.generation = generation;
        item.cause = std::move(cause);
        owner.inbox.Push(std::move(item));
    }

    Transport::Impl& owner;
    const ServiceUrl url;
    const std::string version;
    std::string setupError;
    tcp::resolver resolver;
    std::optional<asio::ssl::context> tls;  // before the stream, which uses it
    std::optional<websocket::stream<NextLayer<Secure>>> ws;
    asio::steady_timer pingTimer;
    beast::flat_buffer buffer;
    std::deque<std::string> queue;
    int pingsSent = 0;
    bool open = false;
    bool writing = false;
    bool closing = false;
    bool closeStarted = false;
    bool ended = false;
};

Transport::Impl::~Impl() {
    asio::post(context, [this] {
        backgroundTimer.cancel();
        if (current) current->Close();
        current.reset();
    });
    guard.reset();
    // Let the closing handshake go out, but do not hold the app up for a server that does not answer.
    {
        std::unique_lock lock(finishMutex);
        finishedChanged.wait_for(lock, 500ms, [this] { return finished; });
    }
    context.stop();
    thread.join();
}

Transport::Transport(Inbox& inbox, ServerClock& clock) : impl(std::make_unique<Impl>(inbox, clock)) {}
Transport::~Transport() = default;

void Transport::Open(uint64_t generation, const ServiceUrl& url, const std::string& version, const std::string& caFile) {
    asio::post(impl->context, [this, generation, url, version, caFile] {
        if (impl->current) impl->current->Close();
        impl->clock.Reset();
        if (url.secure) {
            impl->current = std::make_shared<StreamConnection<true>>(*impl, generation, url, version, caFile);
        } else {
            impl->current = std::make_shared<StreamConnection<false>>(*impl, generation, url, version, caFile);
        }
        impl->current->Start();
    });
}

void Transport::Send(uint64_t generation, std::string text) {
    asio::post(impl->context, [this, generation, text = std::move(text)]() mutable {
        if (impl->current && impl->current->generation == generation) impl->current->Send(std::move(text));
    });
}

void Transport::Close(uint64_t generation) {
    asio::post(impl->context, [this, generation] {
        if (impl->current && impl->current->generation == generation) {
            impl->current->Close();
            impl->current.reset();
        }
    });
}

void Transport::SetPaused(bool paused, std::chrono::milliseconds keepAlive) {
    asio::post(impl->context, [this, paused, keepAlive] {
        impl->backgroundTimer.cancel();
        if (!paused) return;
        impl->backgroundTimer.expires_after(keepAlive);
        impl->backgroundTimer.async_wait([this](boost::system::error_code ec) {
            if (!ec && impl->current) impl->current->EndForBackground();
        });
    });
}

int64_t Transport::LocalMs() const { return impl->LocalMs(); }

}  // namespace net::detail
