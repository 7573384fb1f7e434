// moonfold-loadgen: pairs of clients in rooms of two, each relaying "others" calls to its partner through
// the room service at a steady rate. Prints one line:
//   relay_p50_us=… relay_p99_us=… tcp_rtt_p50_us=… tcp_rtt_p99_us=… lost=… cpu_us_per_msg=…
//   echo_cpu_us_per_msg=… generator_busy=… redirects=… join_p50_us=… join_p99_us=…
// relay: send to receipt through the service, by the monotonic clock, over the calls sent in the measured
// window; tcp_rtt: a raw loopback TCP echo pinged once a millisecond during the same window; echo_cpu: the
// CPU its echo thread spends per message, the floor this machine sets; lost: calls sent in
// the window that never arrived; cpu: the service's own CPU time over the window (process_cpu_seconds_total
// from its /metrics at the window's two ends) per message it counted as relayed in the window
// (moonfold_messages_relayed_total) - nothing of the generator is in it; generator_busy: the CPU the
// generator processes spent in the window over what their I/O threads could have spent (near 1: the
// generator, not the service, sets the figures); join: a joiner's join sent to its joined received, over
// every room's set-up; redirects: joins the service sent to another server (with --servers URL1,URL2,...,
// servers of one cluster, each room's creator starts on one server and its joiner on the next, so every
// pair meets across servers and the join figures include following the redirect; cpu then adds up every
// server's /metrics). Without --server it starts
// build/server/moonfold-server in a child process. Figures and how they were taken: docs/operations.md,
// "Capacity".
//
// Every client is a descriptor, and one process may hold only so many: the clients are spread over as many
// generator processes as the descriptor limit asks for. They share the measured window by the system's
// monotonic clock and send their samples back through pipes.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "LoadGen.h"
#include "net/ServiceUrl.h"
#include "net/wire/Messages.h"

namespace loadgen {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: the same in every process of the machine
using namespace std::chrono_literals;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

void SleepUntilUs(int64_t us) {
    const int64_t now = NowUs();
    if (us > now) std::this_thread::sleep_for(std::chrono::microseconds(us - now));
}

// The measured run, in microseconds of the monotonic clock: warm-up from `start`, measured calls from
// `measureStart` to `measureEnd`, then nothing more is sent.
struct Window {
    int64_t start = 0;
    int64_t measureStart = 0;
    int64_t measureEnd = 0;
};

// What one I/O thread of a generator measured.
struct ThreadStats {
    std::vector<uint32_t> latencyUs;
    std::vector<uint32_t> joinUs;  // a joiner's join sent to its joined received, redirect included
    uint64_t redirects = 0;
    uint64_t measuredSent = 0;
    uint64_t measuredReceived = 0;
    uint64_t failures = 0;
};

std::atomic<bool> finished{false};  // the run is over: closing connections is no failure

class Generator;

// Where a client connects: the server's address and the Host its upgrade request names.
struct Target {
    tcp::endpoint endpoint;
    std::string host;  // HOST:PORT
    std::string path = "/";
};

class Client : public std::enable_shared_from_this<Client> {
  public:
    Client(Generator& owner, asio::io_context& io, ThreadStats& threadStats, int roomIndex, bool isCreator)
        : generator(owner), ws(io), timer(io), stats(threadStats), room(roomIndex), creator(isCreator) {}

    void Start(const Target& target);
    // A joiner sent here by a redirect: it joins with the reservation, and its join counts from `since`.
    void Redirected(std::string seat, int64_t since) {
        reservation = std::move(seat);
        joinSentUs = since;
    }
    void StartSending(const Window& window);

  private:
    void OnMessage(std::string_view text);
    void Send(std::string text) {
        queue.push_back(std::move(text));
        if (!writing) WriteNext();
    }
    void WriteNext() {
        writing = true;
        ws.async_write(asio::buffer(queue.front()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                           self->writing = false;
                           self->queue.pop_front();
                           if (ec) return self->Fail("write", ec);
                           if (!self->queue.empty()) self->WriteNext();
                       });
    }
    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (!finished.load() && !self->retired) self->Fail("read", ec);
                return;
            }
            std::string_view text(static_cast<const char*>(self->buffer.data().data()), self->buffer.size());
            self->OnMessage(text);
            self->buffer.consume(self->buffer.size());
            self->Read();
        });
    }
    void Tick();
    void Fail(const char* what, beast::error_code ec);

    Generator& generator;
    websocket::stream<beast::tcp_stream> ws;
    asio::steady_timer timer;
    beast::flat_buffer buffer;
    std::deque<std::string> queue;
    ThreadStats& stats;
    Window window;
    const int room;
    const bool creator;
    bool writing = false;
    bool failed = false;
    bool setUp = false;
    bool retired = false;  // redirected: a new client took over
    std::optional<std::string> reservation;
    int64_t joinSentUs = 0;
    int32_t sequence = 0;
};

