// moonfold-loadgen: pairs of clients in rooms of two, each relaying "others" calls to its partner through
// the room service at a steady rate. Prints one line:
//   relay_p50_us=… relay_p99_us=… tcp_rtt_p50_us=… lost=… cpu_us_per_msg=…
// relay: send to receipt through the service; tcp_rtt: a raw loopback TCP echo measured during the same
// window; lost: calls sent in the window that never arrived; cpu: the service's CPU time per relayed
// message (from its /metrics). Without --server it starts build/server/moonfold-server in a child process.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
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
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "net/ServiceUrl.h"
#include "net/wire/Messages.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

enum class Phase { Setup, Warmup, Measure, Drain, Done };
std::atomic<Phase> phase{Phase::Setup};

// What one I/O thread of the generator measured.
struct ThreadStats {
    std::vector<uint32_t> latencyUs;
    uint64_t measuredSent = 0;
    uint64_t measuredReceived = 0;
    uint64_t failures = 0;
};

struct Settings {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::string path = "/";
    int rooms = 1000;
    double seconds = 10;
    double rate = 5;  // calls a second per client
    int threads = 4;
};

class Generator;

class Client : public std::enable_shared_from_this<Client> {
public:
    Client(Generator& owner, asio::io_context& io, ThreadStats& threadStats, int roomIndex, bool isCreator)
        : generator(owner), context(io), ws(io), timer(io), stats(threadStats), room(roomIndex), creator(isCreator) {}

    void Start(const tcp::endpoint& endpoint);
    void StartSending();

private:
    void OnMessage(std::string_view text);
    void Send(std::string text) {
        queue.push_back(std::move(text));
        if (!writing) WriteNext();
    }
    void WriteNext() {
        writing = true;
        ws.async_write(asio::buffer(queue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing = false;
            self->queue.pop_front();
            if (ec) return self->Fail("write", ec);
            if (!self->queue.empty()) self->WriteNext();
        });
    }
    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (phase.load() != Phase::Done) self->Fail("read", ec);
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
    asio::io_context& context;
    websocket::stream<beast::tcp_stream> ws;
    asio::steady_timer timer;
    beast::flat_buffer buffer;
    std::deque<std::string> queue;
    ThreadStats& stats;
    const int room;
    const bool creator;
    bool writing = false;
    bool failed = false;
    int32_t sequence = 0;
};

class Generator {
public:
    explicit Generator(Settings s) : settings(std::move(s)) {
        for (int i = 0; i < settings.threads; ++i) {
            contexts.push_back(std::make_unique<asio::io_context>(1));
            guards.emplace_back(contexts.back()->get_executor());
            stats.push_back(std::make_unique<ThreadStats>());
        }
        endpoint = tcp::endpoint(asio::ip::make_address(ResolveHost(settings.host)), settings.port);
    }

    static std::string ResolveHost(const std::string& host) {
        asio::io_context context;
        tcp::resolver resolver(context);
        return resolver.resolve(host, "0").begin()->endpoint().address().to_string();
    }

    // Connects every pair, a bounded number at a time; returns once all rooms hold two players.
    void Setup() {
        for (auto& c : contexts) threads.emplace_back([&c] { c->run(); });
        const int inFlight = std::min(settings.rooms, 200);
        for (int i = 0; i < inFlight; ++i) StartPair();
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ready + failedPairs >= settings.rooms; });
    }

    void StartPair() {
        int room = nextRoom.fetch_add(1);
        if (room >= settings.rooms) return;
        asio::io_context& context = *contexts[room % contexts.size()];
        ThreadStats& s = *stats[room % contexts.size()];
        auto creator = std::make_shared<Client>(*this, context, s, room, true);
        asio::post(context, [creator, this] { creator->Start(endpoint); });
    }

    // The creator is in its room: its partner may join now.
    void CreatorReady(int room) {
        asio::io_context& context = *contexts[room % contexts.size()];
        ThreadStats& s = *stats[room % contexts.size()];
        auto joiner = std::make_shared<Client>(*this, context, s, room, false);
        joiner->Start(endpoint);
        std::lock_guard lock(mutex);
        clients.push_back(joiner);
    }

    void Register(const std::shared_ptr<Client>& client) {
        std::lock_guard lock(mutex);
        clients.push_back(client);
    }

    void PairReady() {
        {
            std::lock_guard lock(mutex);
            ++ready;
        }
        changed.notify_all();
        StartPair();
    }

    void PairFailed() {
        {
            std::lock_guard lock(mutex);
            ++failedPairs;
        }
        changed.notify_all();
        StartPair();
    }

    void StartSending() {
        std::lock_guard lock(mutex);
        for (auto& client : clients) client->StartSending();  // each from its own thread
    }

    void Stop() {
        for (auto& c : contexts) c->stop();
        for (auto& t : threads) t.join();
    }

    const Settings settings;
    std::vector<std::unique_ptr<ThreadStats>> stats;
    int FailedPairs() {
        std::lock_guard lock(mutex);
        return failedPairs;
    }

