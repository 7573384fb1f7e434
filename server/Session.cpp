// One client connection: HTTP (/healthz, /metrics) until a WebSocket upgrade, then a session that reads
// requests, hands them to the lobby and writes what the lobby sends back. Beast parses the HTTP and answers
// the upgrade; after it the session frames its own messages (Frames.h) on the bare socket, so that a turn of
// the I/O thread costs one read per readable connection and one gathered write per connection written to.
//
// A session that joins a room moves to the room's I/O thread (its home, chosen by the lobby), so that all
// the traffic of a room stays on one thread: it stops reading after the join, keeps what it read past it,
// and once its writes are out hands its bare socket to the other thread's context, which reads on where it
// stopped. What others send it meanwhile waits in its inbox, in order, for the thread it arrives on.

#include <unistd.h>

#include <spdlog/spdlog.h>
#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <functional>
#include <optional>
#include <span>

#include "net/wire/Codes.h"
#include "server/ClusterRequests.h"
#include "server/Frames.h"
#include "server/ServerInternals.h"
#include "server/StaticFiles.h"

namespace server::detail {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
namespace CloseCode = wire::CloseCode;
using Executor = asio::io_context::executor_type;
using HttpStream = beast::basic_stream<tcp, Executor>;
using Timer = asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Executor>;
using frames::Opcode;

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

std::string RemoteOf(const Socket& socket) {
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
std::optional<asio::ip::address> ClientAddress(const Socket& socket,
                                               const http::request<http::string_body>& request,
                                               const std::string& header) {
    if (!header.empty()) {
        auto field = request.find(header);
        if (field != request.end()) {
            std::string_view value = field->value();
            if (auto comma = value.rfind(','); comma != std::string_view::npos)
                value = value.substr(comma + 1);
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
    if (ec == websocket::condition::handshake_failed) return CloseCause::BadRequest;  // Beast answered it
    if (ec == beast::error::timeout) return CloseCause::Idle;
    if (ec == websocket::error::message_too_big) return CloseCause::TooBig;
    if (ec == websocket::error::bad_frame_payload) return CloseCause::Malformed;
    if (ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
        ec == beast::error::timeout || ec == asio::error::operation_aborted) {
        return CloseCause::Dropped;
    }
    return CloseCause::Error;
}

class WebSocketSession;

// What the sessions of one I/O thread share: a read buffer, the end of a turn (what the turn queued for a
// client leaves in one write when it ends) and a sweep that pings quiet clients and drops silent ones, in
// place of a timer per connection re-armed on every message.
class SessionThread final : public asio::execution_context::service {
  public:
    static inline asio::execution_context::id id;

    explicit SessionThread(asio::execution_context& context)
        : asio::execution_context::service(context), io(static_cast<asio::io_context&>(context)) {}

    // Handlers that may queue writes run inside a Turn; its end flushes every connection written to.
    class Turn {
      public:
        explicit Turn(SessionThread& sessionThread) : thread(sessionThread) { ++thread.depth; }
        ~Turn() {
            if (--thread.depth == 0) thread.FlushDirty();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        SessionThread& thread;
    };

    bool InTurn() const { return depth > 0; }
    bool RunningHere() const { return io.get_executor().running_in_this_thread(); }
    asio::io_context& Context() { return io; }
    // When the sweep last ran: the thread was awake then, so bytes that reached a waiting socket before it
    // were read at once; what a socket holds now came after it, or the thread was held up since.
    Clock::time_point LastSweep() const { return lastSweep; }
    void MarkDirty(std::shared_ptr<WebSocketSession> session) { dirty.push_back(std::move(session)); }
    std::span<char> ReadBuffer() { return readBuffer; }
    // This thread's message counters, found once.
    MessageCounters& Counters(Shared& shared) {
        if (!counters) counters = &shared.CountersOf(io);
        return *counters;
    }

    // Sweeps `session` every `period` until it has ended or left this thread (its residence changes).
    void Add(const std::shared_ptr<WebSocketSession>& session, Clock::duration period, uint64_t residence) {
        sessions.push_back({session, residence});
        sweepPeriod = period;
        if (!sweeping) ArmSweep();
    }

  private:
    void shutdown() override {
        if (timer) timer->cancel();
        sessions.clear();
        dirty.clear();
        flushing.clear();
    }

    void FlushDirty();
    void Sweep();

    void ArmSweep() {
        sweeping = true;
        if (!timer) timer.emplace(io.get_executor());
        // Each round looks at a slice of the sessions, so that no round holds the thread for long (20,000
        // sessions at once took 1.5 ms, a stall that showed in the relay's p99); every session is looked
        // at once in sweepPeriod.
        timer->expires_after(sweepPeriod / SweepSlices);
        timer->async_wait([this](boost::system::error_code ec) {
            if (ec) {
                sweeping = false;
                return;
            }
            Sweep();
        });
    }

    static constexpr size_t SweepSlices = 16;

    asio::io_context& io;
    MessageCounters* counters = nullptr;
    int depth = 0;
    std::vector<std::shared_ptr<WebSocketSession>> dirty;
    std::vector<std::shared_ptr<WebSocketSession>> flushing;
    struct Swept {
        std::weak_ptr<WebSocketSession> session;
        uint64_t residence = 0;  // the session's residence when it came to this thread
    };
    std::vector<Swept> sessions;
    size_t sweepCursor = 0;  // where the next slice starts
    Clock::time_point lastSweep;
    std::optional<Timer> timer;
    Clock::duration sweepPeriod = std::chrono::seconds(1);
    bool sweeping = false;
    std::array<char, 64 * 1024> readBuffer;
};

// How often the sweep looks at each connection: a tenth of the shortest timeout, within 5 ms and 1 s.
Clock::duration SweepPeriodOf(const ServerSettings& s) {
    const auto shortest = std::min<Clock::duration>(s.idleTimeout, s.handshakeTimeout);
    return std::clamp<Clock::duration>(shortest / 10, std::chrono::milliseconds(5), std::chrono::seconds(1));
}

CloseCause CauseOfFrameError(uint16_t code) {
    switch (code) {
        case CloseCode::MessageTooBig:
            return CloseCause::TooBig;
        case CloseCode::InvalidPayload:
            return CloseCause::Malformed;
        default:
            return CloseCause::Invalid;
    }
}

// A socket's descriptor between two contexts: closed if it never arrives (a server stopping meanwhile).
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    int Release() { return std::exchange(fd, -1); }

  private:
    int fd;
};

class WebSocketSession;

// A new connection that resumes a held session gives it its socket and what it read past the resume.
struct Handoff {
    Descriptor descriptor;
    tcp protocol;
    std::string unread;
    std::unique_ptr<ConnectionSlot> slot;
    std::string remote;
    std::string addressKey;
    std::string token;  // the session's next one
    uint32_t seq = 0;   // the last server seq the client received
    uint32_t t = 0;
};

// Writes a close frame straight away, without waiting for the socket or for the client's answer: for a
// connection the server lets go of while the session goes on elsewhere.
void CloseAtOnce(Socket& socket, uint16_t code, std::string_view reason) {
    const std::string payload = frames::ClosePayload(code, reason);
    frames::Header head;
    const size_t headSize = frames::WriteHeader(Opcode::Close, payload.size(), head);
    const std::array<asio::const_buffer, 2> buffers{asio::const_buffer(head, headSize),
                                                    asio::buffer(payload)};
    boost::system::error_code ignored;
    socket.write_some(buffers, ignored);
    socket.shutdown(Socket::shutdown_both, ignored);
    socket.close(ignored);
}

class WebSocketSession : public Peer, public Closable, public std::enable_shared_from_this<WebSocketSession> {
  public:
    WebSocketSession(std::shared_ptr<Shared> sharedState, HttpStream stream,
                     std::unique_ptr<ConnectionSlot> connectionSlot, uint64_t connectionId,
                     std::string remoteAddress, std::string clientAddressKey, bool isOverLimit,
                     std::string bytesAfterRequest)
        : shared(std::move(sharedState)),
          thread(&asio::use_service<SessionThread>(stream.get_executor().context())),
          home(thread),
          socket(stream.get_executor()),
          handshake(std::in_place, std::move(stream)),
          slot(std::move(connectionSlot)),
          id(connectionId),
          remote(std::move(remoteAddress)),
          addressKey(std::move(clientAddressKey)),
          overLimit(isOverLimit),
          unread(std::move(bytesAfterRequest)),
          reader(this->shared->settings.maxFrameBytes),
          tokens(this->shared->settings.messageBurst),
          lastRefill(Clock::now()),
          drainedAt(lastRefill) {}

    ~WebSocketSession() override {
        if (accepted) shared->metrics.sessions.fetch_sub(1, std::memory_order_relaxed);
        shared->metrics.buffered.fetch_sub(static_cast<int64_t>(held.load(std::memory_order_relaxed)),
                                           std::memory_order_relaxed);
        if (resumable) shared->resumes.Revoke(id);
        shared->Unregister(id);
    }

    // Answers the upgrade (Beast checks the request and writes the 101), then frames on the bare socket.
    void Accept(http::request<http::string_body> request) {
        const ServerSettings& s = shared->settings;
        beast::get_lowest_layer(*handshake).expires_never();  // the handshake timeout takes over
        websocket::stream_base::timeout timeouts{};  // the upgrade only: the session times itself after it
        timeouts.handshake_timeout = s.handshakeTimeout;
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws().set_option(timeouts);
        ws().set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, ServerName); }));
        shared->Register(id, weak_from_this());
        ws().async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
    }