// The clients of rooms [firstRoom, endRoom), on `threads` I/O threads.
class Generator {
  public:
    Generator(Settings s, int first, int end) : settings(std::move(s)), firstRoom(first), endRoom(end) {
        for (int i = 0; i < settings.threads; ++i) {
            contexts.push_back(std::make_unique<asio::io_context>(1));
            guards.emplace_back(contexts.back()->get_executor());
            stats.push_back(std::make_unique<ThreadStats>());
        }
        for (const Settings::Server& server : settings.servers) targets.push_back(TargetOf(server));
        nextRoom = firstRoom;
    }

    static Target TargetOf(const Settings::Server& server) {
        return {tcp::endpoint(asio::ip::make_address(ResolveHost(server.host)), server.port),
                server.host + ":" + std::to_string(server.port), server.path};
    }

    static std::string ResolveHost(const std::string& host) {
        asio::io_context context;
        tcp::resolver resolver(context);
        return resolver.resolve(host, "0").begin()->endpoint().address().to_string();
    }

    int Rooms() const { return endRoom - firstRoom; }

    // Connects every pair, a bounded number at a time; returns once every room holds two players or failed.
    void Setup() {
        for (auto& c : contexts) threads.emplace_back([&c] { c->run(); });
        const int inFlight = std::min(Rooms(), 200);
        for (int i = 0; i < inFlight; ++i) StartPair();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ready + failedPairs >= Rooms(); });
    }

    void StartPair() {
        int room = nextRoom.fetch_add(1);
        if (room >= endRoom) return;
        auto creator = std::make_shared<Client>(*this, Context(room), Stats(room), room, true);
        Register(creator);
        asio::post(Context(room), [creator, this, room] { creator->Start(TargetFor(room, true)); });
    }

    // With several servers the joiner starts on the creator's neighbour.
    const Target& TargetFor(int room, bool creator) const {
        const size_t n = targets.size();
        return targets[(static_cast<size_t>(room) + (creator ? 0 : 1)) % n];
    }

    // The joiner of `room` was sent to `url`: a new client goes there with the reservation.
    void Redirect(int room, const std::string& url, std::string reservation, int64_t since) {
        auto parsed = net::ParseServiceUrl(url);
        auto joiner = std::make_shared<Client>(*this, Context(room), Stats(room), room, false);
        joiner->Redirected(std::move(reservation), since);
        Register(joiner);
        if (!parsed || parsed->secure) {
            std::fprintf(stderr, "loadgen: a redirect to %s, which is not ws://\n", url.c_str());
            return PairDone(false);
        }
        joiner->Start(TargetOf({parsed->host, parsed->port, parsed->path}));
    }

    // The creator is in its room: its partner may join now.
    void CreatorReady(int room) {
        auto joiner = std::make_shared<Client>(*this, Context(room), Stats(room), room, false);
        Register(joiner);
        joiner->Start(TargetFor(room, false));
    }

    void PairDone(bool ok) {
        {
            std::lock_guard lock(mutex);
            ++(ok ? ready : failedPairs);
        }
        changed.notify_all();
        StartPair();
    }

    void StartSending(const Window& window) {
        std::lock_guard lock(mutex);
        for (auto& client : clients) client->StartSending(window);
    }

    void Stop() {
        finished = true;
        for (auto& c : contexts) c->stop();
        for (auto& t : threads) t.join();
    }

    int FailedPairs() {
        std::lock_guard lock(mutex);
        return failedPairs;
    }

    const Settings settings;
    std::vector<std::unique_ptr<ThreadStats>> stats;

  private:
    asio::io_context& Context(int room) { return *contexts[static_cast<size_t>(room) % contexts.size()]; }
    ThreadStats& Stats(int room) { return *stats[static_cast<size_t>(room) % stats.size()]; }
    void Register(const std::shared_ptr<Client>& client) {
        std::lock_guard lock(mutex);
        clients.push_back(client);
    }

    const int firstRoom;
    const int endRoom;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::vector<std::thread> threads;
    std::vector<Target> targets;
    std::atomic<int> nextRoom{0};
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    int failedPairs = 0;
    std::vector<std::shared_ptr<Client>> clients;
};