private:
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::vector<std::thread> threads;
    tcp::endpoint endpoint;
    std::atomic<int> nextRoom{0};
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    int failedPairs = 0;
    std::vector<std::shared_ptr<Client>> clients;
};

void Client::Start(const tcp::endpoint& endpoint) {
    if (creator) generator.Register(shared_from_this());
    beast::get_lowest_layer(ws).expires_after(30s);
    beast::get_lowest_layer(ws).async_connect(endpoint, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->Fail("connect", ec);
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true), ignored);
        beast::get_lowest_layer(self->ws).expires_never();
        self->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        self->ws.async_handshake(
            self->generator.settings.host + ":" + std::to_string(self->generator.settings.port),
            self->generator.settings.path, [self](beast::error_code handshakeEc) {
                if (handshakeEc) return self->Fail("handshake", handshakeEc);
                self->ws.text(true);
                self->Send(wire::Encode(wire::Hello{"Loadgen-1", 0}));
                self->Read();
            });
    });
}

void Client::OnMessage(std::string_view text) {
    // The hot path: calls from the partner. Read their numbers without a full parse.
    if (text.size() > 12 && text.substr(0, 13) == R"({"op":"call",)") {
        auto open = text.find('[');
        auto close = text.find(']', open);
        if (open == std::string_view::npos || close == std::string_view::npos) return;
        int64_t numbers[4] = {0, 0, 0, 0};
        int n = 0;
        std::string_view list = text.substr(open + 1, close - open - 1);
        size_t pos = 0;
        while (n < 4 && pos <= list.size()) {
            size_t comma = list.find(',', pos);
            std::string_view item = list.substr(pos, comma == std::string_view::npos ? list.npos : comma - pos);
            numbers[n++] = std::strtoll(std::string(item).c_str(), nullptr, 10);
            if (comma == std::string_view::npos) break;
            pos = comma + 1;
        }
        if (n < 4 || numbers[3] != 1) return;  // only calls sent in the measured window count
        const int64_t sentUs = (numbers[1] << 32) | static_cast<uint32_t>(numbers[2]);
        const int64_t latency = NowUs() - sentUs;
        stats.latencyUs.push_back(static_cast<uint32_t>(std::clamp<int64_t>(latency, 0, UINT32_MAX)));
        ++stats.measuredReceived;
        return;
    }
    auto parsed = wire::ParseServerMessage(text);
    if (!parsed) return;
    if (std::holds_alternative<wire::Welcome>(*parsed.value)) {
        if (creator) {
            Send(wire::Encode(wire::CreateRoom{"lg-" + std::to_string(room), 2, false, true}));
        } else {
            Send(wire::Encode(wire::JoinRoom{"lg-" + std::to_string(room)}));
        }
    } else if (std::holds_alternative<wire::Joined>(*parsed.value)) {
        if (creator) {
            generator.CreatorReady(room);
        } else {
            generator.PairReady();
        }
    } else if (std::holds_alternative<wire::Failed>(*parsed.value)) {
        Fail("room", {});
    }
}

void Client::StartSending() {
    asio::post(context, [self = shared_from_this()] {
        // Spread the clients over the period so that the load is even.
        static thread_local std::mt19937 random(std::random_device{}());
        const auto period = std::chrono::duration<double>(1.0 / self->generator.settings.rate);
        std::uniform_real_distribution<double> phaseOffset(0, period.count());
        self->timer.expires_after(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(phaseOffset(random))));
        self->timer.async_wait([self](beast::error_code ec) {
            if (!ec) self->Tick();
        });
    });
}