    // From the session's own thread, the usual case once the members of a room share it, straight into
    // the send queue; from any other, through the inbox.
    void Deliver(const SharedText& text) override {
        const SessionThread* here = home.load(std::memory_order_acquire);
        if (here && here->RunningHere()) return EnqueueNumbered(text);
        OnHome([text](WebSocketSession& self) { self.EnqueueNumbered(text); });
    }

    void Shutdown() override {
        OnHome([](WebSocketSession& self) {
            if (self.handshake) {
                beast::get_lowest_layer(*self.handshake).close();  // the upgrade ends with an error
                return;
            }
            self.Close(CloseCode::GoingAway, "server shutting down", CloseCause::Shutdown);
        });
    }

    std::string AddressKey() const override { return addressKey; }

    size_t Buffered() const override {
        return shed.load(std::memory_order_relaxed) ? 0 : held.load(std::memory_order_relaxed);
    }

    // One of the largest holders while the server's buffers are over their limit: closed, and what it holds
    // is freed at once (its queue is not sent).
    void Shed() override {
        if (shed.exchange(true, std::memory_order_relaxed)) return;
        OnHome([](WebSocketSession& self) {
            self.Close(CloseCode::TryAgainLater, "the server holds too much unsent and unfinished data",
                       CloseCause::Memory);
        });
    }

    bool Ended() const { return ended; }
    // Counts the threads the session has left: from any thread (see SessionThread::Sweep).
    uint64_t Residence() const { return residence.load(std::memory_order_relaxed); }

    // The sweep: a ping when the client has been quiet for half the idle timeout, the end when it stays
    // silent for the other half after the ping. Never the end without a ping first: after a pause of the
    // server longer than the idle timeout every client looks quiet, and each gets its ping and its time to
    // answer. A closing handshake gets the handshake timeout.
    void Tick(Clock::time_point now) {
        if (ended) return;
        if (detached) {
            if (now >= graceEnd) GiveUp(/*overKeptLimit=*/false);
            return;
        }
        const ServerSettings& s = shared->settings;
        if (closing) {
            if (now >= closeDeadline) End(beast::error::timeout, "close");
            return;
        }
        if (pingSent) {
            if (now - pingSentAt >= s.idleTimeout / 2) End(beast::error::timeout, "read");
            return;
        }
        if (now - lastHeard >= s.idleTimeout / 2) {
            pingSent = true;
            pingSentAt = now;
            QueueControl(Opcode::Ping, {});
        }
    }

    // Writes what is queued, as much as the socket takes at once, in one gathered write per round.
    void Flush() {
        WriteQueued();
        Account();
    }

  private:
    void WriteQueued() {
        dirty = false;
        while (!ended && !waitingWritable && !queue.empty()) {
            std::array<asio::const_buffer, 64> buffers;
            size_t count = 0;
            size_t offered = 0;
            size_t skip = sentOfFront;
            for (const Outgoing& item : queue) {
                if (count + 2 > buffers.size()) break;
                auto add = [&](const void* data, size_t size) {
                    const size_t cut = std::min(skip, size);
                    skip -= cut;
                    if (size > cut) {
                        buffers[count++] =
                            asio::const_buffer(static_cast<const char*>(data) + cut, size - cut);
                        offered += size - cut;
                    }
                };
                add(item.head, item.headSize);
                add(item.payload->data(), item.payload->size());
            }
            boost::system::error_code ec;
            const std::span<const asio::const_buffer> gathered(buffers.data(), count);
            const size_t written = socket.write_some(gathered, ec);
            if (ec && ec != asio::error::would_block) return End(ec, "write");
            Written(written);
            if (written < offered) return WaitWritable();
        }
    }

    // A frame waiting to be written: its header, and the payload that may be shared with other clients.
    struct Outgoing {
        SharedText payload;
        frames::Header head;
        uint8_t headSize = 0;
        Opcode opcode = Opcode::Text;
    };

