// moonfold-server: the room service. See docs/operations.md.

#include <signal.h>
#include <sys/resource.h>

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "BuildInfo.h"
#include "base/CommandLine.h"
#include "server/Cluster.h"
#include "server/Server.h"

namespace {

// "HOST:PORT", "[v6]:PORT" or ":PORT" (all interfaces).
bool ParseListen(const std::string& text, std::string& host, uint16_t& port) {
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:7350"
    // gives host "::1" and port 7350. `host` is written before the port is checked, so it means
    // nothing when the result is false.
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    try {
        size_t used = 0;
        int number = std::stoi(text.substr(colon + 1), &used);
        // stoi stops at the first character that is no digit, so "80x" would pass as 80; comparing
        // `used` with the length of the port text (2 against 3) refuses it. Port 0 is accepted.
        if (used != text.size() - colon - 1 || number < 0 || number > 65535) return false;
        port = static_cast<uint16_t>(number);
    } catch (const std::exception&) {
        // stoi throws for an empty or non-numeric port and for a number too large for int.
        return false;
    }
    return true;
}

// ws://HOST[:PORT][/PATH] or wss://...: the address clients of other servers are sent to.
bool IsServiceUrl(const std::string& url) {
    std::string_view rest = url;
    if (rest.rfind("ws://", 0) == 0) {
        rest.remove_prefix(5);
    } else if (rest.rfind("wss://", 0) == 0) {
        rest.remove_prefix(6);
    } else {
        return false;
    }
    // Refuses spaces, control characters and non-ASCII bytes. The latter fail one of the two
    // comparisons whether char is signed (negative) or unsigned (above 127).
    const bool printable = std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 127; });
    return printable && !rest.empty() && rest.front() != '/' && rest.front() != ':' && url.size() < 512;
}

// Every connection is a descriptor: raise the soft limit toward the hard one when it is too low for
// --max-connections, and say so when even the hard limit is.
void EnsureDescriptors(size_t maxConnections) {
    // With --max-connections 10000 this is 10128. Given a soft limit of 1024 and a hard one of
    // 4096, the limit is raised to 4096 and the warning at the end follows.
    const rlim_t wanted =
        static_cast<rlim_t>(maxConnections) + 64 + 64;  // the over-limit margin, logs, listener
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= wanted) return;
    rlimit raised = limit;
    // An unprivileged process may raise its soft limit only as far as the hard one, hence the
    // minimum.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (raised.rlim_cur > limit.rlim_cur && setrlimit(RLIMIT_NOFILE, &raised) == 0) {
        spdlog::info("descriptor limit raised from {} to {} for --max-connections {}", limit.rlim_cur,
                     raised.rlim_cur, maxConnections);
    }
    // Reads the limit back instead of relying on `raised`, so the warning goes by what is in force
    // even if setrlimit failed or was skipped. The server starts all the same.
    if (getrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur < wanted) {
        spdlog::warn("descriptor limit {} is below the {} that --max-connections {} needs: raise LimitNOFILE",
                     raised.rlim_cur, wanted, maxConnections);
    }
}

}  // namespace

