#pragma once

// The load generator's run, apart from its command line (main.cpp), so that the WebSocket clients and the
// flag parser compile in units of their own.

#include <cstdint>
#include <string>
#include <vector>

namespace loadgen {

struct Settings {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::string path = "/";
    int rooms = 1000;
    double seconds = 10;
    double rate = 5;  // calls a second per client
    int threads = 4;  // I/O threads of each generator process
    // Servers of one cluster: the two clients of a room connect to neighbouring servers, so that every
    // pair meets across servers (the joiner follows the redirect). Empty: the one server above.
    struct Server {
        std::string host;
        uint16_t port = 0;
        std::string path = "/";
    };
    std::vector<Server> servers;
};

// The moonfold-server the generator starts when it is given none.
struct ServerOptions {
    int threads = 1;
    size_t roomsBeforeNextThread = 0;  // its --rooms-before-next-thread; 0: the server's default
};

// Runs the generators against the service at `serverUrl` (ws://HOST:PORT), or against a moonfold-server it
// starts with `server` when that is empty, over `processes` generator processes (0: as many as the
// descriptor limit asks for). Returns the program's exit code.
int Run(Settings s, const std::string& serverUrl, const ServerOptions& server, int processes);
// The same against running servers of one cluster (--servers URL1,URL2,...).
int RunCluster(Settings s, const std::vector<std::string>& serverUrls, int processes);

}  // namespace loadgen