    websocket::stream<HttpStream>& ws() { return *handshake; }

    void OnAccept(beast::error_code ec) {
        if (ec) return End(ec, "handshake");
        socket = beast::get_lowest_layer(*handshake).release_socket();
        handshake.reset();
        boost::system::error_code ignored;
        socket.non_blocking(true, ignored);
        accepted = true;
        lastHeard = Clock::now();
        drainedAt = lastHeard;
        shared->metrics.sessions.fetch_add(1, std::memory_order_relaxed);
        thread->Add(shared_from_this(), SweepPeriodOf(shared->settings), Residence());
        if (overLimit || shared->stopping.load()) {
            WaitReadable();  // for the client's answer to the close
            if (overLimit) {
                return Close(CloseCode::TryAgainLater, "the server is full, try again later",
                             CloseCause::Full);
            }
            return Close(CloseCode::GoingAway, "server shutting down", CloseCause::Shutdown);
        }
        spdlog::debug("connection {} ({}) opened a session", id, remote);
        // What the client sent right behind its request (it need not wait for the 101): its first frames.
        SessionThread::Turn turn(*thread);
        ReadOn();
    }

    // Reads on from where the session stopped: first what it kept unread, then the socket; or, when what it
    // kept took it into a room served elsewhere, moves.
    void ReadOn() {
        if (!unread.empty() && !closing && !ended) {
            std::string bytes = std::move(unread);
            unread.clear();
            Consume(bytes.data(), bytes.size());
        }
        Account();
        if (ended || asking) return;
        if (resuming) return PostHandOver();
        if (moveTo) return PostRelocate();
        WaitReadable();
    }

    // The session's room lives on another thread: go there once this turn is over.
    void PostRelocate() {
        asio::post(thread->Context(), [self = shared_from_this(), from = Residence()] {
            if (self->Residence() == from) self->Relocate();  // else a stale second request
        });
    }

    // Hands the socket to the room's thread. Nothing waits on the socket here: reading stopped at the join,
    // and a write that waits for room is let finish first (its end comes back here).
    void Relocate() {
        if (!moveTo || ended || detached) return;  // a held session moves once it is resumed
        if (closing) {
            // A closing connection stays where it is and only waits for the client's close.
            moveTo.reset();
            unread.clear();
            return WaitReadable();
        }
        if (waitingWritable) return;
        boost::system::error_code ec;
        const tcp protocol = socket.local_endpoint(ec).protocol();
        if (ec) return End(ec, "move");
        Descriptor descriptor(socket.release(ec));
        if (ec) return End(ec, "move");
        SessionThread& target = asio::use_service<SessionThread>(*shared->contexts[*moveTo]);
        {
            std::lock_guard lock(inboxMutex);
            home.store(nullptr, std::memory_order_relaxed);  // in transit: deliveries wait in the inbox
        }
        residence.fetch_add(1, std::memory_order_relaxed);
        shared->metrics.moved.fetch_add(1, std::memory_order_relaxed);
        asio::post(target.Context(), [self = shared_from_this(), &target, protocol,
                                      descriptor = std::move(descriptor)]() mutable {
            self->Arrive(target, std::move(descriptor), protocol);
        });
    }

    // On the room's thread: the socket again, then what waited in the inbox, then what was read past the
    // join, then the socket's own bytes.
    void Arrive(SessionThread& target, Descriptor descriptor, tcp protocol) {
        thread = &target;
        moveTo.reset();
        boost::system::error_code ec;
        socket = Socket(target.Context());
        socket.assign(protocol, descriptor.Release(), ec);
        if (!ec) socket.non_blocking(true, ec);
        thread->Add(shared_from_this(), SweepPeriodOf(shared->settings), Residence());
        std::vector<Task> tasks;
        {
            std::lock_guard lock(inboxMutex);
            home.store(&target, std::memory_order_release);
            tasks.swap(inbox);
        }
        SessionThread::Turn turn(*thread);
        if (ec) End(ec, "move");  // what waited still goes to the session, held for a resume or ended
        const uint64_t socketNumber = attachment;
        for (Task& task : tasks) task(*this);
        // A resume among the tasks replaced the socket, and reads on from the new one itself.
        if (ec || socketNumber != attachment) return;
        if (!queue.empty()) RequestFlush();
        ReadOn();
    }

    using Task = std::function<void(WebSocketSession&)>;

    // Runs `task` on the session's thread, after what was handed to it before, from any thread.
    void OnHome(Task task) {
        SessionThread* target = nullptr;
        {
            std::lock_guard lock(inboxMutex);
            inbox.push_back(std::move(task));
            target = home.load(std::memory_order_relaxed);
        }
        // In transit (no home), the arrival runs the inbox.
        if (target) {
            asio::post(target->Context(), [self = shared_from_this(), target] { self->RunInbox(*target); });
        }
    }

    void RunInbox(SessionThread& here) {
        std::vector<Task> tasks;
        {
            std::lock_guard lock(inboxMutex);
            if (home.load(std::memory_order_relaxed) != &here) return;  // moved on: it runs them there
            tasks.swap(inbox);
        }
        SessionThread::Turn turn(here);
        for (Task& task : tasks) task(*this);
    }

    // The waits of a socket the session no longer has (dropped, or replaced by a resume) are stale.
    void WaitReadable() {
        socket.async_wait(Socket::wait_read, [self = shared_from_this(),
                                              socketNumber = attachment](boost::system::error_code ec) {
            if (socketNumber == self->attachment) self->OnReadable(ec);
        });
    }

    // Reads what has arrived: until a read comes back short, which means the socket is drained (its next
    // byte wakes the reactor again), so no read ends in EAGAIN.
    void OnReadable(boost::system::error_code ec) {
        if (ended) return;
        if (ec) return End(ec, "read");
        SessionThread::Turn turn(*thread);
        std::span<char> buffer = thread->ReadBuffer();
        const Clock::time_point now = Clock::now();
        RefillTokens(now);
        for (int round = 0;; ++round) {
            const size_t n = socket.read_some(asio::buffer(buffer.data(), buffer.size()), ec);
            if (ec == asio::error::would_block) break;
            if (ec) return End(ec, "read");
            lastHeard = now;
            pingSent = false;
            if (!closing) Consume(buffer.data(), n);  // a closing connection only waits for the end
            if (ended) return;
            if (resuming) {
                Account();
                return PostHandOver();
            }
            if (moveTo) {
                Account();
                return PostRelocate();
            }
            if (asking) return Account();  // the answer reads on
            if (n < buffer.size()) break;
            if (round == 3) {
                // A client that keeps the buffer full waits for the other connections of this thread.
                Account();
                waited = false;
                asio::post(socket.get_executor(), [self = shared_from_this(), socketNumber = attachment] {
                    if (socketNumber == self->attachment) self->OnReadable({});
                });
                return;
            }
        }
        Account();
        drainedAt = now;
        waited = true;
        WaitReadable();
    }