void Client::Tick() {
    const Phase now = phase.load();
    if (failed || now == Phase::Drain || now == Phase::Done) return;
    const bool measured = now == Phase::Measure;
    const int64_t t = NowUs();
    char text[160];
    int length = std::snprintf(text, sizeof text,
                               R"({"op":"call","object":0,"method":"Relay","target":"others","arg":[%d,%d,%d,%d]})",
                               sequence++, static_cast<int32_t>(t >> 32), static_cast<int32_t>(t & 0xffffffff),
                               measured ? 1 : 0);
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
    if (stats.failures <= 3) std::fprintf(stderr, "loadgen: client of room %d: %s failed: %s\n", room, what, ec.message().c_str());
    if (phase.load() == Phase::Setup) generator.PairFailed();
}

// A raw TCP echo on loopback, pinged once a millisecond while the relays are measured.
class EchoProbe {
public:
    EchoProbe() : acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        server = std::thread([this] {
            tcp::socket peer(context);
            acceptor.accept(peer);
            peer.set_option(tcp::no_delay(true));
            char data[256];
            boost::system::error_code ec;
            for (;;) {
                size_t n = peer.read_some(asio::buffer(data), ec);
                if (ec) return;
                asio::write(peer, asio::buffer(data, n), ec);
                if (ec) return;
            }
        });
        client.connect(acceptor.local_endpoint());
        client.set_option(tcp::no_delay(true));
    }

    ~EchoProbe() {
        stop = true;
        if (prober.joinable()) prober.join();
        boost::system::error_code ec;
        client.close(ec);
        server.join();
    }

    void Start() {
        prober = std::thread([this] {
            // About the size of one relayed call.
            std::string message(90, 'x');
            char reply[256];
            while (!stop) {
                const int64_t start = NowUs();
                boost::system::error_code ec;
                asio::write(client, asio::buffer(message), ec);
                size_t got = 0;
                while (!ec && got < message.size()) got += client.read_some(asio::buffer(reply, sizeof reply), ec);
                if (ec) return;
                if (phase.load() == Phase::Measure) rtts.push_back(static_cast<uint32_t>(NowUs() - start));
                std::this_thread::sleep_for(1ms);
            }
        });
    }

    void Join() {
        stop = true;
        if (prober.joinable()) prober.join();
    }

    std::vector<uint32_t> rtts;

private:
    asio::io_context context;
    tcp::acceptor acceptor;
    tcp::socket client{context};
    std::thread server;
    std::thread prober;
    std::atomic<bool> stop{false};
};

struct ServiceFigures {
    double cpuSeconds = -1;
    double relayed = -1;
};

ServiceFigures ReadMetrics(const Settings& s, bool quiet = false) {
    ServiceFigures figures;
    try {
        asio::io_context context;
        beast::tcp_stream stream(context);
        stream.expires_after(10s);
        stream.connect(tcp::endpoint(asio::ip::make_address(Generator::ResolveHost(s.host)), s.port));
        http::request<http::empty_body> request(http::verb::get, "/metrics", 11);
        request.set(http::field::host, s.host);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        std::istringstream lines(response.body());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("process_cpu_seconds_total ", 0) == 0) figures.cpuSeconds = std::stod(line.substr(26));
            if (line.rfind("moonfold_messages_relayed_total ", 0) == 0) figures.relayed = std::stod(line.substr(32));
        }
    } catch (const std::exception& e) {
        if (!quiet) std::fprintf(stderr, "loadgen: cannot read /metrics: %s\n", e.what());
    }
    return figures;
}

uint32_t Percentile(std::vector<uint32_t>& values, double p) {
    if (values.empty()) return 0;
    auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// Enough descriptors for every client socket (and, in the child server, every server socket).
void RaiseDescriptorLimit(size_t wanted) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur >= wanted) return;
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (raised.rlim_max < wanted) raised.rlim_max = wanted;  // allowed for root only
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        raised.rlim_cur = limit.rlim_max;
        raised.rlim_max = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &raised);
        std::fprintf(stderr, "loadgen: descriptor limit %llu is below the %zu wanted\n",
                     static_cast<unsigned long long>(limit.rlim_max), wanted);
    }
}

