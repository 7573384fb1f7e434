#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "server/Server.h"

// A room service of the tests' and tools' own: moonfold-server's core on a loopback port, any free one
// unless a port is given, started at once and stopped when it goes. Point an app at it with
//   RoomManager::serverUrl = service.Url();
// (in AppHarnessOptions::configure, so that a reloaded scene finds it too). A client whose connection breaks
// keeps its seat for `resumeGrace` (the service's default unless given).
class LocalRoomService {
  public:
    explicit LocalRoomService(uint16_t wanted = 0, std::optional<std::chrono::milliseconds> resumeGrace = {})
        : grace(resumeGrace) {
        Start(wanted);
    }
    ~LocalRoomService() { Stop(); }
    LocalRoomService(const LocalRoomService&) = delete;
    LocalRoomService& operator=(const LocalRoomService&) = delete;

    // The service goes away, as a lost connection to it would look to its clients (more than once is
    // harmless).
    void Stop() {
        if (server) server->Stop();
    }
    // A fresh service on the same port, where the clients look for it again.
    void Restart() {
        Stop();
        server.reset();
        Start(port);
    }

    uint16_t Port() const { return port; }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port); }
    std::string MetricsText() const { return server->MetricsText(); }

  private:
    void Start(uint16_t wanted) {
        server::ServerSettings settings;
        settings.host = "127.0.0.1";
        settings.port = wanted;
        if (grace) settings.resumeGrace = *grace;
        server = std::make_unique<server::Server>(settings);
        server->Start();
        port = server->Port();
    }

    const std::optional<std::chrono::milliseconds> grace;
    std::unique_ptr<server::Server> server;
    uint16_t port = 0;
};
