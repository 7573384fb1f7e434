// The listener and the I/O threads. Each thread runs its own io_context; accepted connections are dealt
// out in turn, and a connection that joins a room moves to the room's thread (Session.cpp).

#include "server/Server.h"

#include <sys/resource.h>
#include <unistd.h>

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <fstream>
#include <system_error>
#include <thread>

#include "server/RepeatLimiter.h"
#include "server/ServerInternals.h"

namespace server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace detail {

const char* CauseName(CloseCause cause) {
    switch (cause) {
        case CloseCause::Client:
            return "client";
        case CloseCause::Dropped:
            return "dropped";
        case CloseCause::Shutdown:
            return "shutdown";
        case CloseCause::Malformed:
            return "malformed";
        case CloseCause::Invalid:
            return "invalid";
        case CloseCause::Binary:
            return "binary";
        case CloseCause::TooBig:
            return "too_big";
        case CloseCause::Rate:
            return "rate";
        case CloseCause::Limit:
            return "limit";
        case CloseCause::NotInRoom:
            return "not_in_room";
        case CloseCause::JoinFailures:
            return "join_failures";
        case CloseCause::SlowReader:
            return "slow_reader";
        case CloseCause::Full:
            return "full";
        case CloseCause::Idle:
            return "idle";
        case CloseCause::ResumeRefused:
            return "resume_refused";
        case CloseCause::ResumedElsewhere:
            return "resumed_elsewhere";
        case CloseCause::BadRequest:
            return "bad_request";
        case CloseCause::Memory:
            return "memory";
        case CloseCause::Error:
            return "error";
        case CloseCause::Count:
            break;
    }
    return "error";
}

// Only a weak reference is kept, so the table never keeps a connection alive. The entry stays
// until Unregister, even after its object is gone; a second Register under the same id replaces
// the first.
void Shared::Register(uint64_t id, std::weak_ptr<Closable> closable) {
    std::lock_guard lock(liveMutex);
    live[id] = std::move(closable);
}

void Shared::Unregister(uint64_t id) {
    std::lock_guard lock(liveMutex);
    live.erase(id);
}

// Collects strong references under the lock and calls Shutdown after letting it go, so that a
// Shutdown that leads to Unregister finds the mutex free.
void Shared::ShutdownAll() {
    std::vector<std::shared_ptr<Closable>> all;
    {
        std::lock_guard lock(liveMutex);
        for (auto& [id, weak] : live) {
            if (auto closable = weak.lock()) all.push_back(std::move(closable));
        }
    }
    for (auto& closable : all) closable->Shutdown();
}

// Closes the largest buffer holders until the rest fit the limit. The shedding flag lets one
// thread at a time in without making the others wait, and its acquire and release pair also guards
// lastShed. Each way out past the first must clear the flag, or no later call would shed anything.
void Shared::ShedBuffers() {
    if (shedding.exchange(true, std::memory_order_acquire)) return;  // another thread is at it
    const Clock::time_point now = Clock::now();
    if (now - lastShed < std::chrono::milliseconds(10)) {
        // What the last round closed is still being freed on the sessions' threads.
        shedding.store(false, std::memory_order_release);
        return;
    }
    lastShed = now;
    std::vector<std::shared_ptr<Closable>> all;
    {
        // A session may end as its last reference goes: only after the lock is let go.
        std::lock_guard lock(liveMutex);
        all.reserve(live.size());
        for (auto& [id, weak] : live) {
            if (auto closable = weak.lock()) all.push_back(std::move(closable));
        }
    }
    std::vector<std::pair<size_t, Closable*>> holders;
    size_t total = 0;
    for (const auto& closable : all) {
        if (const size_t bytes = closable->Buffered()) {
            holders.emplace_back(bytes, closable.get());
            total += bytes;
        }
    }
    std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const size_t limit = settings.maxBufferedBytes;
    size_t shed = 0;
    // The total goes down by what each holder had when counted, without waiting for the memory to
    // be freed. With a limit of 100 and holders of 60, 50 and 20, the total of 130 falls to 70
    // after the first, and the other two stay.
    for (const auto& [bytes, holder] : holders) {
        if (total <= limit) break;
        holder->Shed();
        total -= bytes;
        ++shed;
    }
    if (shed > 0) {
        spdlog::warn("buffers over --max-buffered-bytes {}: closing the {} largest holder(s)", limit, shed);
    }
    shedding.store(false, std::memory_order_release);
}

size_t Shared::LiveCount() {
    std::lock_guard lock(liveMutex);
    return live.size();
}

// Builds the whole page in the Prometheus text format. The counters are read one by one with
// relaxed loads while other threads go on counting, so each value stands by itself and the lines
// need not agree with one another.
std::string Shared::MetricsText() {
    const size_t rooms = lobby.RoomCount();
    const size_t peers = lobby.PeerCount();
    auto relaxed = [](const auto& counter) { return counter.load(std::memory_order_relaxed); };
    auto summed = [&](std::atomic<uint64_t> MessageCounters::*counter) {
        uint64_t sum = 0;
        for (const auto& counters : messageCounters) sum += relaxed((*counters).*counter);
        return sum;
    };
    std::string out;
    // Writes the HELP and TYPE lines with each sample, so it fits only a metric with a single
    // sample. Those split by cause write the two lines once by hand and then a line for each
    // label.
    auto metric = [&](const char* name, const char* type, const char* help, auto value) {
        out += fmt::format("# HELP {0} {1}\n# TYPE {0} {2}\n{0} {3}\n", name, help, type, value);
    };
    metric("moonfold_connections", "gauge", "Open TCP connections (HTTP and WebSocket).",
           relaxed(metrics.connections));
    metric("moonfold_sessions", "gauge", "Open WebSocket sessions.", relaxed(metrics.sessions));
    metric("moonfold_players", "gauge", "Sessions that have said hello.", peers);
    metric("moonfold_rooms", "gauge", "Rooms that exist.", rooms);
    metric("moonfold_connections_accepted_total", "counter", "TCP connections accepted.",
           relaxed(metrics.accepted));
    metric("moonfold_http_requests_total", "counter", "HTTP requests answered.",
           relaxed(metrics.httpRequests));
    metric("moonfold_messages_received_total", "counter", "WebSocket messages received.",
           summed(&MessageCounters::received));
    metric("moonfold_bytes_received_total", "counter", "Bytes of WebSocket messages received.",
           summed(&MessageCounters::bytesReceived));
    metric("moonfold_messages_relayed_total", "counter", "Messages relayed from one client to another.",
           summed(&MessageCounters::relayed));
    metric("moonfold_bytes_relayed_total", "counter", "Bytes of messages relayed from one client to another.",
           summed(&MessageCounters::bytesRelayed));
    metric("moonfold_messages_sent_total", "counter", "WebSocket messages written, replies included.",
           summed(&MessageCounters::sent));
    metric("moonfold_sessions_moved_total", "counter", "Sessions handed to the I/O thread of their room.",
           relaxed(metrics.moved));
    metric("moonfold_buffered_bytes", "gauge", "Bytes held for unfinished frames and send queues.",
           relaxed(metrics.buffered));
    metric("moonfold_held_sessions", "gauge", "Sessions held for a resume, without a connection.",
           relaxed(metrics.held));
    metric("moonfold_session_drops_total", "counter",
           "Connections that ended without leave or a close frame and left their session held.",
           relaxed(metrics.drops));
    metric("moonfold_session_resumes_total", "counter", "Held sessions taken back by a new connection.",
           relaxed(metrics.resumes));
    metric("moonfold_session_resumes_refused_total", "counter",
           "Resumes refused: a token that holds no session, or a session that cannot replay what was missed.",
           relaxed(metrics.refused));
    metric("moonfold_messages_replayed_total", "counter", "Kept messages sent again after a resume.",
           relaxed(metrics.replayed));
    out +=
        "# HELP moonfold_held_sessions_expired_total Held sessions given up, by cause.\n"
        "# TYPE moonfold_held_sessions_expired_total counter\n";
    out += fmt::format("moonfold_held_sessions_expired_total{{cause=\"grace\"}} {}\n",
                       relaxed(metrics.expiredGrace));
    out += fmt::format("moonfold_held_sessions_expired_total{{cause=\"queue\"}} {}\n",
                       relaxed(metrics.expiredQueue));
    if (settings.cluster) out += settings.cluster->MetricsText();
    out +=
        "# HELP moonfold_closes_total Connections ended, by cause.\n# TYPE moonfold_closes_total counter\n";
    for (size_t i = 0; i < metrics.closes.size(); ++i) {
        out += fmt::format("moonfold_closes_total{{cause=\"{}\"}} {}\n",
                           CauseName(static_cast<CloseCause>(i)), relaxed(metrics.closes[i]));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Whole seconds and microseconds are added up apart: 2.7 s of user and 1.6 s of system time
    // give 3 + 1300000 / 1e6 = 4.3.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    metric("process_cpu_seconds_total", "counter", "User and system CPU time of the process.",
           fmt::format("{:.6f}", cpu));
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    // The first two numbers of statm are the total and the resident size in pages: 2560 resident
    // pages of 4096 bytes are 10485760 bytes. When the file cannot be read, the metric is left out
    // rather than shown as 0.
    if (statm >> pages >> resident) {
        metric("process_resident_memory_bytes", "gauge", "Resident memory of the process.",
               resident * sysconf(_SC_PAGESIZE));
    }
    return out;
}

}  // namespace detail