    void Consume(char* data, size_t size) {
        size_t offset = 0;
        while (!closing && !ended) {
            if (moveTo || resuming || asking) {
                // The rest is for the room's thread, the resumed session or the cluster's answer, to be read
                // there or then in order.
                unread.assign(data + offset, size - offset);
                return;
            }
            frames::Event event = reader.Next(data, size, offset);
            switch (event.kind) {
                case frames::Event::Kind::NeedMore:
                    return;
                case frames::Event::Kind::Text:
                case frames::Event::Kind::Binary: {
                    try {
                        HandleMessage(event.payload, event.kind == frames::Event::Kind::Text);
                    } catch (const std::exception& e) {
                        // A fault of ours ends this connection, not the thread that serves the others.
                        spdlog::error("connection {} ({}): {}", id, remote, e.what());
                        Close(CloseCode::InternalError, "internal error", CloseCause::Error);
                    }
                    break;
                }
                case frames::Event::Kind::Ping:
                    QueueControl(Opcode::Pong, event.payload);
                    break;
                case frames::Event::Kind::Pong:
                    break;
                case frames::Event::Kind::Close:
                    // The client closes: answer with its code, as the closing handshake asks.
                    Close(event.code ? event.code : CloseCode::Normal, {}, CloseCause::Client);
                    break;
                case frames::Event::Kind::Fail:
                    Close(event.code, std::string(event.rule), CauseOfFrameError(event.code));
                    break;
            }
        }
    }

    void HandleMessage(std::string_view text, bool isText) {
        MessageCounters& counters = thread->Counters(*shared);
        MessageCounters::Add(counters.received, 1);
        MessageCounters::Add(counters.bytesReceived, text.size());

        if (!isText) return Close(CloseCode::UnsupportedData, "text frames only", CloseCause::Binary);
        if (!TakeToken()) {
            return Close(CloseCode::PolicyViolation,
                         fmt::format("more than {} messages a second", shared->settings.maxMessagesPerSecond),
                         CloseCause::Rate);
        }
        wire::Parsed<wire::Request> parsed = wire::ParseRequest(text);
        if (!parsed) {
            if (parsed.error.kind == wire::ParseError::Kind::Malformed) {
                return Close(CloseCode::InvalidPayload, parsed.error.message, CloseCause::Malformed);
            }
            return Close(CloseCode::ProtocolError, parsed.error.message, CloseCause::Invalid);
        }
        if (const auto* ping = std::get_if<wire::Ping>(&*parsed.value)) {
            const wire::Pong pong{ping->t, shared->ServerTime()};
            return Enqueue(std::make_shared<const std::string>(wire::Encode(pong)));
        }
        if (const auto* resume = std::get_if<wire::Resume>(&*parsed.value); resume && !greeted) {
            return StartResume(*resume);
        }
        if (tokenUnconfirmed && greeted && (parsed.seq || std::holds_alternative<wire::Ack>(*parsed.value))) {
            // The client read its `resumed`: the token that resume came with is spent now.
            tokenUnconfirmed = false;
            shared->resumes.Confirm(id);
        }
        if (const auto* ack = std::get_if<wire::Ack>(&*parsed.value); ack && greeted) {
            if (log.Acknowledged(ack->seq)) return;
            return Close(CloseCode::ProtocolError, "ack above the last seq sent", CloseCause::Invalid);
        }
        switch (log.Received(parsed.seq)) {
            case SessionLog::Arrival::New:
                break;
            case SessionLog::Arrival::Copy:
                return;  // sent again after a resume, and taken already
            case SessionLog::Arrival::Gap:
                return Close(CloseCode::ProtocolError, "seq skips ahead", CloseCause::Invalid);
        }
        const bool hello = std::holds_alternative<wire::Hello>(*parsed.value);
        const bool joining = std::holds_alternative<wire::CreateRoom>(*parsed.value) ||
                             std::holds_alternative<wire::JoinRoom>(*parsed.value) ||
                             std::holds_alternative<wire::JoinRandomRoom>(*parsed.value);
        const Verdict verdict = shared->lobby.Handle(shared_from_this(), *parsed.value, Clock::now(), outbox);
        if (hello && verdict.Ok()) {
            const auto& h = std::get<wire::Hello>(*parsed.value);
            spdlog::debug("connection {} ({}) said hello with version \"{}\"", id, remote, h.version);
            greeted = true;
            wire::Welcome welcome{h.t, shared->ServerTime()};
            if (shared->settings.resumeGrace.count() > 0) {
                welcome.token = shared->resumes.Issue(id, weak_from_this(), h.version);
                resumable = true;
            }
            Enqueue(std::make_shared<const std::string>(wire::Encode(welcome)));
        }
        SendOutbox();
        if (parsed.seq) AcknowledgeSoon();
        if (verdict.ask != Verdict::Ask::None) return AskCluster(*parsed.value, verdict.ask);
        if (!verdict.Ok()) return Close(verdict.closeCode, verdict.reason, CauseOfVerdict(verdict.cause));
        if (joining) MoveToRoom();
    }

    // Into a room served by another thread: reading stops here, and the session moves.
    void MoveToRoom() {
        const std::optional<size_t> roomHome = Lobby::HomeOf(*this);
        if (roomHome && shared->contexts[*roomHome] != &thread->Context()) moveTo = roomHome;
    }

    // In a cluster, a request the lobby could not answer alone: reading stops until the cluster's answer
    // comes home and finishes it.
    void AskCluster(const wire::Request& request, Verdict::Ask ask) {
        asking = true;
        server::AskCluster(*shared->settings.cluster, Lobby::VersionOf(*this), request, ask,
                           [self = shared_from_this(), request](ClusterAnswer said) {
                               self->OnHome([request, said = std::move(said)](WebSocketSession& s) {
                                   s.FinishClusterRequest(request, said);
                               });
                           });
    }

    void FinishClusterRequest(const wire::Request& request, const ClusterAnswer& answer) {
        asking = false;
        if (ended) return;
        if (!closing) {
            const Verdict verdict =
                FinishAsked(shared->lobby, shared_from_this(), request, answer, Clock::now(), outbox);
            SendOutbox();
            if (!verdict.Ok()) {
                Close(verdict.closeCode, verdict.reason, CauseOfVerdict(verdict.cause));
            } else {
                MoveToRoom();
            }
        }
        if (!detached) ReadOn();  // a held session reads on once a connection resumes it
    }

