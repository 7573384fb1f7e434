#pragma once

// The WebSocket framing of a server connection (RFC 6455, no extensions): reading what a client sends and
// the frame headers of what the server sends. Plain code, no sockets: Session.cpp feeds it what it reads.
// The rules a client must keep, and the close codes for breaking them, are those of Boost.Beast's server
// side, which the service used before it framed its own messages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace server::frames {

enum class Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

constexpr size_t MaxHeaderBytes = 10;  // what the server writes: unmasked
using Header = uint8_t[MaxHeaderBytes];

// The header of an unfragmented, unmasked frame; returns its length (2, 4 or 10 bytes).
size_t WriteHeader(Opcode opcode, uint64_t payloadBytes, Header& out);

// The payload of a close frame: the code in network byte order, then the reason cut to 123 bytes.
std::string ClosePayload(uint16_t code, std::string_view reason);

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(std::string_view text);

// A close code a peer may send (1000-1003, 1007-1013, 3000 and up).
bool IsValidCloseCode(uint16_t code);

// A Sec-WebSocket-Key of an upgrade request: 16 bytes in base64, so 24 characters, the last two "=" and the
// last of the others one that leaves no bits over (A, Q, g or w).
bool IsWebSocketKey(std::string_view key);

struct Event {
    enum class Kind {
        NeedMore,  // every byte given is used up; call again with more
        Text,      // a whole message
        Binary,
        Ping,
        Pong,
        Close,  // the peer closes: `code` (0 when it sent none) and the reason in `payload`
        Fail,   // the peer broke a rule: close with `code`; `rule` says which
    };
    Kind kind = Kind::NeedMore;
    std::string_view payload;
    uint16_t code = 0;
    std::string_view rule;
};

// Turns the bytes a client sends into messages and control frames, however the bytes are split. Payloads
// are unmasked in place; an event's payload points into the bytes given or into the reader's own buffer and
// stays valid until the next call. After a Fail the reader answers Fail to every call.
class FrameReader {
  public:
    explicit FrameReader(size_t maxMessageBytes) : maxMessage(maxMessageBytes) {}

    // The next event from data[offset, size); advances offset past what it used.
    Event Next(char* data, size_t size, size_t& offset);

    // The memory the reader holds for a message or a control frame not yet complete (or kept from one).
    size_t Held() const { return HeapBytes(message) + HeapBytes(control); }
    // Frees it, for a connection that reads no more.
    void Release() {
        std::string().swap(message);
        std::string().swap(control);
    }
    // Starts over, for the bytes of another connection.
    void Reset() {
        Release();
        headerSize = 0;
        inFrame = false;
        remaining = 0;
        phase = 0;
        fragmented = false;
        clearMessage = false;
        clearControl = false;
        failed = false;
        failure = Event{};
    }

  private:
    Event Begin(const uint8_t* header, size_t headerBytes);
    Event Complete(Opcode opcode, std::string_view payload);
    Event Control(std::string_view payload);
    Event Fail(uint16_t code, std::string_view rule);
    static size_t HeapBytes(const std::string& s) {
        return s.capacity() > std::string().capacity() ? s.capacity() : 0;
    }

    const size_t maxMessage;
    // The frame being read.
    uint8_t header[14] = {};
    size_t headerSize = 0;  // bytes of a header split over reads
    bool inFrame = false;
    Opcode opcode = Opcode::Text;
    bool fin = false;
    uint8_t key[4] = {};
    uint64_t remaining = 0;  // payload bytes still to come
    uint64_t phase = 0;      // payload bytes already unmasked: where the key stands
    // The message being reassembled from fragments (or from a frame split over reads).
    bool fragmented = false;  // a first fragment came, its final one has not
    Opcode messageOpcode = Opcode::Text;
    std::string message;
    std::string control;
    bool clearMessage = false;  // the last event pointed into `message`
    bool clearControl = false;  // or into `control`
    bool failed = false;
    Event failure;
};

}  // namespace server::frames
