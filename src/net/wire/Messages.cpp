#include "net/wire/Messages.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace wire {
namespace {

using Json = nlohmann::ordered_json;

// Reads the fields of one message object; the first problem found is kept and reported.
class Fields {
public:
    explicit Fields(const Json& message) : object(message) {}

    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }

    const Json* Find(const char* key) {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    void Fail(std::string message) {
        if (error.empty()) error = std::move(message);
    }

    std::string String(const char* key) {
        const Json* value = Find(key);
        if (!value) return Fail(std::string("missing field \"") + key + "\""), std::string();
        if (!value->is_string()) return Fail(std::string("field \"") + key + "\" must be a string"), std::string();
        return value->get<std::string>();
    }

    bool Bool(const char* key, std::optional<bool> fallback = std::nullopt) {
        const Json* value = Find(key);
        if (!value || (value->is_null() && fallback)) {
            if (fallback) return *fallback;
            return Fail(std::string("missing field \"") + key + "\""), false;
        }
        if (!value->is_boolean()) return Fail(std::string("field \"") + key + "\" must be true or false"), false;
        return value->get<bool>();
    }

    int32_t Int32(const char* key, std::optional<int32_t> fallback = std::nullopt) {
        const Json* value = Find(key);
        if (!value || (value->is_null() && fallback)) {
            if (fallback) return *fallback;
            return Fail(std::string("missing field \"") + key + "\""), 0;
        }
        std::optional<int32_t> number = AsInt32(*value);
        if (!number) return Fail(std::string("field \"") + key + "\" must be a 32-bit integer"), 0;
        return *number;
    }

    uint32_t UInt32(const char* key) {
        const Json* value = Find(key);
        if (!value) return Fail(std::string("missing field \"") + key + "\""), 0;
        if (!value->is_number_unsigned() || value->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
            return Fail(std::string("field \"") + key + "\" must be an unsigned 32-bit integer"), 0;
        }
        return static_cast<uint32_t>(value->get<uint64_t>());
    }

    std::vector<int32_t> Int32List(const char* key) {
        std::vector<int32_t> list;
        const Json* value = Find(key);
        if (!value || !value->is_array()) {
            return Fail(std::string("field \"") + key + "\" must be a list of 32-bit integers"), list;
        }
        list.reserve(value->size());
        for (const Json& item : *value) {
            std::optional<int32_t> number = AsInt32(item);
            if (!number) return Fail(std::string("field \"") + key + "\" must be a list of 32-bit integers"), list;
            list.push_back(*number);
        }
        return list;
    }

    Argument Arg(const char* key) {
        const Json* value = Find(key);
        if (!value) return Fail(std::string("missing field \"") + key + "\""), Argument{};
        if (value->is_boolean()) return value->get<bool>();
        if (value->is_array()) return Int32List(key);
        std::optional<int32_t> number = AsInt32(*value);
        if (!number) return Fail(std::string("field \"") + key + "\" must be a bool, an int or a list of ints"), Argument{};
        return *number;
    }

    PropertyTable Properties(const char* key) {
        PropertyTable table;
        const Json* value = Find(key);
        if (!value || !value->is_object()) return Fail(std::string("field \"") + key + "\" must be an object"), table;
        for (auto it = value->begin(); it != value->end(); ++it) {
            if (it->is_string()) {
                table.emplace(it.key(), it->get<std::string>());
            } else if (std::optional<int32_t> number = AsInt32(*it)) {
                table.emplace(it.key(), *number);
            } else {
                Fail("property \"" + it.key() + "\" must be a string or a 32-bit integer");
                return table;
            }
        }
        return table;
    }

    Target TargetOf(const char* key) {
        std::string name = String(key);
        if (name == "all") return Target::All;
        if (name == "others") return Target::Others;
        if (name == "master") return Target::Master;
        if (Ok()) Fail(std::string("field \"") + key + "\" must be \"all\", \"others\" or \"master\"");
        return Target::All;
    }

    static std::optional<int32_t> AsInt32(const Json& value) {
        if (value.is_number_unsigned()) {
            uint64_t number = value.get<uint64_t>();
            if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
            return static_cast<int32_t>(number);
        }
        if (value.is_number_integer()) {
            int64_t number = value.get<int64_t>();
            if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
                return std::nullopt;
            }
            return static_cast<int32_t>(number);
        }
        return std::nullopt;
    }

private:
    const Json& object;
    std::string error;
};

Json ToJson(const PropertyTable& table) {
    Json object = Json::object();
    for (const auto& [key, value] : table) {
        std::visit([&, &k = key](const auto& v) { object[k] = v; }, value);
    }
    return object;
}

Json ToJson(const Argument& arg) {
    return std::visit([](const auto& v) { return Json(v); }, arg);
}

