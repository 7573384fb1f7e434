/*
 * Turns a client's byte stream into WebSocket events and builds the headers and close payloads the
 * server sends. FrameReader::Next is a resumable loop: Begin checks a header and sets the frame's
 * fields, then the payload is unmasked in place when it is all at hand, or else gathered in
 * `message` or `control`. Complete and Control make the event. State is kept between calls, so
 * bytes must be passed in order, and an event's payload must be used before the next call.
 */
#include "server/Frames.h"

#include <algorithm>
#include <cstring>

#include "base/Utf8.h"

namespace server::frames {
namespace {

constexpr uint16_t ProtocolError = 1002;
constexpr uint16_t InvalidPayload = 1007;
constexpr uint16_t MessageTooBig = 1009;

bool IsControl(Opcode opcode) {
    return static_cast<uint8_t>(opcode) >= 8;
}

// Header bytes a client frame needs, from its second byte: 2, the extended length, the masking key.
size_t HeaderBytes(uint8_t second) {
    const uint8_t length = second & 0x7f;
    // For example 0xfe is a masked frame with length mark 126: 2 + 2 + 4 = 8 bytes. The largest
    // result, 14, is the size of FrameReader's `header`.
    return 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + ((second & 0x80) ? 4 : 0);
}

// XORs the masking key into n bytes whose first byte is at `phase` of the payload.
void Unmask(char* p, size_t n, const uint8_t (&key)[4], uint64_t phase) {
    uint8_t rotated[8];
    // The key turned so that it starts at `phase`: with phase 5, rotated[0] is key[1]. Eight bytes
    // hold the 4-byte key twice, so the same word fits each block of eight.
    for (size_t i = 0; i < 8; ++i) rotated[i] = key[(phase + i) & 3];
    uint64_t wide;
    std::memcpy(&wide, rotated, 8);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        v ^= wide;
        std::memcpy(p + i, &v, 8);
    }
    // `i` is a multiple of 8 here, so i & 7 starts again at rotated[0].
    for (; i < n; ++i) p[i] = static_cast<char>(p[i] ^ rotated[i & 7]);
}

}  // namespace

size_t WriteHeader(Opcode opcode, uint64_t payloadBytes, Header& out) {
    out[0] = static_cast<uint8_t>(0x80 | static_cast<uint8_t>(opcode));
    if (payloadBytes < 126) {
        out[1] = static_cast<uint8_t>(payloadBytes);
        return 2;
    }
    // A payload of 300 bytes gives 126, 0x01, 0x2c.
    if (payloadBytes <= 0xffff) {
        out[1] = 126;
        out[2] = static_cast<uint8_t>(payloadBytes >> 8);
        out[3] = static_cast<uint8_t>(payloadBytes);
        return 4;
    }
    out[1] = 127;
    for (size_t i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(payloadBytes >> (56 - 8 * i));
    return 10;
}

// The 123 is 125 less the 2 bytes of the code. The loop looks at the first byte cut off: if a
// 3-byte character spans bytes 122 to 124, reason[123] is a continuation byte, so `keep` drops to
// 122 and the whole character goes.
std::string ClosePayload(uint16_t code, std::string_view reason) {
    // A close frame carries at most 125 bytes; cut the reason where a character starts.
    size_t keep = std::min<size_t>(reason.size(), 123);
    while (keep > 0 && keep < reason.size() && (static_cast<uint8_t>(reason[keep]) & 0xc0) == 0x80) --keep;
    std::string payload;
    payload.reserve(2 + keep);
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xff);
    payload.append(reason.substr(0, keep));
    return payload;
}

bool IsUtf8(std::string_view text) {
    return Utf8::IsValid(text);
}

bool IsValidCloseCode(uint16_t code) {
    if (code >= 1000 && code <= 1003) return true;
    if (code >= 1007 && code <= 1013) return true;
    return code >= 3000;
}

bool IsWebSocketKey(std::string_view key) {
    auto isBase64 = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '/';
    };
    // The length is tested first, so substr(22) and key[21] are in range.
    if (key.size() != 24 || key.substr(22) != "==") return false;
    if (!std::all_of(key.begin(), key.begin() + 21, isBase64)) return false;
    // 16 bytes are 128 bits: the 22nd character carries the last 2 of them and 4 bits that must be zero.
    return std::string_view("AQgw").find(key[21]) != std::string_view::npos;
}