void Client::Start(const Target& target) {
    beast::get_lowest_layer(ws).expires_after(30s);
    beast::get_lowest_layer(ws).async_connect(
        target.endpoint, [self = shared_from_this(), target](beast::error_code ec) {
            if (ec) return self->Fail("connect", ec);
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true), ignored);
            beast::get_lowest_layer(self->ws).expires_never();
            self->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            self->ws.async_handshake(target.host, target.path, [self](beast::error_code handshakeEc) {
                if (handshakeEc) return self->Fail("handshake", handshakeEc);
                self->ws.text(true);
                self->Send(wire::Encode(wire::Hello{"Loadgen-1", 0}));
                self->Read();
            });
        });
}

void Client::OnMessage(std::string_view text) {
    // The hot path: calls from the partner. Read their numbers without a full parse.
    if (text.substr(0, 13) == R"({"op":"call",)") {
        auto open = text.find('[');
        auto close = text.find(']', open);
        if (open == std::string_view::npos || close == std::string_view::npos) return;
        int64_t numbers[4] = {0, 0, 0, 0};
        int n = 0;
        std::string_view list = text.substr(open + 1, close - open - 1);
        size_t pos = 0;
        while (n < 4 && pos <= list.size()) {
            size_t comma = list.find(',', pos);
            std::string item(list.substr(pos, comma == std::string_view::npos ? list.npos : comma - pos));
            numbers[n++] = std::strtoll(item.c_str(), nullptr, 10);
            if (comma == std::string_view::npos) break;
            pos = comma + 1;
        }
        if (n < 4 || numbers[3] != 1) return;  // only calls sent in the measured window count
        const int64_t sentUs = (numbers[1] << 32) | static_cast<uint32_t>(numbers[2]);
        stats.latencyUs.push_back(
            static_cast<uint32_t>(std::clamp<int64_t>(NowUs() - sentUs, 0, UINT32_MAX)));
        ++stats.measuredReceived;
        return;
    }
    auto parsed = wire::ParseServerMessage(text);
    if (!parsed) return;
    if (std::holds_alternative<wire::Welcome>(*parsed.value)) {
        if (creator) {
            Send(wire::Encode(wire::CreateRoom{"lg-" + std::to_string(room), 2, false, true}));
        } else {
            if (!reservation) joinSentUs = NowUs();
            Send(wire::Encode(wire::JoinRoom{"lg-" + std::to_string(room), reservation}));
        }
    } else if (const auto* redirect = std::get_if<wire::Redirect>(&*parsed.value)) {
        if (creator || reservation) return Fail("redirect", {});
        ++stats.redirects;
        retired = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
        generator.Redirect(room, redirect->url, redirect->reservation, joinSentUs);
    } else if (std::holds_alternative<wire::Joined>(*parsed.value)) {
        setUp = true;
        if (creator) {
            generator.CreatorReady(room);
        } else {
            stats.joinUs.push_back(
                static_cast<uint32_t>(std::clamp<int64_t>(NowUs() - joinSentUs, 0, UINT32_MAX)));
            generator.PairDone(true);
        }
    } else if (std::holds_alternative<wire::Failed>(*parsed.value)) {
        Fail("room", {});
    }
}

void Client::StartSending(const Window& runWindow) {
    if (retired) return;
    asio::post(timer.get_executor(), [self = shared_from_this(), runWindow] {
        self->window = runWindow;
        // Spread the clients over the period so that the load is even.
        static thread_local std::mt19937 random(std::random_device{}());
        std::uniform_real_distribution<double> offset(0, 1e6 / self->generator.settings.rate);
        const auto first = Clock::time_point(std::chrono::microseconds(runWindow.start)) +
                           std::chrono::microseconds(static_cast<int64_t>(offset(random)));
        self->timer.expires_at(first);
        self->timer.async_wait([self](beast::error_code ec) {
            if (!ec) self->Tick();
        });
    });
}