Json ToJson(const RoomState& room) {
    return Json{{"name", room.name},   {"maxPlayers", room.maxPlayers}, {"visible", room.visible},
                {"open", room.open},   {"master", room.master},         {"players", room.players},
                {"properties", ToJson(room.properties)}};
}

std::string_view FailedOp(Failed::Operation operation) {
    switch (operation) {
        case Failed::Operation::Create: return "createFailed";
        case Failed::Operation::Join: return "joinFailed";
        case Failed::Operation::JoinRandom: return "joinRandomFailed";
    }
    return "joinFailed";
}

// Splits a frame into its JSON object and its "op", or says why it cannot be read.
template <class T>
std::optional<Json> ReadObject(std::string_view text, Parsed<T>& result, std::string& op) {
    Json object = Json::parse(text, nullptr, false);
    if (object.is_discarded()) {
        result.error = {ParseError::Kind::Malformed, "not valid JSON"};
        return std::nullopt;
    }
    if (!object.is_object()) {
        result.error = {ParseError::Kind::Malformed, "a message must be a JSON object"};
        return std::nullopt;
    }
    auto it = object.find("op");
    if (it == object.end() || !it->is_string()) {
        result.error = {ParseError::Kind::Invalid, "missing string field \"op\""};
        return std::nullopt;
    }
    op = it->get<std::string>();
    return object;
}

template <class T, class M>
Parsed<T> Finish(Fields& fields, M message) {
    Parsed<T> result;
    if (fields.Ok()) {
        result.value = std::move(message);
    } else {
        result.error = {ParseError::Kind::Invalid, fields.Error()};
    }
    return result;
}

}  // namespace

std::string_view TargetName(Target target) {
    switch (target) {
        case Target::All: return "all";
        case Target::Others: return "others";
        case Target::Master: return "master";
    }
    return "all";
}

Parsed<Request> ParseRequest(std::string_view text) {
    Parsed<Request> result;
    std::string op;
    std::optional<Json> object = ReadObject(text, result, op);
    if (!object) return result;
    Fields f(*object);

    if (op == "call") {
        Call call;
        call.object = f.Int32("object", 0);
        call.method = f.String("method");
        call.target = f.TargetOf("target");
        call.arg = f.Arg("arg");
        call.local = f.Bool("local", false);
        return Finish<Request>(f, std::move(call));
    }
    if (op == "ping") return Finish<Request>(f, Ping{f.UInt32("t")});
    if (op == "hello") {
        Hello hello;
        hello.version = f.String("version");
        hello.t = f.UInt32("t");
        return Finish<Request>(f, std::move(hello));
    }
    if (op == "create") {
        CreateRoom create;
        if (const Json* name = f.Find("name"); name && !name->is_null()) create.name = f.String("name");
        create.maxPlayers = f.Int32("maxPlayers", 2);
        create.visible = f.Bool("visible", true);
        create.open = f.Bool("open", true);
        return Finish<Request>(f, std::move(create));
    }
    if (op == "join") return Finish<Request>(f, JoinRoom{f.String("name")});
    if (op == "joinRandom") return Finish<Request>(f, JoinRandomRoom{});
    if (op == "leave") return Finish<Request>(f, LeaveRoom{});
    if (op == "setProperties") return Finish<Request>(f, SetProperties{f.Properties("properties")});
    if (op == "setOpen") return Finish<Request>(f, SetOpen{f.Bool("open")});

    result.error = {ParseError::Kind::Invalid, "unknown op \"" + op + "\""};
    return result;
}

