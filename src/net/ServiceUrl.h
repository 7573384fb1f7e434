#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace net {

// A room-service address: ws://HOST[:PORT][/PATH] (or wss:// for one behind a TLS proxy).
struct ServiceUrl {
    bool secure = false;
    std::string host;
    uint16_t port = 80;
    std::string path = "/";
};

// The address, or nothing when the text is not a ws:// or wss:// URL with a host.
std::optional<ServiceUrl> ParseServiceUrl(const std::string& text);

}  // namespace net
