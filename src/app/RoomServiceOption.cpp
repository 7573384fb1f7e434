#include "app/RoomServiceOption.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "net/ServiceUrl.h"
#include "online/RoomManager.h"

namespace RoomServiceOption {

std::unique_ptr<server::EmbeddedServer> Apply(const std::optional<std::string>& serverFlag) {
    if (serverFlag) {
        std::optional<net::ServiceUrl> url = net::ParseServiceUrl(*serverFlag);
        if (!url) throw std::invalid_argument("--server takes ws://HOST:PORT, not '" + *serverFlag + "'");
        if (url->secure) {
            throw std::invalid_argument("--server: wss:// needs TLS, which this build's client lacks; give the "
                                        "service's ws:// address");
        }
    }
    server::RoomServiceChoice choice = server::ChooseRoomService(serverFlag);
    if (!choice.error.empty()) throw std::invalid_argument(choice.error);
    RoomManager::serverUrl = choice.url;
    spdlog::info("room service: {}{}", choice.url, choice.embedded ? " (hosted by this app)" : "");
    return std::move(choice.embedded);
}

}  // namespace RoomServiceOption