    static CloseCause CauseOfVerdict(Verdict::Cause cause) {
        switch (cause) {
            case Verdict::Cause::Protocol:
                return CloseCause::Invalid;
            case Verdict::Cause::NotInRoom:
                return CloseCause::NotInRoom;
            case Verdict::Cause::Limit:
                return CloseCause::Limit;
            case Verdict::Cause::JoinFailures:
                return CloseCause::JoinFailures;
            case Verdict::Cause::None:
                break;
        }
        return CloseCause::Error;
    }

    // A token bucket, messageBurst at once and maxMessagesPerSecond on average, counted by when messages
    // arrived, not when the server got to them: after the server was held up (an overloaded host, a
    // paused process) it reads at once what a client sent at its usual pace meanwhile, and that must not
    // look like a flood. What a read finds arrived after `from`, the last moment the server is known to
    // have been reading this socket; up to then the bucket holds at most a burst, and over the time the
    // bytes can have been arriving it fills at the rate without that cap. A server that is not held up
    // reads a socket within a sweep slice of the arrival, so the window, and what it adds, stays small.
    void RefillTokens(Clock::time_point now) {
        const ServerSettings& s = shared->settings;
        auto fill = [&](Clock::duration elapsed) {
            return std::chrono::duration<double>(elapsed).count() * s.maxMessagesPerSecond;
        };
        const Clock::time_point from = waited ? std::max(drainedAt, thread->LastSweep()) : drainedAt;
        if (from > lastRefill) {
            tokens = std::min(s.messageBurst, tokens + fill(from - lastRefill));
            lastRefill = from;
        }
        if (now > lastRefill) {
            tokens += fill(now - lastRefill);
            lastRefill = now;
        }
    }

    bool TakeToken() {
        if (tokens < 1) return false;
        tokens -= 1;
        return true;
    }

    void SendOutbox() {
        MessageCounters& counters = thread->Counters(*shared);
        for (Delivery& d : outbox) {
            if (d.peer.get() != this) {
                MessageCounters::Add(counters.relayed, 1);
                MessageCounters::Add(counters.bytesRelayed, d.text->size());
            }
            d.peer->Deliver(d.text);
        }
        outbox.clear();
    }

    // A message of the session (everything the lobby sends it): numbered and kept when the session can be
    // resumed, only kept while it is held, and the seat given up when what is kept for an absent client
    // goes over the limit.
    void EnqueueNumbered(const SharedText& text) {
        if (!resumable || closing || ended) return Enqueue(text);
        SharedText numbered = log.Number(*text);
        const size_t limit = shared->settings.maxSendQueueBytes;
        if (detached) {
            if (log.KeptBytes() > limit) GiveUp(/*overKeptLimit=*/true);
            return;
        }
        // A client that has never acknowledged may not resume at all (today's clients): keep less for it.
        constexpr size_t BeforeFirstAck = 64 * 1024;
        log.Trim(log.EverAcknowledged() ? limit : std::min(limit, BeforeFirstAck));
        Enqueue(numbered);
    }

    // The client is told what arrived after a few numbered requests, or soon after the first of them.
    void AcknowledgeSoon() {
        constexpr uint32_t EveryRequests = 8;
        constexpr auto Within = std::chrono::milliseconds(200);
        if (log.Unacknowledged() >= EveryRequests) return SendAck();
        if (ackTimerArmed || log.Unacknowledged() == 0) return;
        ackTimerArmed = true;
        auto timer = std::make_shared<Timer>(thread->Context().get_executor());
        timer->expires_after(Within);
        // The session may have moved to another thread meanwhile: the ack is sent from wherever it is. The
        // wait does not keep an ended session alive.
        timer->async_wait([weak = weak_from_this(), timer](boost::system::error_code) {
            auto self = weak.lock();
            if (!self) return;
            self->OnHome([](WebSocketSession& session) {
                session.ackTimerArmed = false;
                if (session.log.Unacknowledged() > 0) session.SendAck();
            });
        });
    }

    void SendAck() {
        log.AcknowledgementSent();
        Enqueue(std::make_shared<const std::string>(
            wire::Encode(wire::ServerMessage{wire::Ack{log.LastReceived()}})));
    }

    // ---- Resuming (docs/protocol.md, "Resuming a session") ----

    // This connection asks for a held session: when its token names one, it hands that session its
    // socket once the current turn is over; else it is refused.
    void StartResume(const wire::Resume& request) {
        const Clock::time_point now = Clock::now();
        if (!shared->lobby.MayTryFrom(addressKey, now)) {
            return Close(CloseCode::PolicyViolation,
                         "more than " +
                             std::to_string(shared->settings.lobby.joinFailuresPerAddressPerMinute) +
                             " failed joins and resumes from this address in a minute",
                         CloseCause::JoinFailures);
        }
        std::optional<ResumeTokens::Claim> claim;
        if (shared->settings.resumeGrace.count() > 0)
            claim = shared->resumes.Take(request.token, request.version);
        if (!claim) {
            shared->lobby.CountFailureFrom(addressKey, now);
            shared->metrics.refused.fetch_add(1, std::memory_order_relaxed);
            // The token itself is never written anywhere.
            spdlog::info(
                "connection {} ({}): resume refused: no held session of version \"{}\" has that token", id,
                remote, request.version);
            return Close(CloseCode::ResumeRefused, "resume refused", CloseCause::ResumeRefused);
        }
        greeted = true;  // what follows belongs to the held session
        resuming = Resuming{std::static_pointer_cast<WebSocketSession>(claim->session), claim->id,
                            std::move(claim->token), request.seq, request.t};
    }

    void PostHandOver() {
        asio::post(thread->Context(), [self = shared_from_this()] { self->HandOver(); });
    }

    // The writes and pings of a connection that is gone: a new one starts from the kept log.
    void LetGoOfConnection() {
        ++attachment;
        queue.clear();
        queuedBytes = 0;
        sentOfFront = 0;
        waitingWritable = false;
        pingSent = false;
    }

    // Gives the socket, what was read past the resume and the connection's slot to the held session, on
    // that session's thread; this connection ends without a trace of its own.
    void HandOver() {
        if (!resuming || ended || closing) return;
        Resuming target = std::move(*resuming);
        resuming.reset();
        boost::system::error_code ec;
        const tcp protocol = socket.local_endpoint(ec).protocol();
        if (ec) return End(ec, "resume");
        ++attachment;  // the waits of this socket here are over
        Descriptor descriptor(socket.release(ec));
        if (ec) return End(ec, "resume");
        auto handoff = std::make_shared<Handoff>(Handoff{std::move(descriptor), protocol, std::move(unread),
                                                         std::move(slot), remote, addressKey,
                                                         std::move(target.token), target.seq, target.t});
        unread.clear();
        ended = true;
        queue.clear();
        queuedBytes = 0;
        sentOfFront = 0;
        reader.Release();
        Account();
        spdlog::debug("connection {} ({}) resumes the session of connection {}", id, remote, target.id);
        target.session->OnHome([handoff](WebSocketSession& heldSession) { heldSession.Reattach(*handoff); });
    }