namespace {

// A handler queued on one thread's context may hold a session whose socket now belongs to another's (one
// that moved to its room's thread): every context drops its handlers while all of them still exist.
class IoContext : public asio::io_context {
  public:
    using asio::io_context::io_context;
    // shutdown is protected in asio's base class. It destroys the queued handlers without running
    // them, so it is called only once no thread runs a context any more.
    void DropHandlers() { shutdown(); }
};

}  // namespace

// Owns the contexts, their threads and the listener. The acceptor and its retry timer live on the
// first context, so the accept handlers all run on one thread and use nextContext, nextId and
// acceptFailures without a lock. Stop and Wait must be called from outside the I/O threads: Stop
// joins them, which a thread cannot do to itself.
class Server::Impl {
  public:
    explicit Impl(ServerSettings settings) : shared(std::make_shared<detail::Shared>(std::move(settings))) {
        const int threadCount = std::max(1, shared->settings.threads);
        for (int i = 0; i < threadCount; ++i) {
            // One thread per context: no locking inside asio.
            contexts.push_back(std::make_unique<IoContext>(1));
            // Keeps run() from returning while a context has nothing to do; Stop lets the guards
            // go.
            guards.emplace_back(contexts.back()->get_executor());
            shared->contexts.push_back(contexts.back().get());
        }
        acceptor.emplace(*contexts.front());
        retryTimer.emplace(*contexts.front());
    }