Event FrameReader::Next(char* data, size_t size, size_t& offset) {
    if (failed) return failure;
    // Cleared only now, because the last event's payload still pointed into the buffer.
    if (clearMessage) {
        // A finished message keeps no memory: what a connection holds is only what it has not finished (the
        // server bounds that over all connections). Most messages come whole and never use this buffer.
        std::string().swap(message);
        clearMessage = false;
    }
    if (clearControl) {
        control.clear();
        clearControl = false;
    }
    for (;;) {
        if (!inFrame) {
            // 1. The header, read in place when it is all there, else gathered over calls.
            const size_t available = size - offset;
            // The second byte tells the header's length, so two bytes must be there before it is
            // read. Bytes already gathered in `header` rule out the short cut.
            if (headerSize == 0 && available >= 2 &&
                available >= HeaderBytes(static_cast<uint8_t>(data[offset + 1]))) {
                const size_t bytes = HeaderBytes(static_cast<uint8_t>(data[offset + 1]));
                Event begun = Begin(reinterpret_cast<const uint8_t*>(data + offset), bytes);
                if (failed) return begun;
                offset += bytes;
            } else {
                // Stops exactly at the header's end, so the payload stays in `data`.
                while (offset < size && (headerSize < 2 || headerSize < HeaderBytes(header[1]))) {
                    header[headerSize++] = static_cast<uint8_t>(data[offset++]);
                }
                if (headerSize < 2 || headerSize < HeaderBytes(header[1])) return {};
                Event begun = Begin(header, headerSize);
                headerSize = 0;
                if (failed) return begun;
            }
            inFrame = true;
        }

        // 2. The payload.
        const size_t available = size - offset;
        if (IsControl(opcode)) {
            // A control frame has its own buffer since it may come between the fragments of a
            // message, which `message` must keep.
            if (control.empty() && available >= remaining) {
                char* payload = data + offset;
                Unmask(payload, remaining, key, 0);
                offset += remaining;
                inFrame = false;
                return Control({payload, static_cast<size_t>(remaining)});
            }
            const size_t take = std::min<uint64_t>(available, remaining);
            const size_t at = control.size();
            control.append(data + offset, take);
            // `phase` keeps the key in step over calls: with a payload of 6 bytes split 1 and 5,
            // the second part starts at key[1].
            Unmask(control.data() + at, take, key, phase);
            phase += take;
            remaining -= take;
            offset += take;
            if (remaining > 0) return {};
            inFrame = false;
            clearControl = true;
            return Control(control);
        }
        // `phase` 0 means that no payload byte of this frame went into `message` in an earlier
        // call.
        if (phase == 0 && fin && !fragmented && available >= remaining) {
            // The common case: a whole message in one frame, all of it at hand.
            char* payload = data + offset;
            Unmask(payload, remaining, key, 0);
            offset += remaining;
            inFrame = false;
            return Complete(opcode, {payload, static_cast<size_t>(remaining)});
        }
        const size_t take = std::min<uint64_t>(available, remaining);
        const size_t at = message.size();
        message.append(data + offset, take);
        Unmask(message.data() + at, take, key, phase);
        phase += take;
        remaining -= take;
        offset += take;
        if (remaining > 0) return {};
        inFrame = false;
        // More fragments follow: go on with the next header, which may be in the same bytes.
        if (!fin) {
            fragmented = true;
            continue;
        }
        fragmented = false;
        clearMessage = true;
        // The last fragment's own opcode is Continuation, so the type comes from the frame that
        // began the message.
        return Complete(messageOpcode, message);
    }
}