void Client::Tick() {
    const int64_t t = NowUs();
    if (failed || t >= window.measureEnd) return;
    const bool measured = t >= window.measureStart;
    char text[160];
    int length = std::snprintf(
        text, sizeof text,
        R"({"op":"call","object":0,"method":"Relay","target":"others","arg":[%d,%d,%d,%d]})", sequence++,
        static_cast<int32_t>(t >> 32), static_cast<int32_t>(t & 0xffffffff), measured ? 1 : 0);
    Send(std::string(text, static_cast<size_t>(length)));
    if (measured) ++stats.measuredSent;
    const auto period = std::chrono::duration<double>(1.0 / generator.settings.rate);
    timer.expires_at(timer.expiry() + std::chrono::duration_cast<Clock::duration>(period));
    timer.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Tick();
    });
}

void Client::Fail(const char* what, beast::error_code ec) {
    if (failed) return;
    failed = true;
    ++stats.failures;
    if (stats.failures <= 3) {
        std::fprintf(stderr, "loadgen: client of room %d: %s failed: %s\n", room, what, ec.message().c_str());
    }
    if (!setUp) generator.PairDone(false);
}

// ---- Generator processes and their pipes ----

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

struct SetupReport {
    int32_t ready = 0;
    int32_t failed = 0;
};

struct ResultHeader {
    uint64_t cpuUs = 0;  // the process's CPU time within the measured window
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t failures = 0;
    uint64_t samples = 0;
    uint64_t redirects = 0;
    uint64_t joinSamples = 0;
};

struct Worker {
    pid_t pid = -1;
    int toWorker = -1;
    int fromWorker = -1;
};

int64_t ProcessCpuUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// The body of one generator process: set up its rooms, report, wait for the window, run it, report.
int RunWorker(const Settings& s, int firstRoom, int endRoom, int in, int out) {
    Generator generator(s, firstRoom, endRoom);
    generator.Setup();
    SetupReport setup{generator.Rooms() - generator.FailedPairs(), generator.FailedPairs()};
    if (!WriteAll(out, &setup, sizeof setup)) return 1;
    Window window;
    if (!ReadAll(in, &window, sizeof window)) return 1;
    generator.StartSending(window);
    SleepUntilUs(window.measureStart);
    const int64_t cpuAtStart = ProcessCpuUs();
    SleepUntilUs(window.measureEnd);
    const int64_t cpuAtEnd = ProcessCpuUs();
    SleepUntilUs(window.measureEnd + 2'000'000);  // let what is in flight arrive
    generator.Stop();

    ResultHeader header;
    header.cpuUs = static_cast<uint64_t>(std::max<int64_t>(0, cpuAtEnd - cpuAtStart));
    std::vector<uint32_t> latencies;
    std::vector<uint32_t> joins;
    for (auto& t : generator.stats) {
        latencies.insert(latencies.end(), t->latencyUs.begin(), t->latencyUs.end());
        joins.insert(joins.end(), t->joinUs.begin(), t->joinUs.end());
        header.sent += t->measuredSent;
        header.received += t->measuredReceived;
        header.failures += t->failures;
        header.redirects += t->redirects;
    }
    header.samples = latencies.size();
    header.joinSamples = joins.size();
    if (!WriteAll(out, &header, sizeof header)) return 1;
    if (!WriteAll(out, latencies.data(), latencies.size() * sizeof(uint32_t))) return 1;
    if (!WriteAll(out, joins.data(), joins.size() * sizeof(uint32_t))) return 1;
    return 0;
}

Worker StartWorker(const Settings& s, int firstRoom, int endRoom) {
    int down[2];
    int up[2];
    if (pipe(down) != 0 || pipe(up) != 0) {
        std::perror("loadgen: pipe");
        std::exit(1);
    }
    Worker worker;
    worker.pid = fork();
    if (worker.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setsid();  // a scheduling group of its own (see StartServer)
        close(down[1]);
        close(up[0]);
        std::fflush(stderr);
        _exit(RunWorker(s, firstRoom, endRoom, down[0], up[1]));
    }
    close(down[0]);
    close(up[1]);
    worker.toWorker = down[1];
    worker.fromWorker = up[0];
    return worker;
}

// ---- The raw TCP round trip, and the CPU an echo of it costs ----

int64_t ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