Parsed<ServerMessage> ParseServerMessage(std::string_view text) {
    Parsed<ServerMessage> result;
    std::string op;
    std::optional<Json> object = ReadObject(text, result, op);
    if (!object) return result;
    Fields f(*object);

    if (op == "call") {
        CallNotice call;
        call.sender = f.Int32("sender");
        call.object = f.Int32("object", 0);
        call.method = f.String("method");
        call.arg = f.Arg("arg");
        return Finish<ServerMessage>(f, std::move(call));
    }
    if (op == "pong" || op == "welcome") {
        uint32_t t = f.UInt32("t");
        int32_t serverTime = f.Int32("serverTime");
        if (op == "pong") return Finish<ServerMessage>(f, Pong{t, serverTime});
        return Finish<ServerMessage>(f, Welcome{t, serverTime});
    }
    if (op == "joined") {
        Joined joined;
        joined.actor = f.Int32("actor");
        const Json* room = f.Find("room");
        if (!room || !room->is_object()) {
            f.Fail("field \"room\" must be an object");
            return Finish<ServerMessage>(f, std::move(joined));
        }
        Fields r(*room);
        joined.room.name = r.String("name");
        joined.room.maxPlayers = r.Int32("maxPlayers");
        joined.room.visible = r.Bool("visible");
        joined.room.open = r.Bool("open");
        joined.room.master = r.Int32("master");
        joined.room.players = r.Int32List("players");
        joined.room.properties = r.Properties("properties");
        if (!r.Ok()) f.Fail("room: " + r.Error());
        return Finish<ServerMessage>(f, std::move(joined));
    }
    for (Failed::Operation operation :
         {Failed::Operation::Create, Failed::Operation::Join, Failed::Operation::JoinRandom}) {
        if (op == FailedOp(operation)) {
            Failed failed;
            failed.operation = operation;
            failed.code = f.Int32("code");
            failed.message = f.String("message");
            return Finish<ServerMessage>(f, std::move(failed));
        }
    }
    if (op == "left") return Finish<ServerMessage>(f, Left{});
    if (op == "playerEntered") return Finish<ServerMessage>(f, PlayerEntered{f.Int32("actor")});
    if (op == "playerLeft") {
        PlayerLeft left;
        left.actor = f.Int32("actor");
        left.master = f.Int32("master");
        return Finish<ServerMessage>(f, left);
    }
    if (op == "properties") {
        PropertiesChanged changed;
        changed.sender = f.Int32("sender");
        changed.properties = f.Properties("properties");
        return Finish<ServerMessage>(f, std::move(changed));
    }
    if (op == "openChanged") {
        OpenChanged changed;
        changed.sender = f.Int32("sender");
        changed.open = f.Bool("open");
        return Finish<ServerMessage>(f, changed);
    }

    result.error = {ParseError::Kind::Invalid, "unknown op \"" + op + "\""};
    return result;
}

std::string Encode(const Request& request) {
    Json json = std::visit(
        [](const auto& m) -> Json {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Hello>) {
                return {{"op", "hello"}, {"version", m.version}, {"t", m.t}};
            } else if constexpr (std::is_same_v<M, Ping>) {
                return {{"op", "ping"}, {"t", m.t}};
            } else if constexpr (std::is_same_v<M, CreateRoom>) {
                Json j = {{"op", "create"}, {"maxPlayers", m.maxPlayers}, {"visible", m.visible}, {"open", m.open}};
                if (m.name) j["name"] = *m.name;
                return j;
            } else if constexpr (std::is_same_v<M, JoinRoom>) {
                return {{"op", "join"}, {"name", m.name}};
            } else if constexpr (std::is_same_v<M, JoinRandomRoom>) {
                return {{"op", "joinRandom"}};
            } else if constexpr (std::is_same_v<M, LeaveRoom>) {
                return {{"op", "leave"}};
            } else if constexpr (std::is_same_v<M, SetProperties>) {
                return {{"op", "setProperties"}, {"properties", ToJson(m.properties)}};
            } else if constexpr (std::is_same_v<M, SetOpen>) {
                return {{"op", "setOpen"}, {"open", m.open}};
            } else {
                static_assert(std::is_same_v<M, Call>);
                Json j = {{"op", "call"},
                          {"object", m.object},
                          {"method", m.method},
                          {"target", TargetName(m.target)},
                          {"arg", ToJson(m.arg)}};
                if (m.local) j["local"] = true;
                return j;
            }
        },
        request);
    return json.dump();
}

std::string Encode(const ServerMessage& message) {
    Json json = std::visit(
        [](const auto& m) -> Json {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Welcome>) {
                return {{"op", "welcome"}, {"t", m.t}, {"serverTime", m.serverTime}};
            } else if constexpr (std::is_same_v<M, Pong>) {
                return {{"op", "pong"}, {"t", m.t}, {"serverTime", m.serverTime}};
            } else if constexpr (std::is_same_v<M, Joined>) {
                return {{"op", "joined"}, {"actor", m.actor}, {"room", ToJson(m.room)}};
            } else if constexpr (std::is_same_v<M, Failed>) {
                return {{"op", FailedOp(m.operation)}, {"code", m.code}, {"message", m.message}};
            } else if constexpr (std::is_same_v<M, Left>) {
                return {{"op", "left"}};
            } else if constexpr (std::is_same_v<M, PlayerEntered>) {
                return {{"op", "playerEntered"}, {"actor", m.actor}};
            } else if constexpr (std::is_same_v<M, PlayerLeft>) {
                return {{"op", "playerLeft"}, {"actor", m.actor}, {"master", m.master}};
            } else if constexpr (std::is_same_v<M, PropertiesChanged>) {
                return {{"op", "properties"}, {"sender", m.sender}, {"properties", ToJson(m.properties)}};
            } else if constexpr (std::is_same_v<M, OpenChanged>) {
                return {{"op", "openChanged"}, {"sender", m.sender}, {"open", m.open}};
            } else {
                static_assert(std::is_same_v<M, CallNotice>);
                return {{"op", "call"},
                        {"sender", m.sender},
                        {"object", m.object},
                        {"method", m.method},
                        {"arg", ToJson(m.arg)}};
            }
        },
        message);
    return json.dump();
}

}  // namespace wire