Event FrameReader::Begin(const uint8_t* h, size_t headerBytes) {
    const bool final = (h[0] & 0x80) != 0;
    const bool reserved = (h[0] & 0x70) != 0;  // no extension was agreed
    const auto op = static_cast<Opcode>(h[0] & 0x0f);
    const uint8_t length7 = h[1] & 0x7f;
    switch (op) {
        case Opcode::Text:
        case Opcode::Binary:
            if (fragmented) return Fail(ProtocolError, "a new message inside a fragmented one");
            if (reserved) return Fail(ProtocolError, "reserved bits set");
            break;
        case Opcode::Continuation:
            if (!fragmented) return Fail(ProtocolError, "a continuation frame outside a message");
            if (reserved) return Fail(ProtocolError, "reserved bits set");
            break;
        case Opcode::Close:
        case Opcode::Ping:
        case Opcode::Pong:
            if (!final) return Fail(ProtocolError, "a fragmented control frame");
            if (length7 > 125) return Fail(ProtocolError, "a control frame over 125 bytes");
            if (reserved) return Fail(ProtocolError, "reserved bits set");
            break;
        default:
            return Fail(ProtocolError, "a reserved opcode");
    }
    if (!(h[1] & 0x80)) return Fail(ProtocolError, "an unmasked frame");
    uint64_t length = length7;
    size_t at = 2;
    if (length7 == 126) {
        length = (uint64_t{h[2]} << 8) | h[3];
        at = 4;
        // A length of 100 must be in the 7 bits; sent as 126 plus two bytes it is refused.
        if (length < 126) return Fail(ProtocolError, "a frame length not in its shortest form");
    } else if (length7 == 127) {
        length = 0;
        for (size_t i = 0; i < 8; ++i) length = (length << 8) | h[2 + i];
        at = 10;
        if (length < 65536) return Fail(ProtocolError, "a frame length not in its shortest form");
    }
    if (at + 4 != headerBytes) return Fail(ProtocolError, "a malformed frame header");
    std::memcpy(key, h + at, 4);
    if (!IsControl(op)) {
        const uint64_t sofar = op == Opcode::Continuation ? message.size() : 0;
        // The first test keeps maxMessage - length from wrapping. With a limit of 100 and 60 bytes
        // gathered, a fragment of 50 fails as 60 > 50. A limit of 0 means none.
        if (maxMessage != 0 && (length > maxMessage || sofar > maxMessage - length)) {
            return Fail(MessageTooBig, "a message over the size limit");
        }
        if (op != Opcode::Continuation) messageOpcode = op;
    }
    opcode = op;
    fin = final;
    remaining = length;
    phase = 0;
    return {};
}

Event FrameReader::Complete(Opcode op, std::string_view payload) {
    // Checked on the whole message, since a fragment may end inside a character.
    if (op == Opcode::Text && !IsUtf8(payload)) return Fail(InvalidPayload, "text that is not UTF-8");
    Event event;
    event.kind = op == Opcode::Text ? Event::Kind::Text : Event::Kind::Binary;
    event.payload = payload;
    return event;
}

// Ping and Pong pass their payload through. A Close may be empty, leaving code 0, or starts with a
// two-byte code: 0x03 0xe8 is 1000, and the reason follows.
Event FrameReader::Control(std::string_view payload) {
    Event event;
    event.payload = payload;
    if (opcode == Opcode::Ping) {
        event.kind = Event::Kind::Ping;
        return event;
    }
    if (opcode == Opcode::Pong) {
        event.kind = Event::Kind::Pong;
        return event;
    }
    event.kind = Event::Kind::Close;
    if (payload.empty()) return event;
    if (payload.size() == 1) return Fail(ProtocolError, "a close frame of one byte");
    const auto high = static_cast<uint8_t>(payload[0]);
    const auto low = static_cast<uint8_t>(payload[1]);
    event.code = static_cast<uint16_t>((high << 8) | low);
    if (!IsValidCloseCode(event.code)) return Fail(ProtocolError, "an invalid close code");
    event.payload = payload.substr(2);
    if (!IsUtf8(event.payload)) return Fail(InvalidPayload, "a close reason that is not UTF-8");
    return event;
}

// `rule` is kept as a view, so it must outlive the reader, as the string literals passed here do.
Event FrameReader::Fail(uint16_t code, std::string_view rule) {
    failed = true;
    failure = Event{Event::Kind::Fail, {}, code, rule};
    return failure;
}

}  // namespace server::frames
