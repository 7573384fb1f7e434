#pragma once

// The room service inside the app: with no server given, the app hosts one on loopback so that two windows
// on one machine can meet with no set-up.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/Server.h"

namespace server {

inline constexpr const char* EmbeddedHost = "127.0.0.1";
inline constexpr uint16_t EmbeddedPort = 7350;

class EmbeddedServer {
  public:
    EmbeddedServer() = default;
    ~EmbeddedServer();  // stops the server if it runs

    // Starts a room service on host:port in this process. False when the port is taken (or cannot be
    // bound); nothing runs then.
    bool Start(const std::string& host = EmbeddedHost, uint16_t port = EmbeddedPort);
    // Served over HTTP like moonfold-server's --static-dir (the Develop version file); set before Start.
    std::filesystem::path staticDir;
    void Stop();
    bool Running() const { return server != nullptr; }
    uint16_t Port() const;

  private:
    std::unique_ptr<Server> server;
};

// Where the app's client connects, and the embedded server it started for that, if any.
struct RoomServiceChoice {
    std::string url;
    std::unique_ptr<EmbeddedServer> embedded;  // empty unless this process hosts the service
    std::string error;                         // set when the --server value is not a ws:// or wss:// URL
};

// The app's `--server URL` handling: a given URL is used as it is; with none, the app hosts the service
// on 127.0.0.1:7350 when that port is free (serving the files of `staticDir`, if given) and otherwise
// connects to the one already there.
RoomServiceChoice ChooseRoomService(const std::optional<std::string>& serverFlag,
                                    const std::filesystem::path& staticDir = {});

}  // namespace server