    // On this session's thread: a resuming connection's socket becomes the session's. An older connection
    // still attached is closed with 4002; a session that ended meanwhile, or that no longer keeps what
    // the client missed, refuses it.
    void Reattach(Handoff& handoff) {
        if (ended || closing) return RefuseHandedOver(handoff, "the session ended meanwhile");
        if (!log.CanReplayAfter(handoff.seq)) {
            RefuseHandedOver(handoff, "the messages after its seq are no longer kept");
            // Its token went to the refused connection: nothing can take this session back any more.
            resumable = false;
            shared->resumes.Revoke(id);
            if (detached) GiveUp(/*overKeptLimit=*/true);
            return;
        }
        if (detached) {
            detached = false;
            shared->metrics.held.fetch_sub(1, std::memory_order_relaxed);
        } else {
            spdlog::info("closing connection {} ({}): {} resumed elsewhere", id, remote,
                         CloseCode::ResumedElsewhere);
            shared->metrics.CountClose(CloseCause::ResumedElsewhere);
            CloseAtOnce(socket, CloseCode::ResumedElsewhere, "resumed elsewhere");
        }
        LetGoOfConnection();
        boost::system::error_code ec;
        socket = Socket(thread->Context());
        socket.assign(handoff.protocol, handoff.descriptor.Release(), ec);
        if (!ec) socket.non_blocking(true, ec);
        slot = std::move(handoff.slot);
        remote = std::move(handoff.remote);
        addressKey = std::move(handoff.addressKey);
        reader.Reset();
        lastHeard = Clock::now();
        shared->metrics.resumes.fetch_add(1, std::memory_order_relaxed);
        spdlog::debug("connection {} ({}) resumed after seq {}", id, remote, handoff.seq);
        SessionThread::Turn turn(*thread);
        if (ec) return End(ec, "resume");
        log.Acknowledged(handoff.seq);
        log.AcknowledgementSent();
        tokenUnconfirmed = true;
        Enqueue(std::make_shared<const std::string>(wire::Encode(wire::ServerMessage{
            wire::Resumed{std::move(handoff.token), log.LastReceived(), handoff.t, shared->ServerTime()}})));
        const size_t replayed =
            log.ForEachAfter(handoff.seq, [this](const SharedText& text) { Enqueue(text); });
        shared->metrics.replayed.fetch_add(replayed, std::memory_order_relaxed);
        unread = std::move(handoff.unread);
        ReadOn();
    }

    void RefuseHandedOver(Handoff& handoff, const char* why) {
        shared->metrics.refused.fetch_add(1, std::memory_order_relaxed);
        shared->metrics.CountClose(CloseCause::ResumeRefused);
        spdlog::info("closing connection {} ({}): resume refused: {}", id, handoff.remote, why);
        boost::system::error_code ec;
        Socket refused(thread->Context());
        refused.assign(handoff.protocol, handoff.descriptor.Release(), ec);
        if (!ec) CloseAtOnce(refused, CloseCode::ResumeRefused, "resume refused");
    }

    // The connection broke without leave or a close frame: the session is held for a resume, and the
    // other members see nothing of it.
    void Detach(beast::error_code ec, const char* during) {
        const CloseCause cause = CauseOfError(ec);
        shared->metrics.CountClose(cause);
        shared->metrics.drops.fetch_add(1, std::memory_order_relaxed);
        shared->metrics.held.fetch_add(1, std::memory_order_relaxed);
        spdlog::debug("connection {} ({}) ended during {}: {}; session held for a resume", id, remote, during,
                      ec.message());
        detached = true;
        graceEnd = Clock::now() + shared->settings.resumeGrace;
        LetGoOfConnection();
        unread.clear();
        reader.Release();
        boost::system::error_code ignored;
        socket.close(ignored);
        slot.reset();
        Account();
    }

    // A held session is over (its grace, or its kept messages over the limit): the seat goes as a lost
    // connection's does.
    void GiveUp(bool overKeptLimit) {
        if (!detached) return;
        detached = false;
        ended = true;
        Metrics& m = shared->metrics;
        m.held.fetch_sub(1, std::memory_order_relaxed);
        (overKeptLimit ? m.expiredQueue : m.expiredGrace).fetch_add(1, std::memory_order_relaxed);
        spdlog::info("connection {} ({}): held session given up: {}", id, remote,
                     overKeptLimit ? "what is kept for it went over the limit" : "the resume grace is over");
        LeaveLobby();
        log = SessionLog{};
        Account();
    }

    void Enqueue(const SharedText& text) {
        if (closing || ended || detached) return;
        if (queuedBytes + text->size() > shared->settings.maxSendQueueBytes) {
            return Close(CloseCode::PolicyViolation, "client too slow: send queue full",
                         CloseCause::SlowReader);
        }
        Push(Opcode::Text, text);
        queuedBytes += text->size();
        RequestFlush();
        if (waitingWritable) Account();  // no flush comes to count it
    }

    void QueueControl(Opcode opcode, std::string_view payload) {
        Push(opcode, std::make_shared<const std::string>(payload));
        RequestFlush();
    }

    void Push(Opcode opcode, SharedText payload) {
        Outgoing& item = queue.emplace_back();
        item.headSize = static_cast<uint8_t>(frames::WriteHeader(opcode, payload->size(), item.head));
        item.payload = std::move(payload);
        item.opcode = opcode;
    }

    // Inside a turn the write waits for the turn's end, so that what the turn queued leaves together.
    void RequestFlush() {
        if (ended || waitingWritable) return;
        if (!thread->InTurn()) return Flush();
        if (!dirty) {
            dirty = true;
            thread->MarkDirty(shared_from_this());
        }
    }

    // `bytes` of the queue went out: drop the frames that are whole.
    void Written(size_t bytes) {
        size_t left = sentOfFront + bytes;
        sentOfFront = 0;
        while (!queue.empty()) {
            Outgoing& front = queue.front();
            const size_t size = front.headSize + front.payload->size();
            if (left < size) {
                sentOfFront = left;
                return;
            }
            left -= size;
            if (front.opcode == Opcode::Text) {
                queuedBytes -= front.payload->size();
                MessageCounters::Add(thread->Counters(*shared).sent, 1);
            } else if (front.opcode == Opcode::Close) {
                // The close frame is out: send nothing more, and read on until the client closes too.
                boost::system::error_code ignored;
                socket.shutdown(Socket::shutdown_send, ignored);
            }
            queue.pop_front();
        }
    }

