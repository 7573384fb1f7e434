#include "app/RoomServiceOption.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "net/ServiceUrl.h"

namespace RoomServiceOption {

std::unique_ptr<server::EmbeddedServer> Apply(const std::optional<std::string>& serverFlag,
                                              const std::optional<std::string>& caFileFlag,
                                              AppScene::Options& app) {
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
    server::RoomServiceChoice choice = server::ChooseRoomService(serverFlag);
    if (!choice.error.empty()) throw std::invalid_argument(choice.error);
    app.serverUrl = choice.url;
    app.serverCaFile = caFileFlag.value_or("");
    spdlog::info("room service: {}{}", choice.url, choice.embedded ? " (hosted by this app)" : "");
    return std::move(choice.embedded);
}

}  // namespace RoomServiceOption
