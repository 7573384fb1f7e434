/*
 * Hosts the room service inside the app's process and picks the address its client connects to.
 * ChooseRoomService takes a given URL after a check of its scheme, or else tries to start an
 * EmbeddedServer on the default port. The result owns that server, so the service runs no longer
 * than the result keeps it.
 */
#include "server/EmbeddedServer.h"

#include <spdlog/spdlog.h>
#include <system_error>

namespace server {

EmbeddedServer::~EmbeddedServer() {
    Stop();
}

// A second call while running returns true and ignores the new host and port.
bool EmbeddedServer::Start(const std::string& host, uint16_t port) {
    if (server) return true;
    ServerSettings settings;
    settings.host = host;
    settings.port = port;
    settings.staticDir = staticDir;
    settings.threads = 1;  // two players on one machine: one thread is plenty and leaves the app its cores
    auto candidate = std::make_unique<Server>(settings);
    try {
        candidate->Start();
    } catch (const std::system_error& e) {
        spdlog::info("embedded room service not started on {}:{}: {}", host, port, e.what());
        return false;
    }
    // Stored only after Start succeeded, so a failed try leaves `server` null.
    server = std::move(candidate);
    if (!staticDir.empty()) {
        spdlog::info("embedded room service on {}:{} serves the files of {}", host, Port(),
                     staticDir.string());
    }
    return true;
}

void EmbeddedServer::Stop() {
    if (!server) return;
    server->Stop();
    server.reset();
}

uint16_t EmbeddedServer::Port() const {
    return server ? server->Port() : 0;
}

RoomServiceChoice ChooseRoomService(const std::optional<std::string>& serverFlag,
                                    const std::filesystem::path& staticDir) {
    RoomServiceChoice choice;
    if (serverFlag) {
        const std::string& url = *serverFlag;
        // rfind with position 0 matches at the start only: a prefix test.
        if (url.rfind("ws://", 0) != 0 && url.rfind("wss://", 0) != 0) {
            choice.error = "--server needs a ws://HOST:PORT or wss://HOST:PORT address, not \"" + url + "\"";
            return choice;
        }
        choice.url = url;
        return choice;
    }
    choice.url = std::string("ws://") + EmbeddedHost + ":" + std::to_string(EmbeddedPort);
    auto embedded = std::make_unique<EmbeddedServer>();
    embedded->staticDir = staticDir;
    // A failed start is no error here: `url` stays set for the client to try.
    if (embedded->Start()) {
        choice.embedded = std::move(embedded);
    } else {
        spdlog::info("a room service already runs on {}: connecting to it", choice.url);
    }
    return choice;
}

}  // namespace server