    void WaitWritable() {
        waitingWritable = true;
        socket.async_wait(Socket::wait_write, [self = shared_from_this(),
                                               socketNumber = attachment](boost::system::error_code ec) {
            if (socketNumber != self->attachment) return;
            self->waitingWritable = false;
            if (self->ended) return;
            if (ec) return self->End(ec, "write");
            {
                SessionThread::Turn turn(*self->thread);
                self->Flush();
            }
            if (self->moveTo && !self->waitingWritable) self->PostRelocate();
        });
    }

    // Closes with a code the client can read; the seat is given up at once. The close frame follows the
    // replies already queued (at most --max-send-queue-bytes, and the client has the handshake timeout to
    // read them), except when the queue itself is the trouble; the connection ends when the client closes
    // its side, or after the handshake timeout.
    void Close(uint16_t code, const std::string& reason, CloseCause cause) {
        if (closing || ended) return;
        if (detached) {
            // No connection to tell: the session just ends (at shutdown, without a word to the others).
            detached = false;
            ended = true;
            // Its connection's end was counted when it broke.
            shared->metrics.held.fetch_sub(1, std::memory_order_relaxed);
            LeaveLobby(/*tellOthers=*/cause != CloseCause::Shutdown);
            return;
        }
        closing = true;
        shared->metrics.CountClose(cause);
        if (cause == CloseCause::Shutdown || cause == CloseCause::Client || code == CloseCode::Normal) {
            spdlog::debug("closing connection {} ({}): {} {}", id, remote, code, reason);
        } else {
            spdlog::info("closing connection {} ({}): {} {}", id, remote, code, reason);
        }
        // At shutdown everyone is closed: telling a player that the other left would hand it a win.
        LeaveLobby(/*tellOthers=*/cause != CloseCause::Shutdown);
        if (cause == CloseCause::SlowReader || cause == CloseCause::Memory) DropQueued();
        reader.Release();  // a closing connection reads no more messages
        closeDeadline = Clock::now() + shared->settings.handshakeTimeout;
        QueueControl(Opcode::Close, frames::ClosePayload(code, reason));
        Account();
    }

    // The connection is over: free the seat and count how it ended, once.
    void End(beast::error_code ec, const char* during) {
        if (ended || detached) return;
        if (!closing && resumable && accepted && !handshake && !shared->stopping.load() &&
            log.KeepsAllUnacknowledged()) {
            return Detach(ec, during);
        }
        ended = true;
        if (!closing) {
            CloseCause cause = CauseOfError(ec);
            shared->metrics.CountClose(cause);
            if (cause == CloseCause::Idle) {
                spdlog::info("closed connection {} ({}): no data within the timeout", id, remote);
            } else if (cause == CloseCause::Error) {
                spdlog::warn("connection {} ({}) failed during {}: {}", id, remote, during, ec.message());
            } else {
                spdlog::debug("connection {} ({}) ended during {}: {}", id, remote, during, ec.message());
            }
        }
        LeaveLobby();
        sentOfFront = 0;
        DropQueued();
        reader.Release();
        Account();
        boost::system::error_code ignored;
        if (handshake) {
            beast::get_lowest_layer(*handshake).close();
        } else {
            socket.close(ignored);
        }
    }

    // Publishes what this session holds (unfinished frames, its send queue) in Metrics::buffered, and
    // sheds the largest holders when all sessions together hold more than --max-buffered-bytes.
    void Account() {
        // A queued frame costs its node and its payload's allocation besides the payload itself.
        constexpr size_t FrameOverhead = sizeof(Outgoing) + 64;
        const size_t now = ended ? 0 : reader.Held() + queuedBytes + queue.size() * FrameOverhead;
        const size_t before = held.load(std::memory_order_relaxed);
        if (now == before) return;
        held.store(now, std::memory_order_relaxed);
        const auto change = static_cast<int64_t>(now) - static_cast<int64_t>(before);
        const int64_t total = shared->metrics.buffered.fetch_add(change, std::memory_order_relaxed) + change;
        const auto limit = static_cast<int64_t>(shared->settings.maxBufferedBytes);
        if (change > 0 && total > limit) shared->ShedBuffers();
    }

    // Frees what waits to be written, but not a frame that is partly written.
    void DropQueued() {
        while (queue.size() > (sentOfFront > 0 ? 1u : 0u)) {
            if (queue.back().opcode == Opcode::Text) queuedBytes -= queue.back().payload->size();
            queue.pop_back();
        }
    }

    void LeaveLobby(bool tellOthers = true) {
        if (leftLobby) return;
        leftLobby = true;
        if (resumable) shared->resumes.Revoke(id);
        shared->lobby.Remove(*this, outbox);
        if (!tellOthers) outbox.clear();
        SendOutbox();
    }

    std::shared_ptr<Shared> shared;
    SessionThread* thread;  // the one the session is served on
    // The same, for other threads, or none while the session moves; changed under inboxMutex.
    std::atomic<SessionThread*> home;
    std::atomic<uint64_t> residence{0};  // threads left so far
    std::optional<size_t> moveTo;        // the home of the room just joined, until the session is there
    std::mutex inboxMutex;
    std::vector<Task> inbox;                                 // for the session's thread, from others
    Socket socket;                                           // once the upgrade is answered
    std::optional<websocket::stream<HttpStream>> handshake;  // until then
    std::unique_ptr<ConnectionSlot> slot;
    const uint64_t id;
    std::string remote;      // changes with a resume
    std::string addressKey;  // the same
    const bool overLimit;
    // Read but not yet handled: bytes that came with the upgrade request, or that followed a join.
    std::string unread;
    frames::FrameReader reader;
    Outbox outbox;
    std::deque<Outgoing> queue;
    size_t sentOfFront = 0;         // bytes of the first queued frame already written
    size_t queuedBytes = 0;         // of the messages queued, for the slow-reader limit
    std::atomic<size_t> held{0};    // what Account last counted in Metrics::buffered
    std::atomic<bool> shed{false};  // chosen to be closed for the buffers' limit
    double tokens;
    Clock::time_point lastRefill;
    Clock::time_point drainedAt;  // when a read last found the socket empty
    bool waited = true;           // the socket was empty and waited for bytes since (not read on in a row)
    Clock::time_point lastHeard;  // the last byte from the client
    Clock::time_point closeDeadline;
    bool pingSent = false;  // a keep-alive ping since the last byte heard
    Clock::time_point pingSentAt;
    bool accepted = false;
    bool dirty = false;  // waits for the end of the turn to be flushed
    bool waitingWritable = false;
    bool closing = false;
    bool ended = false;
    bool leftLobby = false;
    // Resuming (docs/protocol.md): what the session sent and received, numbered, and its connection's state.
    SessionLog log;
    bool greeted = false;           // said hello, or resumed a held session
    bool resumable = false;         // has a token: its connection may end without the session
    bool tokenUnconfirmed = false;  // resumed, and the client has not yet shown it read the new token
    bool detached = false;          // held for a resume, without a connection
    Clock::time_point graceEnd;
    uint64_t attachment = 0;  // counts the sockets the session has had and let go
    bool ackTimerArmed = false;
    struct Resuming {
        std::shared_ptr<WebSocketSession> session;
        uint64_t id = 0;
        std::string token;
        uint32_t seq = 0;
        uint32_t t = 0;
    };
    std::optional<Resuming> resuming;  // this connection resumes that session: its socket goes there
    bool asking = false;  // a request waits for the cluster's answer: nothing more is read meanwhile
};