    void Start() {
        const ServerSettings& s = shared->settings;
        try {
            tcp::endpoint endpoint(asio::ip::make_address(s.host), s.port);
            acceptor->open(endpoint.protocol());
            acceptor->set_option(asio::socket_base::reuse_address(true));
            acceptor->bind(endpoint);
            acceptor->listen(asio::socket_base::max_listen_connections);
        } catch (const boost::system::system_error& e) {
            boost::system::error_code ignored;
            // Closing lets a later Start open the acceptor again; an error of the close itself is
            // ignored so that the first one is reported.
            acceptor->close(ignored);
            throw std::system_error(e.code(), fmt::format("cannot listen on {}:{}", s.host, s.port));
        }
        // Read back from the socket, because a configured port of 0 lets the system choose one.
        port = acceptor->local_endpoint().port();
        spdlog::info("room service listening on {}:{} with {} thread(s)", s.host, port, contexts.size());
        // The first accept is queued before any I/O thread runs, so nothing else can touch the
        // acceptor yet.
        Accept();
        for (size_t i = 0; i < contexts.size(); ++i) threads.emplace_back([this, i] { Run(i); });
        if (s.cluster) s.cluster->Start(port);
        started = true;
    }

    // The steps depend on their order: close the listener, ask the sessions to close, wait, stop
    // the contexts, join, and only then drop what is still queued. stopMutex is held throughout,
    // so a second caller returns only after the first has finished, and finds stopped set.
    void Stop() {
        std::lock_guard stopLock(stopMutex);
        if (!started || stopped) return;
        shared->stopping = true;
        // Out of the cluster's directory first, so that no client is sent here any more.
        if (shared->settings.cluster) shared->settings.cluster->Stop();
        // Posted because the acceptor and the timer may only be touched on their own thread. The
        // close ends a waiting accept with operation_aborted, and the cancel does the same to a
        // waiting retry.
        asio::post(*contexts.front(), [this] {
            boost::system::error_code ec;
            acceptor->close(ec);
            retryTimer->cancel();
        });
        shared->ShutdownAll();
        guards.clear();
        // Give closing handshakes their time, then cut what is left.
        auto deadline = std::chrono::steady_clock::now() + shared->settings.shutdownGrace;
        while (shared->LiveCount() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (auto& context : contexts) context->stop();
        for (auto& thread : threads) thread.join();
        threads.clear();
        for (auto& context : contexts) context->DropHandlers();
        stopped = true;
        spdlog::info("room service stopped");
        std::lock_guard lock(stateMutex);
        finished = true;
        stateChanged.notify_all();
    }

    // Returns after a Stop from another thread, or rethrows after a failed I/O thread. stateMutex
    // is let go before Stop, which takes it to set finished; holding it here would deadlock. After
    // a normal stop, this Stop only waits for the other caller to leave.
    void Wait() {
        {
            std::unique_lock lock(stateMutex);
            stateChanged.wait(lock, [this] { return finished || failure; });
        }
        Stop();
        std::lock_guard lock(stateMutex);
        if (failure) std::rethrow_exception(failure);
    }

    uint16_t Port() const { return port; }
    std::string MetricsText() const { return shared->MetricsText(); }

  private:
    // Keeps one accept pending at a time, and each success queues the next. The socket is created
    // on the target context, though the handler runs on the acceptor's. With 4 contexts the turns
    // go 0, 1, 2, 3, 0; a failed accept uses up its turn too.
    void Accept() {
        asio::io_context& target = *contexts[nextContext++ % contexts.size()];
        acceptor->async_accept(target, [this](boost::system::error_code ec, detail::Socket socket) {
            // is_open covers an accept or a retry that was already complete when Stop closed the
            // acceptor: its handler still runs, without operation_aborted, and must not go on.
            if (ec == asio::error::operation_aborted || !acceptor->is_open()) return;
            if (ec) {
                // Out of descriptors or a similar passing trouble: keep serving, try again shortly, and
                // say so once an interval, not at every attempt.
                if (const uint64_t failures = acceptFailures.Note(std::chrono::steady_clock::now())) {
                    const auto seconds =
                        std::chrono::duration_cast<std::chrono::seconds>(acceptFailures.Interval());
                    if (failures == 1) {
                        spdlog::warn("accept failed: {} (retrying; told once every {} s while it lasts)",
                                     ec.message(), seconds.count());
                    } else {
                        spdlog::warn("accept failed {} times in the last {} s: {}", failures, seconds.count(),
                                     ec.message());
                    }
                }
                // The pause keeps a lasting failure from turning into a busy loop: at the
                // descriptor limit an accept fails again at once.
                retryTimer->expires_after(std::chrono::milliseconds(100));
                retryTimer->async_wait([this](boost::system::error_code timerEc) {
                    if (!timerEc) Accept();
                });
                return;
            }
            if (const uint64_t failures = acceptFailures.Flush()) {
                spdlog::warn("accepting again, after {} more failed attempts", failures);
            }
            detail::StartConnection(shared, std::move(socket), nextId++);
            Accept();
        });
    }

    // An exception escaping a handler must not leave a deaf server behind: record it and let Wait end.
    void Run(size_t index) {
        // run() passes on what a handler throws, and this thread then ends while the others go on.
        // Only the first failure is kept, for Wait to rethrow.
        try {
            contexts[index]->run();
        } catch (...) {
            spdlog::critical("an I/O thread of the room service failed");
            std::lock_guard lock(stateMutex);
            if (!failure) failure = std::current_exception();
            stateChanged.notify_all();
        }
    }

    std::shared_ptr<detail::Shared> shared;
    // Declared before the guards, the acceptor and the timer, which are therefore destroyed first,
    // while their contexts still exist.
    std::vector<std::unique_ptr<IoContext>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> retryTimer;
    RepeatLimiter acceptFailures{std::chrono::seconds(10)};
    std::vector<std::thread> threads;
    size_t nextContext = 0;
    uint64_t nextId = 1;
    uint16_t port = 0;
    bool started = false;
    bool stopped = false;
    std::mutex stopMutex;
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool finished = false;
    std::exception_ptr failure;
};

Server::Server(ServerSettings settings) : impl(std::make_unique<Impl>(std::move(settings))) {}
// Joins the threads before Impl goes, since destroying a std::thread that is still joinable ends
// the process. Stop returns at once when the server never started or has already stopped.
Server::~Server() {
    impl->Stop();
}
void Server::Start() {
    impl->Start();
}
uint16_t Server::Port() const {
    return impl->Port();
}
void Server::Stop() {
    impl->Stop();
}
void Server::Wait() {
    impl->Wait();
}
std::string Server::MetricsText() const {
    return impl->MetricsText();
}

}  // namespace server
