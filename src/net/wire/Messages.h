#pragma once

// The messages of the room service: JSON text frames, one message per frame, each an object with an
// "op" field. docs/protocol.md describes every message with an example. The parsers never trust their
// input: a frame is turned into a message or into an error that says what was wrong.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wire {

// A room property value: a string or a 32-bit integer.
using PropertyValue = std::variant<int32_t, std::string>;
using PropertyTable = std::map<std::string, PropertyValue, std::less<>>;

// The one argument of a remote call.
using Argument = std::variant<bool, int32_t, std::vector<int32_t>>;

enum class Target { All, Others, Master };

// ---- Requests: client to server ----
// Every request but hello, ping, ack and resume may carry a "seq" (Parsed::seq): the client's own numbering
// from 1, which lets the server take each request once across a resume.

// The first message of every connection. Only clients with equal version strings ever meet.
struct Hello {
    std::string version;
    uint32_t t = 0;  // the client's own clock, echoed in the welcome
    bool operator==(const Hello&) const = default;
};
struct Ping {
    uint32_t t = 0;
    bool operator==(const Ping&) const = default;
};
struct CreateRoom {
    std::optional<std::string> name;  // none: the server picks a unique name
    int32_t maxPlayers = 2;
    bool visible = true;
    bool open = true;
    bool operator==(const CreateRoom&) const = default;
};
struct JoinRoom {
    std::string name;
    // A seat another server of the cluster reserved for this client (see Redirect).
    std::optional<std::string> reservation;
    bool operator==(const JoinRoom&) const = default;
};
struct JoinRandomRoom {
    bool operator==(const JoinRandomRoom&) const = default;
};
struct LeaveRoom {
    bool operator==(const LeaveRoom&) const = default;
};
// Publishes keys into the room's table; every other member receives them.
struct SetProperties {
    PropertyTable properties;
    bool operator==(const SetProperties&) const = default;
};
struct SetOpen {
    bool open = true;
    bool operator==(const SetOpen&) const = default;
};
struct Call {
    int32_t object = 0;  // the networked object the call is addressed to
    std::string method;
    Target target = Target::All;
    Argument arg = int32_t{0};
    bool local = false;  // the sender has already run the call itself (all; master when it is master)
    bool operator==(const Call&) const = default;
};

// Both ways: everything up to `seq` has been received, so the sender may drop its kept copies of it.
struct Ack {
    uint32_t seq = 0;
    bool operator==(const Ack&) const = default;
};
// Instead of hello on a new connection: takes back the session of `token`, still held for it.
struct Resume {
    std::string version;
    std::string token;
    uint32_t seq = 0;  // the last server seq the client received
    uint32_t t = 0;    // the client's clock, echoed in the resumed
    bool operator==(const Resume&) const = default;
};

using Request = std::variant<Hello, Ping, CreateRoom, JoinRoom, JoinRandomRoom, LeaveRoom, SetProperties,
                             SetOpen, Call, Ack, Resume>;

// ---- Server messages: replies and notices ----
// Every message but welcome, pong, ack and resumed may carry a "seq" (Parsed::seq): the session's numbering
// from 1, continued across resumes.

struct Welcome {
    uint32_t t = 0;                    // the hello's t
    int32_t serverTime = 0;            // the server's millisecond counter when it answered
    std::optional<std::string> token;  // resumes this session; none from a server that cannot resume
    bool operator==(const Welcome&) const = default;
};
struct Pong {
    uint32_t t = 0;
    int32_t serverTime = 0;
    bool operator==(const Pong&) const = default;
};
struct RoomState {
    std::string name;
    int32_t maxPlayers = 2;
    bool visible = true;
    bool open = true;
    int32_t master = 0;            // actor number of the master client
    std::vector<int32_t> players;  // actor numbers, in joining order
    PropertyTable properties;
    bool operator==(const RoomState&) const = default;
};
// This connection is now in a room (after create, join or join random).
struct Joined {
    int32_t actor = 0;  // this connection's actor number in the room
    RoomState room;
    bool operator==(const Joined&) const = default;
};
struct Failed {
    enum class Operation { Create, Join, JoinRandom };
    Operation operation = Operation::Join;
    int32_t code = 0;  // wire::ErrorCode
    std::string message;
    bool operator==(const Failed&) const = default;
};
struct Left {
    bool operator==(const Left&) const = default;
};
struct PlayerEntered {
    int32_t actor = 0;
    bool operator==(const PlayerEntered&) const = default;
};
struct PlayerLeft {
    int32_t actor = 0;
    int32_t master = 0;  // the master after the leave (the remaining member when the master left)
    bool operator==(const PlayerLeft&) const = default;
};
struct PropertiesChanged {
    int32_t sender = 0;
    PropertyTable properties;
    bool operator==(const PropertiesChanged&) const = default;
};
struct OpenChanged {
    int32_t sender = 0;
    bool open = true;
    bool operator==(const OpenChanged&) const = default;
};
struct CallNotice {
    int32_t sender = 0;
    int32_t object = 0;
    std::string method;
    Argument arg = int32_t{0};
    bool operator==(const CallNotice&) const = default;
};

// The answer to a resume that succeeded.
struct Resumed {
    std::string token;  // replaces the one the resume carried
    uint32_t seq = 0;   // the last client seq the server received
    uint32_t t = 0;     // the resume's t
    int32_t serverTime = 0;
    bool operator==(const Resumed&) const = default;
};

// The room asked for lives on another server of the cluster: connect there, say hello and join `name`
// with this reservation (single use, valid for a few seconds).
struct Redirect {
    std::string url;  // ws:// or wss://
    std::string name;
    std::string reservation;
    bool operator==(const Redirect&) const = default;
};

using ServerMessage = std::variant<Welcome, Pong, Joined, Failed, Left, PlayerEntered, PlayerLeft,
                                   PropertiesChanged, OpenChanged, CallNotice, Ack, Resumed, Redirect>;

// ---- Parsing and encoding ----

struct ParseError {
    enum class Kind {
        Malformed,  // not a JSON object
        Invalid,    // JSON, but not a known message or a field of the wrong type
    };
    Kind kind = Kind::Malformed;
    std::string message;
};

template <class T>
struct Parsed {
    std::optional<T> value;
    ParseError error;
    std::optional<uint32_t> seq;  // the message's own "seq", for the kinds that carry one
    explicit operator bool() const { return value.has_value(); }
};

Parsed<Request> ParseRequest(std::string_view text);
Parsed<ServerMessage> ParseServerMessage(std::string_view text);

std::string Encode(const Request& request);
std::string Encode(const ServerMessage& message);
// The text of CallNotice{sender, object, method, arg}, written from the parts of the request it relays.
std::string EncodeCallNotice(int32_t sender, int32_t object, std::string_view method, const Argument& arg);
// An encoded message of a kind that carries a seq, with `"seq":seq` added.
std::string WithSeq(std::string_view encoded, uint32_t seq);

std::string_view TargetName(Target target);

namespace detail {
// ParseRequest without its shortcut for requests of the common shape: the same answer for every text
// (tests hold the two to that).
Parsed<Request> ParseRequestGenerally(std::string_view text);
}  // namespace detail

}  // namespace wire