// A raw TCP echo on loopback, pinged once a millisecond during the measured window.
class EchoProbe {
  public:
    EchoProbe() : acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        server = std::thread([this] {
            tcp::socket peer(context);
            acceptor.accept(peer);
            peer.set_option(tcp::no_delay(true));
            char data[256];
            boost::system::error_code ec;
            int64_t cpuAtStart = -1;
            uint64_t echoed = 0;
            for (;;) {
                size_t n = peer.read_some(asio::buffer(data), ec);
                if (ec) return;
                const int64_t now = NowUs();
                if (now >= window.measureStart && cpuAtStart < 0) cpuAtStart = ThreadCpuUs();
                asio::write(peer, asio::buffer(data, n), ec);
                if (ec) return;
                if (cpuAtStart >= 0 && now < window.measureEnd) {
                    ++echoed;
                    echoCpuUsPerMessage =
                        static_cast<double>(ThreadCpuUs() - cpuAtStart) / static_cast<double>(echoed);
                }
            }
        });
        client.connect(acceptor.local_endpoint());
        client.set_option(tcp::no_delay(true));
    }

    ~EchoProbe() {
        Join();
        boost::system::error_code ec;
        client.close(ec);
        server.join();
    }

    void Start(const Window& runWindow) {
        window = runWindow;
        prober = std::thread([this] {
            std::string message(90, 'x');  // about the size of one relayed call
            char reply[256];
            SleepUntilUs(window.measureStart);
            while (NowUs() < window.measureEnd) {
                const int64_t start = NowUs();
                boost::system::error_code ec;
                asio::write(client, asio::buffer(message), ec);
                size_t got = 0;
                while (!ec && got < message.size())
                    got += client.read_some(asio::buffer(reply, sizeof reply), ec);
                if (ec) return;
                rtts.push_back(static_cast<uint32_t>(NowUs() - start));
                std::this_thread::sleep_for(1ms);
            }
        });
    }

    void Join() {
        if (prober.joinable()) prober.join();
    }

    std::vector<uint32_t> rtts;
    std::atomic<double> echoCpuUsPerMessage{-1};

  private:
    asio::io_context context;
    tcp::acceptor acceptor;
    tcp::socket client{context};
    std::thread server;
    std::thread prober;
    Window window;
};

// ---- The service's own figures ----

struct ServiceFigures {
    double cpuSeconds = -1;
    double relayed = -1;
};

ServiceFigures ReadServerMetrics(const Settings::Server& server, bool quiet) {
    ServiceFigures figures;
    try {
        asio::io_context context;
        beast::tcp_stream stream(context);
        stream.expires_after(10s);
        stream.connect(
            tcp::endpoint(asio::ip::make_address(Generator::ResolveHost(server.host)), server.port));
        http::request<http::empty_body> request(http::verb::get, "/metrics", 11);
        request.set(http::field::host, server.host);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        std::istringstream lines(response.body());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("process_cpu_seconds_total ", 0) == 0)
                figures.cpuSeconds = std::stod(line.substr(26));
            if (line.rfind("moonfold_messages_relayed_total ", 0) == 0)
                figures.relayed = std::stod(line.substr(32));
        }
    } catch (const std::exception& e) {
        if (!quiet) std::fprintf(stderr, "loadgen: cannot read /metrics: %s\n", e.what());
    }
    return figures;
}

// The figures of every server, added up (the first that cannot be read makes them unknown).
ServiceFigures ReadMetrics(const Settings& s, bool quiet = false) {
    ServiceFigures total{0, 0};
    const std::vector<Settings::Server> one = {{s.host, s.port, s.path}};
    for (const Settings::Server& server : s.servers.empty() ? one : s.servers) {
        ServiceFigures figures = ReadServerMetrics(server, quiet);
        if (figures.cpuSeconds < 0 || figures.relayed < 0) return ServiceFigures{};
        total.cpuSeconds += figures.cpuSeconds;
        total.relayed += figures.relayed;
    }
    return total;
}

uint32_t Percentile(std::vector<uint32_t>& values, double p) {
    if (values.empty()) return 0;
    auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// Raises the soft descriptor limit as far as the hard limit allows; returns the limit now in force.
size_t RaiseDescriptorLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            std::fprintf(stderr, "loadgen: soft descriptor limit raised from %llu to %llu\n",
                         static_cast<unsigned long long>(limit.rlim_cur),
                         static_cast<unsigned long long>(limit.rlim_max));
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? size_t{1} << 20 : static_cast<size_t>(limit.rlim_cur);
}