// Runs in a fixed order: defaults, command line, checks and conversions, signal mask, cluster,
// descriptor limit, and only then the server, which is constructed from the finished settings.
// Returns 2 for arguments refused here, 1 when the service cannot start or fails while running,
// and 0 after an orderly stop.
int main(int argc, char** argv) {
    server::ServerSettings s;
    // One I/O thread per core, up to 8: a room's traffic stays on one thread, so more spread the rooms.
    s.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    CLI::App app{"moonfold-server: the Moonfold room service (WebSocket, /healthz and /metrics on one port)"};
    app.set_version_flag("--version", BuildInfo::Version);
    std::string listen = "127.0.0.1:7350";
    std::string logLevel = "info";
    int joinFailures = s.lobby.joinFailuresPerMinute;
    // The settings hold chrono durations while the options take seconds with fractions, so these
    // locals carry the values through parsing and are converted back afterwards.
    double handshakeSeconds = std::chrono::duration<double>(s.handshakeTimeout).count();
    double idleSeconds = std::chrono::duration<double>(s.idleTimeout).count();
    // An option keeps a reference to its variable, which must live until parsing is done.
    // capture_default_str reads the variable right here, so a default has to be set before its
    // option is added or the help text shows an old one.
    app.add_option("--listen", listen, "Address to listen on, HOST:PORT")->capture_default_str();
    app.add_option("--threads", s.threads, "I/O threads (default: the machine's cores, at most 8)")
        ->capture_default_str()
        ->check(CLI::Range(1, 256));
    app.add_option("--log-level", logLevel, "trace, debug, info, warn, error, critical or off")
        ->capture_default_str()
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}));
    app.add_option("--max-connections", s.maxConnections, "Open connections; more are closed with 1013")
        ->capture_default_str();
    // From 256 bytes to 16 MiB; a value outside a Range is a command-line error, not silently
    // clamped.
    app.add_option("--max-frame-bytes", s.maxFrameBytes, "Largest message; a larger one is closed with 1009")
        ->capture_default_str()
        ->check(CLI::Range(size_t{256}, size_t{16} << 20));
    app.add_option("--max-messages-per-second", s.maxMessagesPerSecond,
                   "Sustained messages per connection; more are closed with 1008")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    app.add_option("--message-burst", s.messageBurst, "Messages a connection may send at once")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 1e9));
    app.add_option("--max-send-queue-bytes", s.maxSendQueueBytes,
                   "Unsent bytes to one client before it is closed as too slow (1008), and bytes kept for "
                   "an absent client before its held seat is given up")
        ->capture_default_str();
    // From 1 MiB to 1 TiB.
    app.add_option("--max-buffered-bytes", s.maxBufferedBytes,
                   "Bytes of unfinished messages and send queues of all connections together; over it the "
                   "largest holders are closed with 1013")
        ->capture_default_str()
        ->check(CLI::Range(size_t{1} << 20, size_t{1} << 40));
    app.add_option("--max-properties", s.lobby.maxProperties, "Keys in one room's property table")
        ->capture_default_str();
    app.add_option("--max-key-bytes", s.lobby.maxKeyBytes, "Bytes of a property key")->capture_default_str();
    app.add_option("--max-value-bytes", s.lobby.maxValueBytes, "Bytes of a string property value")
        ->capture_default_str();
    app.add_option("--max-room-name-bytes", s.lobby.maxRoomNameBytes, "Bytes of a room name")
        ->capture_default_str();
    app.add_option("--max-method-bytes", s.lobby.maxMethodBytes, "Bytes of a remote call's method name")
        ->capture_default_str();
    app.add_option("--max-arg-ints", s.lobby.maxArgInts, "Numbers in a remote call's list argument")
        ->capture_default_str();
    app.add_option("--max-version-bytes", s.lobby.maxVersionBytes, "Bytes of a game version string")
        ->capture_default_str();
    app.add_option("--max-players-per-room", s.lobby.maxPlayersPerRoom, "Largest room a client may create")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000));
    app.add_option("--join-failures-per-minute", joinFailures,
                   "Failed joins by name one connection may make in a minute; one more is closed with 1008")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    app.add_option(
           "--join-failures-per-address-per-minute", s.lobby.joinFailuresPerAddressPerMinute,
           "Failed joins by name from one address (IPv6: one /64) in a minute, over all its connections; "
           "one more is closed with 1008")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000000));
    app.add_option("--client-address-header", s.clientAddressHeader,
                   "Behind your own proxy: the header that carries the client's address (X-Real-IP or "
                   "X-Forwarded-For, whose last entry is used)");
    app.add_option("--handshake-timeout", handshakeSeconds,
                   "Seconds for the HTTP request and WebSocket handshakes")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 3600.0));
    app.add_option("--idle-timeout", idleSeconds,
                   "Seconds without a byte from a client before it is dropped (at least 30: a phone in the "
                   "background keeps its seat that long)")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 86400.0));
    double resumeGraceSeconds = std::chrono::duration<double>(s.resumeGrace).count();
    app.add_option(
           "--rooms-before-next-thread", s.lobby.roomsBeforeNextHome,
           "Rooms an I/O thread takes before the next thread gets any; once every thread has that many, "
           "new rooms go to the least loaded. 1: spread rooms over the threads from the first")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    // Unlike the two timeouts above, 0 is allowed here, and it converts to a grace of 0 ms.
    app.add_option("--resume-grace", resumeGraceSeconds,
                   "Seconds a session whose connection broke (no leave, no close frame) keeps its seat for a "
                   "resume; 0: the seat is given up at once")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 3600.0));
    std::string staticDir;
    // ExistingDirectory is tested once, while parsing. ServeStaticFile resolves its root again for
    // each request and answers 404 if the folder has gone since.
    app.add_option("--static-dir", staticDir,
                   "Folder of read-only files served over HTTP on the same port (GET and HEAD), such as "
                   "Const/version-Production.json")
        ->check(CLI::ExistingDirectory);
    std::string clusterUrl;
    std::string advertise;
    app.add_option("--cluster", clusterUrl,
                   "Join a cluster of servers that act as one service, over Redis: redis://HOST:PORT[/DB]");
    app.add_option("--advertise", advertise,
                   "With --cluster: this server's public address, ws[s]://PUBLIC-HOST:PORT, where the other "
                   "servers send clients of its rooms");
    // A value from Parse ends the program with that exit code. The variables bound above hold the
    // user's choices only after this line.
    if (auto exitCode = CommandLine::Parse(app, argc, argv)) return *exitCode;

    // Set before the first message below, so that the warnings about settings obey --log-level
    // too. from_str gives "off" for a name it does not know, which the IsMember check rules out.
    spdlog::set_level(spdlog::level::from_str(logLevel));
    if (!ParseListen(listen, s.host, s.port)) {
        // Refused arguments go to stderr directly rather than through spdlog, so they are shown
        // even with --log-level off.
        std::fprintf(stderr, "--listen: expected HOST:PORT, got \"%s\"\n", listen.c_str());
        return 2;
    }
    s.lobby.joinFailuresPerMinute = joinFailures;
    // Multiplied before the cast, so fractions survive: 2.5 s becomes 2500 ms. Casting first would
    // turn the smallest allowed handshake timeout, 0.1 s, into 0.
    s.handshakeTimeout = std::chrono::milliseconds(static_cast<int64_t>(handshakeSeconds * 1000));
    s.idleTimeout = std::chrono::milliseconds(static_cast<int64_t>(idleSeconds * 1000));
    s.resumeGrace = std::chrono::milliseconds(static_cast<int64_t>(resumeGraceSeconds * 1000));
    // Only a warning: the option accepts anything from 1 s, and the server runs with the shorter
    // time.
    if (idleSeconds < 30)
        spdlog::warn("--idle-timeout {} s: a phone in the background loses its seat sooner than 30 s",
                     idleSeconds);

    // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the thread that creates it, so this must come before the
    // server and the stopping thread exist. In a thread that did not block them, SIGTERM's default
    // action would end the process without a Stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a socket whose peer has gone then fails with EPIPE instead of killing the whole
    // process.
    signal(SIGPIPE, SIG_IGN);

    if (!clusterUrl.empty()) {
        server::ClusterSettings cluster;
        auto redis = server::ParseRedisUrl(clusterUrl);
        if (!redis) {
            std::fprintf(stderr, "--cluster: expected redis://HOST:PORT[/DB], got \"%s\"\n",
                         clusterUrl.c_str());
            return 2;
        }
        // An absent --advertise is an empty string, which IsServiceUrl refuses as well, so a
        // missing and a malformed address get the same message.
        if (!IsServiceUrl(advertise)) {
            std::fprintf(stderr, "--cluster needs --advertise ws://PUBLIC-HOST:PORT (or wss://)\n");
            return 2;
        }
        cluster.redis = *redis;
        cluster.advertise = advertise;
        s.cluster = std::make_shared<server::Cluster>(cluster);
    } else if (!advertise.empty()) {
        // Refused rather than ignored: without a cluster the address would have no effect, and the
        // operator may have forgotten --cluster.
        std::fprintf(stderr, "--advertise is for a server of a cluster: give --cluster too\n");
        return 2;
    }

    // Done before Start(), so the higher limit is in force before the first client connects.
    EnsureDescriptors(s.maxConnections);
    if (!staticDir.empty()) {
        s.staticDir = staticDir;
        spdlog::info("serving the files of {} over HTTP", staticDir);
    }

    // Declared outside the try blocks because the stopping thread and Wait() below both use it.
    server::Server roomService(s);
    try {
        roomService.Start();
    } catch (const std::exception& e) {
        spdlog::critical("cannot listen on {}: {}", listen, e.what());
        return 1;
    }
    // Started only after Start() has succeeded. A signal that arrives earlier is not lost: being
    // blocked, it stays pending until sigwait takes it. One signal is handled, then the thread
    // ends; a second SIGINT or SIGTERM stays blocked and does not hasten the stop.
    std::thread([&roomService, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        spdlog::info("signal {}: stopping", received);
        // Runs in an ordinary thread, not in a signal handler, so Stop() is not limited to
        // async-signal-safe calls. The thread is detached because main may also return after a
        // failure, when no signal came and a join would wait forever in sigwait.
        roomService.Stop();
    }).detach();
    try {
        // Holds the main thread here while the service runs; a return without an exception counts
        // as an orderly end.
        roomService.Wait();
    } catch (const std::exception& e) {
        spdlog::critical("room service failed: {}", e.what());
        return 1;
    }
    return 0;
}