void SessionThread::FlushDirty() {
    // Flushing may end a connection, whose leaving queues notices for others: flush until none is left.
    ++depth;
    while (!dirty.empty()) {
        std::swap(dirty, flushing);
        for (auto& session : flushing) session->Flush();
        flushing.clear();
    }
    --depth;
}

void SessionThread::Sweep() {
    {
        Turn turn(*this);
        const Clock::time_point now = Clock::now();
        lastSweep = now;
        if (sweepCursor >= sessions.size()) sweepCursor = 0;
        const size_t slice = (sessions.size() + SweepSlices - 1) / SweepSlices;
        for (size_t looked = 0; looked < slice && sweepCursor < sessions.size(); ++looked) {
            auto session = sessions[sweepCursor].session.lock();
            // A session that moved on belongs to another thread: nothing of it but its residence is read.
            if (!session || session->Residence() != sessions[sweepCursor].residence || session->Ended()) {
                // The last one takes its place and is looked at now: it was not yet in this round.
                sessions[sweepCursor] = std::move(sessions.back());
                sessions.pop_back();
                continue;
            }
            session->Tick(now);
            ++sweepCursor;
        }
    }
    if (sessions.empty()) {
        sweeping = false;
    } else {
        ArmSweep();
    }
}

// Plain HTTP until a request asks for a WebSocket.
class HttpConnection : public Closable, public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(std::shared_ptr<Shared> sharedState, Socket socket, uint64_t connectionId,
                   bool isOverLimit)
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
        http::async_read(
            stream, buffer, *parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
    }

    void OnRequest(beast::error_code ec) {
        if (ec) {
            if (ec == beast::error::timeout) {
                shared->metrics.CountClose(CloseCause::Idle);
                spdlog::info("closed connection {} ({}): no complete request within the handshake timeout",
                             id, remote);
                return;
            }
            if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message) {
                // A request that breaks HTTP's rules or its size limits: the client's mistake.
                shared->metrics.CountClose(CloseCause::BadRequest);
                spdlog::info("closed connection {} ({}): bad HTTP request: {}", id, remote, ec.message());
                return;
            }
            if (ec != http::error::end_of_stream && ec != asio::error::operation_aborted) {
                spdlog::debug("connection {} ({}) HTTP read ended: {}", id, remote, ec.message());
            }
            return;
        }
        if (websocket::is_upgrade(parser->get())) {
            if (shared->stopping.load()) return;
            if (!frames::IsWebSocketKey(parser->get()[http::field::sec_websocket_key])) {
                return Refuse(parser->get(), "Sec-WebSocket-Key is not 16 bytes of base64");
            }
            upgraded = true;
            shared->Unregister(id);
            std::string key;
            std::string label = remote;
            if (auto client =
                    ClientAddress(stream.socket(), parser->get(), shared->settings.clientAddressHeader)) {
                key = AddressKeyOf(*client);
                if (!shared->settings.clientAddressHeader.empty())
                    label = client->to_string() + " via " + remote;
            }
            // The parser stops at the request's end: what the buffer holds past it are the client's first
            // frames.
            auto session = std::make_shared<WebSocketSession>(shared, std::move(stream), std::move(slot), id,
                                                              std::move(label), std::move(key), overLimit,
                                                              beast::buffers_to_string(buffer.data()));
            session->Accept(parser->release());
            return;
        }
        shared->metrics.httpRequests.fetch_add(1, std::memory_order_relaxed);
        Respond(parser->get());
    }

    // An upgrade the server will not answer: 400, and the connection ends.
    void Refuse(const http::request<http::string_body>& request, std::string_view why) {
        shared->metrics.CountClose(CloseCause::BadRequest);
        spdlog::info("refused the upgrade of connection {} ({}): {}", id, remote, why);
        auto response =
            std::make_shared<http::response<http::string_body>>(http::status::bad_request, request.version());
        response->set(http::field::server, ServerName);
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->keep_alive(false);
        response->body() = std::string(why) + "\n";
        response->prepare_payload();
        http::async_write(stream, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              beast::error_code ignored;
                              self->stream.socket().shutdown(Socket::shutdown_send, ignored);
                          });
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
            // A server of a cluster whose Redis is away still serves its own rooms: degraded, not down.
            response->result(http::status::ok);
            response->body() = shared->settings.cluster ? shared->settings.cluster->Health() : "ok";
        } else if (target == "/metrics") {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            response->body() = shared->MetricsText();
        } else if (!shared->settings.staticDir.empty()) {
            StaticReply file =
                ServeStaticFile(shared->settings.staticDir, target, request[http::field::if_none_match],
                                request[http::field::if_modified_since]);
            response->result(static_cast<http::status>(file.status));
            for (const auto& [name, value] : file.headers) response->set(name, value);
            response->body() = std::move(file.body);
        } else {
            response->result(http::status::not_found);
            response->body() = "not found\n";
        }
        // A 304 carries no body, and no length of one.
        if (response->result() != http::status::not_modified) {
            if (!response->has_content_length() &&
                response->find(http::field::content_type) == response->end()) {
                response->set(http::field::content_type, "text/plain; charset=utf-8");
            }
            response->prepare_payload();
        }
        if (request.method() == http::verb::head) response->body().clear();
        http::async_write(stream, *response,
                          [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                              if (ec) return;
                              if (response->keep_alive()) return self->ReadRequest();
                              beast::error_code ignored;
                              self->stream.socket().shutdown(Socket::shutdown_send, ignored);
                          });
    }

    std::shared_ptr<Shared> shared;
    std::string remote;
    HttpStream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::unique_ptr<ConnectionSlot> slot;
    const uint64_t id;
    const bool overLimit;
    bool upgraded = false;
};

}  // namespace

void StartConnection(const std::shared_ptr<Shared>& shared, Socket socket, uint64_t id) {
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
        const int64_t second =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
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