uint16_t FreePort() {
    asio::io_context context;
    tcp::acceptor probe(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return probe.local_endpoint().port();
}

pid_t StartServer(const std::string& program, uint16_t port, int rooms, const ServerOptions& options) {
    std::vector<std::string> args = {"moonfold-server",
                                     "--listen",
                                     "127.0.0.1:" + std::to_string(port),
                                     "--log-level",
                                     "warn",
                                     "--max-connections",
                                     std::to_string(rooms * 2 + 100),
                                     "--threads",
                                     std::to_string(options.threads)};
    if (options.roomsBeforeNextThread > 0) {
        args.push_back("--rooms-before-next-thread");
        args.push_back(std::to_string(options.roomsBeforeNextThread));
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // a load generator that dies takes its server with it
        // Where Linux schedules by session (autogroup, the default on desktops and many servers), the
        // processes of one session share one fair share of the CPU: in the generator's session the server
        // would get only what the generator's threads leave of it on a busy machine. In a session of its
        // own it competes as a service on its own host does.
        setsid();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

}  // namespace

int Run(Settings s, const std::string& serverUrl, const ServerOptions& server, int processes) {
    signal(SIGPIPE, SIG_IGN);

    // 1. Descriptors: the server this starts inherits the raised limit; the clients are split so that each
    //    generator process stays within it.
    const size_t descriptors = RaiseDescriptorLimit();
    const size_t sockets = static_cast<size_t>(s.rooms) * 2;
    const size_t perProcess = descriptors > 512 ? descriptors - 256 : descriptors / 2;
    if (processes == 0) processes = static_cast<int>((sockets + perProcess - 1) / perProcess);
    if (sockets + 16 > descriptors && serverUrl.empty()) {
        std::fprintf(
            stderr,
            "loadgen: %zu connections need more than the %zu descriptors one process may hold: the server "
            "will refuse some (the hard limit needs raising, which takes CAP_SYS_RESOURCE)\n",
            sockets, descriptors);
    }

    // 2. The service.
    pid_t serverPid = -1;
    if (serverUrl.empty()) {
        auto program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "server" /
                       "moonfold-server";
        if (!std::filesystem::exists(program)) {
            std::fprintf(stderr, "loadgen: %s not found: build moonfold-server or give --server\n",
                         program.c_str());
            return 1;
        }
        s.port = FreePort();
        serverPid = StartServer(program.string(), s.port, s.rooms, server);
        for (int i = 0; i < 500; ++i) {
            if (ReadMetrics(s, true).cpuSeconds >= 0) break;
            std::this_thread::sleep_for(10ms);
        }
    } else {
        auto url = net::ParseServiceUrl(serverUrl);
        if (!url || url->secure) {
            std::fprintf(stderr, "loadgen: --server needs ws://HOST:PORT\n");
            return 2;
        }
        s.host = url->host;
        s.port = url->port;
        s.path = url->path;
    }
    if (s.servers.empty()) s.servers = {{s.host, s.port, s.path}};

    // 3. The generators (forked before this process starts any thread) set up their rooms.
    std::vector<Worker> workers;
    for (int k = 0; k < processes; ++k) {
        const int first = static_cast<int>(static_cast<int64_t>(s.rooms) * k / processes);
        const int end = static_cast<int>(static_cast<int64_t>(s.rooms) * (k + 1) / processes);
        workers.push_back(StartWorker(s, first, end));
    }
    const auto setupStart = Clock::now();
    int ready = 0;
    int failedRooms = 0;
    for (Worker& w : workers) {
        SetupReport report;
        if (!ReadAll(w.fromWorker, &report, sizeof report)) {
            std::fprintf(stderr, "loadgen: a generator process ended during set-up\n");
            report.failed = 0;
        }
        ready += report.ready;
        failedRooms += report.failed;
    }
    std::fprintf(stderr, "loadgen: %d rooms ready in %.1f s (%d failed) over %d generator process(es)\n",
                 ready, std::chrono::duration<double>(Clock::now() - setupStart).count(), failedRooms,
                 processes);

    // 4. One window for everyone: a second of warm-up, then the measured seconds.
    Window window;
    window.start = NowUs() + 200'000;
    window.measureStart = window.start + 1'000'000;
    window.measureEnd = window.measureStart + static_cast<int64_t>(s.seconds * 1e6);
    for (Worker& w : workers) WriteAll(w.toWorker, &window, sizeof window);
    int status = 0;
    {
        EchoProbe echo;
        echo.Start(window);
        SleepUntilUs(window.measureStart);
        ServiceFigures before = ReadMetrics(s);
        SleepUntilUs(window.measureEnd);
        ServiceFigures after = ReadMetrics(s);
        echo.Join();

        std::vector<uint32_t> latencies;
        std::vector<uint32_t> joins;
        ResultHeader total;
        for (Worker& w : workers) {
            ResultHeader header;
            if (!ReadAll(w.fromWorker, &header, sizeof header)) {
                std::fprintf(stderr, "loadgen: a generator process ended without its results\n");
                status = 3;
                continue;
            }
            const size_t offset = latencies.size();
            latencies.resize(offset + header.samples);
            ReadAll(w.fromWorker, latencies.data() + offset, header.samples * sizeof(uint32_t));
            const size_t joinOffset = joins.size();
            joins.resize(joinOffset + header.joinSamples);
            ReadAll(w.fromWorker, joins.data() + joinOffset, header.joinSamples * sizeof(uint32_t));
            total.redirects += header.redirects;
            total.sent += header.sent;
            total.received += header.received;
            total.failures += header.failures;
            total.cpuUs += header.cpuUs;
        }
        for (Worker& w : workers) {
            int workerStatus = 0;
            waitpid(w.pid, &workerStatus, 0);
            close(w.toWorker);
            close(w.fromWorker);
        }

        const double relayed = after.relayed - before.relayed;
        const double cpu = after.cpuSeconds - before.cpuSeconds;
        const double cpuPerMessage = relayed > 0 && cpu >= 0 ? cpu * 1e6 / relayed : -1;
        std::fprintf(
            stderr,
            "loadgen: %llu calls sent in the window, %llu received, %.0f relayed by the service, %llu "
            "client failures; a raw TCP echo costs %.2f us of CPU a message\n",
            static_cast<unsigned long long>(total.sent), static_cast<unsigned long long>(total.received),
            relayed, static_cast<unsigned long long>(total.failures), echo.echoCpuUsPerMessage.load());
        const double generatorBusy =
            static_cast<double>(total.cpuUs) / (s.seconds * 1e6 * static_cast<double>(s.threads * processes));
        std::printf(
            "relay_p50_us=%u relay_p99_us=%u tcp_rtt_p50_us=%u tcp_rtt_p99_us=%u lost=%lld "
            "cpu_us_per_msg=%.2f "
            "echo_cpu_us_per_msg=%.2f generator_busy=%.2f redirects=%llu join_p50_us=%u join_p99_us=%u\n",
            Percentile(latencies, 0.50), Percentile(latencies, 0.99), Percentile(echo.rtts, 0.50),
            Percentile(echo.rtts, 0.99),
            static_cast<long long>(total.sent) - static_cast<long long>(total.received), cpuPerMessage,
            echo.echoCpuUsPerMessage.load(), generatorBusy, static_cast<unsigned long long>(total.redirects),
            Percentile(joins, 0.50), Percentile(joins, 0.99));
        std::fflush(stdout);
        if (total.failures > 0 || failedRooms > 0 || total.sent != total.received) status = 3;
    }
    if (serverPid > 0) {
        kill(serverPid, SIGTERM);
        int serverStatus = 0;
        waitpid(serverPid, &serverStatus, 0);
        // A crash, or a sanitizer's report at exit, fails the run as a lost call does.
        if (!WIFEXITED(serverStatus) || WEXITSTATUS(serverStatus) != 0) {
            if (WIFSIGNALED(serverStatus)) {
                std::fprintf(stderr, "loadgen: the server ended by signal %d\n", WTERMSIG(serverStatus));
            } else {
                std::fprintf(stderr, "loadgen: the server ended with status %d\n", WEXITSTATUS(serverStatus));
            }
            status = 3;
        }
    }
    return status;
}

int RunCluster(Settings s, const std::vector<std::string>& serverUrls, int processes) {
    for (const std::string& text : serverUrls) {
        auto url = net::ParseServiceUrl(text);
        if (!url || url->secure) {
            std::fprintf(stderr, "loadgen: --servers needs ws://HOST:PORT addresses, got %s\n", text.c_str());
            return 2;
        }
        s.servers.push_back({url->host, url->port, url->path});
    }
    return Run(std::move(s), serverUrls.front(), ServerOptions{}, processes);
}

}  // namespace loadgen
