// moonfold-loadgen's command line; what it measures is described in LoadGen.cpp.

#include <CLI/CLI.hpp>
#include <string>
#include <utility>

#include "LoadGen.h"
#include "base/CommandLine.h"

// Binds each flag to a field of the settings, the server options or a local, parses them, then
// hands the result to a cluster run or a single-server run. A flag left out keeps its variable's
// initial value, so those initial values are the program's defaults.
int main(int argc, char** argv) {
    loadgen::Settings s;
    std::string serverUrl;
    loadgen::ServerOptions server;
    int processes = 0;
    CLI::App app{"moonfold-loadgen: relay latency, loss and CPU of the room service under many rooms"};
    app.add_option("--rooms", s.rooms, "Rooms of two clients")
        ->capture_default_str()
        ->check(CLI::Range(1, 100000));
    app.add_option("--seconds", s.seconds, "Length of the measured window")
        ->capture_default_str()
        ->check(CLI::Range(0.5, 3600.0));
    // The pointer is kept so that --servers can exclude this option: giving both is a parse error.
    auto* one =
        app.add_option("--server", serverUrl, "ws://HOST:PORT of a running service (default: start one)");
    std::vector<std::string> serverUrls;
    app.add_option("--servers", serverUrls,
                   "ws://HOST:PORT,... of running servers of one cluster: each room's two clients start on "
                   "neighbouring servers, so that they meet across servers")
        ->delimiter(',')
        ->excludes(one);
    // Per client, so the defaults of 1000 rooms, two clients each and 5 calls make 10,000 calls a
    // second.
    app.add_option("--rate", s.rate, "Calls a second each client sends")
        ->capture_default_str()
        ->check(CLI::Range(0.1, 1000.0));
    app.add_option("--threads", s.threads, "I/O threads of each generator process")
        ->capture_default_str()
        ->check(CLI::Range(1, 64));
    // The check covers only a value that is given, so 0, the automatic count, is reached by
    // omitting the flag.
    app.add_option("--processes", processes, "Generator processes (default: as the descriptor limit needs)")
        ->check(CLI::Range(1, 64));
    app.add_option("--server-threads", server.threads, "--threads of the service it starts")
        ->capture_default_str();
    app.add_option("--server-rooms-before-next-thread", server.roomsBeforeNextThread,
                   "--rooms-before-next-thread of the service it starts (default: the service's)")
        ->check(CLI::PositiveNumber);
    if (auto exitCode = CommandLine::Parse(app, argc, argv)) return *exitCode;
    // These servers already run, so the ServerOptions are not passed on.
    if (!serverUrls.empty()) return loadgen::RunCluster(std::move(s), serverUrls, processes);
    return loadgen::Run(std::move(s), serverUrl, server, processes);
}
