/*
 * Turns the two room service flags into app options and, in a build with the embedded server, can
 * also host the service inside this process. Apply checks the flags before it changes the options,
 * then returns a handle that owns the hosted server, if there is one. The caller keeps that handle
 * for as long as the app needs the service.
 */
#include "app/RoomServiceOption.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "net/ServiceUrl.h"

#if MOONFOLD_EMBED_SERVER
#include "server/EmbeddedServer.h"
#endif

namespace RoomServiceOption {

#if MOONFOLD_EMBED_SERVER
const char* const DefaultHelp = "host one on 127.0.0.1:7350, or join the one already there";
struct HostedService::Service {
    std::unique_ptr<server::EmbeddedServer> embedded;
};
#else
const char* const DefaultHelp = "the build's own address";
// Never created in this build, so Running() stays false.
struct HostedService::Service {};
#endif

// Defaulted here because Service is complete only in this file, and destroying one needs the full
// type.
HostedService::HostedService() = default;
HostedService::HostedService(HostedService&&) noexcept = default;
HostedService& HostedService::operator=(HostedService&&) noexcept = default;
HostedService::~HostedService() = default;

bool HostedService::Running() const {
    return service != nullptr;
}

HostedService Apply(const std::optional<std::string>& serverFlag,
                    const std::optional<std::string>& caFileFlag, AppScene::Options& app) {
    std::optional<net::ServiceUrl> url;
    if (serverFlag) {
        url = net::ParseServiceUrl(*serverFlag);
        if (!url) {
            throw std::invalid_argument("--server takes ws://HOST:PORT or wss://HOST[:PORT], not '" +
                                        *serverFlag + "'");
        }
    }
    if (caFileFlag && !(url && url->secure)) {
        throw std::invalid_argument("--server-ca only applies to a wss:// --server");
    }
    // Without the flag this clears any path already in the options.
    app.serverCaFile = caFileFlag.value_or("");
    HostedService hosted;
#if MOONFOLD_EMBED_SERVER
    // The hosted service also serves the repository's static files, so a Develop app finds its version
    // file on 127.0.0.1:7350 with no set-up.
    server::RoomServiceChoice choice = server::ChooseRoomService(serverFlag, MOONFOLD_EMBEDDED_STATIC_DIR);
    if (!choice.error.empty()) throw std::invalid_argument(choice.error);
    app.serverUrl = choice.url;
    if (choice.embedded)
        hosted.service = std::make_unique<HostedService::Service>(std::move(choice.embedded));
#else
    // Without the flag the address already in the options stays.
    if (serverFlag) app.serverUrl = *serverFlag;
#endif
    spdlog::info("room service: {}{}", app.serverUrl.empty() ? std::string("the build's own") : app.serverUrl,
                 hosted.Running() ? " (hosted by this app)" : "");
    return hosted;
}

}  // namespace RoomServiceOption
