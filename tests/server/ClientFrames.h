#pragma once

// WebSocket frames as a client writes them, byte for byte: for tests that send what a WebSocket library
// would never write, or split a message where they choose.

#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// One frame: masked with a fixed key unless `masked` is false; `rsv` sets reserved bits (0x40, 0x20, 0x10).
inline std::string ClientFrame(uint8_t opcode, bool fin, std::string_view payload, bool masked = true,
                               uint8_t rsv = 0) {
    std::string frame;
    frame += static_cast<char>((fin ? 0x80 : 0) | rsv | opcode);
    const uint8_t mask = masked ? 0x80 : 0;
    if (payload.size() < 126) {
        frame += static_cast<char>(mask | payload.size());
    } else if (payload.size() <= 0xffff) {
        frame += static_cast<char>(mask | 126);
        frame += static_cast<char>(payload.size() >> 8);
        frame += static_cast<char>(payload.size() & 0xff);
    } else {
        frame += static_cast<char>(mask | 127);
        for (int i = 7; i >= 0; --i) frame += static_cast<char>((uint64_t{payload.size()} >> (8 * i)) & 0xff);
    }
    const char key[4] = {'\x37', '\xfa', '\x21', '\x3d'};
    if (masked) frame.append(key, 4);
    for (size_t i = 0; i < payload.size(); ++i) {
        frame += masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i];
    }
    return frame;
}

}  // namespace testing_support