uint16_t FreePort() {
    asio::io_context context;
    tcp::acceptor probe(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return probe.local_endpoint().port();
}

pid_t StartServer(const std::string& program, uint16_t port, int rooms, int threads) {
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string connections = std::to_string(rooms * 2 + 100);
    const std::string threadCount = std::to_string(threads);
    pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), "moonfold-server", "--listen", listen.c_str(), "--log-level", "warn",
              "--max-connections", connections.c_str(), "--threads", threadCount.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    std::string serverUrl;
    int serverThreads = 1;
    CLI::App app{"moonfold-loadgen: relay latency, loss and CPU of the room service under many rooms"};
    app.add_option("--rooms", s.rooms, "Rooms of two clients")->capture_default_str()->check(CLI::Range(1, 100000));
    app.add_option("--seconds", s.seconds, "Length of the measured window")->capture_default_str()->check(
        CLI::Range(0.5, 3600.0));
    app.add_option("--server", serverUrl, "ws://HOST:PORT of a running service (default: start one)");
    app.add_option("--rate", s.rate, "Calls a second each client sends")->capture_default_str()->check(
        CLI::Range(0.1, 1000.0));
    app.add_option("--threads", s.threads, "Threads of the generator")->capture_default_str()->check(CLI::Range(1, 64));
    app.add_option("--server-threads", serverThreads, "--threads of the service it starts")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    signal(SIGPIPE, SIG_IGN);

    const size_t sockets = static_cast<size_t>(s.rooms) * 2;
    RaiseDescriptorLimit(sockets * 2 + 1024);

    pid_t child = -1;
    if (serverUrl.empty()) {
        auto program = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "server" /
                       "moonfold-server";
        if (!std::filesystem::exists(program)) {
            std::fprintf(stderr, "loadgen: %s not found: build moonfold-server or give --server\n", program.c_str());
            return 1;
        }
        s.port = FreePort();
        child = StartServer(program.string(), s.port, s.rooms, serverThreads);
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

    int status = 0;
    {
        Generator generator(s);
        auto setupStart = Clock::now();
        generator.Setup();
        std::fprintf(stderr, "loadgen: %d rooms ready in %.1f s (%d failed)\n", s.rooms - generator.FailedPairs(),
                     std::chrono::duration<double>(Clock::now() - setupStart).count(), generator.FailedPairs());
        EchoProbe echo;
        echo.Start();
        phase = Phase::Warmup;
        generator.StartSending();
        std::this_thread::sleep_for(1s);
        ServiceFigures before = ReadMetrics(s);
        phase = Phase::Measure;
        std::this_thread::sleep_for(std::chrono::duration<double>(s.seconds));
        phase = Phase::Drain;
        ServiceFigures after = ReadMetrics(s);
        echo.Join();
        std::this_thread::sleep_for(2s);  // let what is in flight arrive
        phase = Phase::Done;
        generator.Stop();

        std::vector<uint32_t> latencies;
        uint64_t sent = 0;
        uint64_t received = 0;
        uint64_t failures = 0;
        for (auto& t : generator.stats) {
            latencies.insert(latencies.end(), t->latencyUs.begin(), t->latencyUs.end());
            sent += t->measuredSent;
            received += t->measuredReceived;
            failures += t->failures;
        }
        const double relayed = after.relayed - before.relayed;
        const double cpu = after.cpuSeconds - before.cpuSeconds;
        const double cpuPerMessage = relayed > 0 && cpu >= 0 ? cpu * 1e6 / relayed : -1;
        std::fprintf(stderr, "loadgen: %llu calls sent in the window, %llu received, %.0f relayed by the service, %llu client failures\n",
                     static_cast<unsigned long long>(sent), static_cast<unsigned long long>(received), relayed,
                     static_cast<unsigned long long>(failures));
        std::printf("relay_p50_us=%u relay_p99_us=%u tcp_rtt_p50_us=%u lost=%lld cpu_us_per_msg=%.2f\n",
                    Percentile(latencies, 0.50), Percentile(latencies, 0.99), Percentile(echo.rtts, 0.50),
                    static_cast<long long>(sent) - static_cast<long long>(received), cpuPerMessage);
        std::fflush(stdout);
        if (failures > 0 || sent != received) status = 3;
    }
    if (child > 0) {
        kill(child, SIGTERM);
        int childStatus = 0;
        waitpid(child, &childStatus, 0);
    }
    return status;
}
