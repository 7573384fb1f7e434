/*
 * Takes a WebSocket address apart from the outside in: the scheme sets the default port, the path
 * is cut off next, and what remains is split into host and port.
 */
#include "net/ServiceUrl.h"

#include <charconv>

namespace net {

std::optional<ServiceUrl> ParseServiceUrl(const std::string& text) {
    ServiceUrl url;
    std::string rest;
    if (text.rfind("ws://", 0) == 0) {
        rest = text.substr(5);
    } else if (text.rfind("wss://", 0) == 0) {
        url.secure = true;
        url.port = 443;
        rest = text.substr(6);
    } else {
        return std::nullopt;
    }
    // Cut before the search for a port, so that a colon in the path is not taken for one.
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        url.path = rest.substr(slash);
        rest = rest.substr(0, slash);
    }
    std::string portText;
    if (!rest.empty() && rest.front() == '[') {  // [IPv6]:port
        auto close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        url.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') return std::nullopt;
            portText = rest.substr(close + 2);
        }
    } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        url.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    } else {
        url.host = rest;
    }
    if (url.host.empty()) return std::nullopt;
    // A bare trailing colon, as in "host:", also enters here and is refused, because from_chars
    // finds no digits.
    if (!portText.empty() || rest.back() == ':') {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
        // The end check refuses "80a"; the range check must precede the cast, which would turn
        // 65536 into 0.
        if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535) {
            return std::nullopt;
        }
        url.port = static_cast<uint16_t>(value);
    }
    return url;
}

}  // namespace net
