/*
 * Turns the room protocol's requests and server messages into JSON text and back. ParseRequest
 * tries CommonShape, a narrow reader for the usual flat shape, and falls back to the SAX-driven
 * RequestReader; both fill a RawFields, so BuildRequest applies one set of rules whichever of them
 * read the frame. ParseServerMessage goes through a parsed JSON document and a Fields reader
 * instead. Both directions of parsing record the first error and read on with placeholder values,
 * and Finish then returns either the message or that error. Encoding runs through Writer, and
 * WithSeq adds a number to text that is already encoded.
 */
#include "net/wire/Messages.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>

namespace wire {
namespace {

using Json = nlohmann::ordered_json;

// Reads the fields of one message object; the first problem found is kept and reported.
class Fields {
  public:
    // Keeps a reference, not a copy: the JSON object must outlive this reader, and Find hands out
    // pointers into it.
    explicit Fields(const Json& message) : object(message) {}

    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }

    // Null means the key is absent; a field present with a JSON null gives a pointer to a null
    // value. The readers below depend on the difference: a null is a wrong type for a required
    // field but counts as absent for an optional one.
    const Json* Find(const char* key) {
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    void Fail(std::string message) {
        // Later errors are dropped, so the order in which a parser reads its fields decides which
        // problem is reported when several are wrong.
        if (error.empty()) error = std::move(message);
    }

    std::string String(const char* key) {
        const Json* value = Find(key);
        // Fail returns nothing, so the comma makes the placeholder the value returned. The caller
        // reads on with it, and Finish discards the half-filled message because the error is set.
        if (!value) return Fail(std::string("missing field \"") + key + "\""), std::string();
        if (!value->is_string())
            return Fail(std::string("field \"") + key + "\" must be a string"), std::string();
        return value->get<std::string>();
    }

    bool Bool(const char* key, std::optional<bool> fallback = std::nullopt) {
        const Json* value = Find(key);
        // A null stands for an absent field when there is a fallback. Without one it goes on to
        // the type check and is reported as a wrong type, not as missing.
        if (!value || (value->is_null() && fallback)) {
            if (fallback) return *fallback;
            return Fail(std::string("missing field \"") + key + "\""), false;
        }
        if (!value->is_boolean())
            return Fail(std::string("field \"") + key + "\" must be true or false"), false;
        return value->get<bool>();
    }

    int32_t Int32(const char* key, std::optional<int32_t> fallback = std::nullopt) {
        const Json* value = Find(key);
        if (!value || (value->is_null() && fallback)) {
            if (fallback) return *fallback;
            return Fail(std::string("missing field \"") + key + "\""), 0;
        }
        // Type and range are checked in one step, so 2147483648, 1.5 and a string get the same
        // error.
        std::optional<int32_t> number = AsInt32(*value);
        if (!number) return Fail(std::string("field \"") + key + "\" must be a 32-bit integer"), 0;
        return *number;
    }

    uint32_t UInt32(const char* key) {
        const Json* value = Find(key);
        if (!value) return Fail(std::string("missing field \"") + key + "\""), 0;
        return UInt32Of(*value, key);
    }

    // A message's own "seq": absent, or an unsigned 32-bit integer from 1.
    std::optional<uint32_t> Seq() {
        const Json* value = Find("seq");
        if (!value) return std::nullopt;
        const uint32_t seq = UInt32Of(*value, "seq");
        // A seq of the wrong type also comes back as 0, but its error is already set then; Ok()
        // tells that case from a real 0 in the message.
        if (seq == 0 && Ok()) Fail("field \"seq\" must be at least 1");
        return seq;
    }

    std::optional<std::string> OptionalString(const char* key) {
        const Json* value = Find(key);
        if (!value || value->is_null()) return std::nullopt;
        return String(key);
    }

    uint32_t UInt32Of(const Json& value, const char* key) {
        // The JSON library does not hold negative numbers or fractions as unsigned, so the first
        // test turns them away. The second compares in 64 bits, before the cast, so 4294967296 is
        // refused instead of becoming 0.
        if (!value.is_number_unsigned() || value.get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
            return Fail(std::string("field \"") + key + "\" must be an unsigned 32-bit integer"), 0;
        }
        return static_cast<uint32_t>(value.get<uint64_t>());
    }

    std::vector<int32_t> Int32List(const char* key) {
        std::vector<int32_t> list;
        const Json* value = Find(key);
        // An absent field gets the same message as one of the wrong type: an empty list has to be
        // sent as [].
        if (!value || !value->is_array()) {
            return Fail(std::string("field \"") + key + "\" must be a list of 32-bit integers"), list;
        }
        list.reserve(value->size());
        for (const Json& item : *value) {
            std::optional<int32_t> number = AsInt32(item);
            if (!number)
                return Fail(std::string("field \"") + key + "\" must be a list of 32-bit integers"), list;
            list.push_back(*number);
        }
        return list;
    }

    Argument Arg(const char* key) {
        const Json* value = Find(key);
        if (!value) return Fail(std::string("missing field \"") + key + "\""), Argument{};
        if (value->is_boolean()) return value->get<bool>();
        // A bad element is reported in Int32List's wording; the partial list that comes back with
        // it is discarded by Finish.
        if (value->is_array()) return Int32List(key);
        std::optional<int32_t> number = AsInt32(*value);
        if (!number)
            return Fail(std::string("field \"") + key + "\" must be a bool, an int or a list of ints"),
                   Argument{};
        return *number;
    }

    PropertyTable Properties(const char* key) {
        PropertyTable table;
        const Json* value = Find(key);
        if (!value || !value->is_object())
            return Fail(std::string("field \"") + key + "\" must be an object"), table;
        for (auto it = value->begin(); it != value->end(); ++it) {
            if (it->is_string()) {
                table.emplace(it.key(), it->get<std::string>());
            } else if (std::optional<int32_t> number = AsInt32(*it)) {
                table.emplace(it.key(), *number);
            } else {
                // Names the property and not the outer field, so that the entry can be found. The
                // table returned with it holds the entries read so far and is dropped by Finish.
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
        // The unsigned test comes first because the library counts unsigned numbers as integers
        // too: 18446744073709551615 read as int64_t would turn into -1 and pass the range check
        // below.
        if (value.is_number_unsigned()) {
            uint64_t number = value.get<uint64_t>();
            if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
            return static_cast<int32_t>(number);
        }
        if (value.is_number_integer()) {
            int64_t number = value.get<int64_t>();
            if (number < std::numeric_limits<int32_t>::min() ||
                number > std::numeric_limits<int32_t>::max()) {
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

// Used by both Encode and ParseServerMessageBody, so the words written and the words recognised
// cannot drift apart. The return after the switch serves a value outside the enum.
std::string_view FailedOp(Failed::Operation operation) {
    switch (operation) {
        case Failed::Operation::Create:
            return "createFailed";
        case Failed::Operation::Join:
            return "joinFailed";
        case Failed::Operation::JoinRandom:
            return "joinRandomFailed";
    }
    return "joinFailed";
}

// Splits a frame into its JSON object and its "op", or says why it cannot be read.
template <class T>
std::optional<Json> ReadObject(std::string_view text, Parsed<T>& result, std::string& op) {
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
    // next test turns into a Malformed error.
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
    // From here on the frame is a readable object, so the error kind changes from Malformed to
    // Invalid. An op of another type gets the same message as an absent one.
    if (it == object.end() || !it->is_string()) {
        result.error = {ParseError::Kind::Invalid, "missing string field \"op\""};
        return std::nullopt;
    }
    op = it->get<std::string>();
    return object;
}

// The parsed message, or the first problem the reader of its fields met.
template <class T, class F, class M>
Parsed<T> Finish(F& fields, M message) {
    // The message argument is built before this body runs, so errors raised by reads inside the
    // call, as in Ping{f.UInt32(...)}, are already in `fields`. F is Fields or RawFields; both
    // offer Ok and Error.
    Parsed<T> result;
    if (fields.Ok()) {
        result.value = std::move(message);
    } else {
        result.error = {ParseError::Kind::Invalid, fields.Error()};
    }
    return result;
}

// ---- Requests: read in one pass with the SAX interface, without building a document ----
// Requests are flat: one object whose fields are scalars, except "arg" (possibly a list of numbers) and
// "properties" (an object of scalars). Each known field is kept as it came; unknown fields are skipped.

struct RawValue {
    // Missing and Null are kept apart so that an optional field can accept both while a required
    // one reports them differently. OutOfRange is an integer above what int64_t holds; Other is an
    // object or list where the field cannot take one, or a binary value.
    enum class Kind { Missing, Null, Bool, Integer, OutOfRange, Float, String, Array, Object, Other };
    Kind kind = Kind::Missing;
    bool boolean = false;
    int64_t integer = 0;
    std::string text;
    std::vector<int64_t> numbers;  // Array: its elements, when all are integers that fit 64 bits
    bool onlyIntegers = true;      // Array
    PropertyTable table;           // Object ("properties")
    std::string tableError;        // Object: the first value that is neither a string nor a 32-bit int
};

// The raw values of one request, collected before its op decides which of them matter. A field
// that the op does not use is kept but not judged, so a wrong type there causes no error.
struct RawFields {
    RawValue op, version, t, name, maxPlayers, visible, open, method, target, arg, object, local, properties,
        seq, token, reservation;
    std::string error;

    // Picks the member by the length of the name first, then by comparison: a name of three
    // letters is compared with arg and seq alone. Null means a field no request has. A new field
    // needs a member and a line under the case of its exact length, or it is skipped as unknown.
    RawValue* Slot(std::string_view key) {
        switch (key.size()) {
            case 1:
                return key == "t" ? &t : nullptr;
            case 2:
                return key == "op" ? &op : nullptr;
            case 3:
                return key == "arg" ? &arg : key == "seq" ? &seq : nullptr;
            case 4:
                return key == "name" ? &name : key == "open" ? &open : nullptr;
            case 5:
                return key == "local" ? &local : key == "token" ? &token : nullptr;
            case 6:
                return key == "method"   ? &method
                       : key == "target" ? &target
                       : key == "object" ? &object
                                         : nullptr;
            case 7:
                return key == "version" ? &version : key == "visible" ? &visible : nullptr;
            case 10:
                return key == "maxPlayers" ? &maxPlayers : key == "properties" ? &properties : nullptr;
            case 11:
                return key == "reservation" ? &reservation : nullptr;
            default:
                return nullptr;
        }
    }

    bool Ok() const { return error.empty(); }
    const std::string& Error() const { return error; }
    void Fail(std::string message) {
        if (error.empty()) error = std::move(message);
    }

    std::string String(const RawValue& v, const char* key) {
        // An explicit null is not Missing and gets the wrong-type error below; create and join
        // test for it themselves before they read an optional string.
        if (v.kind == RawValue::Kind::Missing)
            return Fail(std::string("missing field \"") + key + "\""), std::string();
        if (v.kind != RawValue::Kind::String)
            return Fail(std::string("field \"") + key + "\" must be a string"), std::string();
        return v.text;
    }

    bool Bool(const RawValue& v, const char* key, std::optional<bool> fallback = std::nullopt) {
        if (v.kind == RawValue::Kind::Missing || (v.kind == RawValue::Kind::Null && fallback)) {
            if (fallback) return *fallback;
            return Fail(std::string("missing field \"") + key + "\""), false;
        }
        if (v.kind != RawValue::Kind::Bool)
            return Fail(std::string("field \"") + key + "\" must be true or false"), false;
        return v.boolean;
    }

    static bool FitsInt32(int64_t n) {
        return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
    }

    int32_t Int32(const RawValue& v, const char* key, std::optional<int32_t> fallback = std::nullopt) {
        if (v.kind == RawValue::Kind::Missing || (v.kind == RawValue::Kind::Null && fallback)) {
            if (fallback) return *fallback;
            return Fail(std::string("missing field \"") + key + "\""), 0;
        }
        // Both request readers keep integers as int64_t, so the 32-bit limit is applied here:
        // 2147483648 arrives as an Integer and fails FitsInt32.
        if (v.kind != RawValue::Kind::Integer || !FitsInt32(v.integer)) {
            return Fail(std::string("field \"") + key + "\" must be a 32-bit integer"), 0;
        }
        return static_cast<int32_t>(v.integer);
    }

    uint32_t UInt32(const RawValue& v, const char* key) {
        if (v.kind == RawValue::Kind::Missing) return Fail(std::string("missing field \"") + key + "\""), 0;
        // The comparison is made in 64 bits, so 4294967295 passes while 4294967296 and -1 do not,
        // and the cast below loses nothing.
        if (v.kind != RawValue::Kind::Integer || v.integer < 0 ||
            v.integer > std::numeric_limits<uint32_t>::max()) {
            return Fail(std::string("field \"") + key + "\" must be an unsigned 32-bit integer"), 0;
        }
        return static_cast<uint32_t>(v.integer);
    }

    Argument Arg(const RawValue& v, const char* key) {
        switch (v.kind) {
            case RawValue::Kind::Missing:
                return Fail(std::string("missing field \"") + key + "\""), Argument{};
            case RawValue::Kind::Bool:
                return v.boolean;
            case RawValue::Kind::Integer:
                // An integer beyond 32 bits leaves the switch and gets the general message at the
                // end, as a string, a null or a fraction does.
                if (FitsInt32(v.integer)) return static_cast<int32_t>(v.integer);
                break;
            case RawValue::Kind::Array:
                // `numbers` holds just the integer elements, so onlyIntegers must be checked as
                // well: for [1,"a",2] it contains 1 and 2 and would look complete. An empty list
                // passes and gives an empty vector.
                if (v.onlyIntegers && std::all_of(v.numbers.begin(), v.numbers.end(), FitsInt32)) {
                    return std::vector<int32_t>(v.numbers.begin(), v.numbers.end());
                }
                return Fail(std::string("field \"") + key + "\" must be a list of 32-bit integers"),
                       Argument{};
            default:
                break;
        }
        return Fail(std::string("field \"") + key + "\" must be a bool, an int or a list of ints"),
               Argument{};
    }

    PropertyTable Properties(RawValue& v, const char* key) {
        if (v.kind != RawValue::Kind::Object)
            return Fail(std::string("field \"") + key + "\" must be an object"), PropertyTable{};
        // The readers note a bad entry in tableError and read on. It becomes the request's error
        // here, so a bad table sent with an op that has no properties is ignored.
        if (!v.tableError.empty()) return Fail(v.tableError), PropertyTable{};
        // Moves the table out of the field, so a field must not be read a second time.
        return std::move(v.table);
    }

    Target TargetOf(const RawValue& v, const char* key) {
        std::string targetName = String(v, key);
        if (targetName == "all") return Target::All;
        if (targetName == "others") return Target::Others;
        if (targetName == "master") return Target::Master;
        if (Ok()) Fail(std::string("field \"") + key + "\" must be \"all\", \"others\" or \"master\"");
        return Target::All;
    }
};

// Receives the JSON library's events and files them in `fields`; returning true goes on, false
// stops the parse. `depth` counts the open objects and lists: 1 is the message itself, 2 the
// inside of a field's value. `current` points into this object's own `fields`, so a reader must
// not be copied or moved while it is parsing.
class RequestReader : public nlohmann::json_sax<Json> {
  public:
    RawFields fields;

    bool StartedObject() const { return startedObject; }
    bool SawValue() const { return sawValue; }
    // True once the outer object was opened and closed again; a frame cut off in the middle leaves
    // `finished` false.
    bool IsObject() const { return startedObject && finished; }

    bool null() override {
        return Scalar(RawValue::Kind::Null, [](RawValue&) {});
    }
    bool boolean(bool value) override {
        return Scalar(RawValue::Kind::Bool, [&](RawValue& v) { v.boolean = value; });
    }
    bool number_integer(number_integer_t value) override {
        return Scalar(RawValue::Kind::Integer, [&](RawValue& v) { v.integer = value; });
    }
    bool number_unsigned(number_unsigned_t value) override {
        // The largest int64_t is 9223372036854775807. One more would become negative in the cast
        // below, so it is marked OutOfRange, a kind that no typed read accepts.
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
            return Scalar(RawValue::Kind::OutOfRange, [](RawValue&) {});
        }
        return Scalar(RawValue::Kind::Integer, [&](RawValue& v) { v.integer = static_cast<int64_t>(value); });
    }
    bool number_float(number_float_t, const string_t&) override {
        return Scalar(RawValue::Kind::Float, [](RawValue&) {});
    }
    bool string(string_t& value) override {
        // Takes the text out of the parser's buffer without a copy. For an unknown field Scalar
        // does not call this, and nothing is taken.
        return Scalar(RawValue::Kind::String, [&](RawValue& v) { v.text = std::move(value); });
    }
    bool binary(binary_t&) override {
        return Scalar(RawValue::Kind::Other, [](RawValue&) {});
    }

    bool start_object(std::size_t) override {
        sawValue = true;
        ++depth;
        if (depth == 1) {
            startedObject = true;
            return true;
        }
        // `properties` is the one field whose object is read. The fresh RawValue drops what an
        // earlier field of the same name left, its error included, so the last one counts.
        if (depth == 2 && current && current == &fields.properties) {
            *current = RawValue{};
            current->kind = RawValue::Kind::Object;
            return true;
        }
        MarkNested();
        return true;
    }
    bool key(string_t& name) override {
        if (depth == 1) {
            // Null for an unknown name, which lets the events of its value pass without effect
            // until the next top-level key.
            current = fields.Slot(name);
        } else if (depth == 2 && current && current->kind == RawValue::Kind::Object) {
            // Deeper keys are not kept, so propertyKey goes on naming the outer entry: in
            // {"properties":{"a":{"b":1}}} the error is about a, not b.
            propertyKey = std::move(name);
        }
        return true;
    }
    bool end_object() override {
        if (--depth == 0) finished = true;
        return true;
    }
    bool start_array(std::size_t) override {
        sawValue = true;
        ++depth;
        if (depth == 1) return false;  // a message is an object
        // Unlike an object, a list is recorded for whichever known field it belongs to. A field
        // that takes no list, such as name, is refused later by its typed read, which sees the
        // kind Array.
        if (depth == 2 && current) {
            *current = RawValue{};
            current->kind = RawValue::Kind::Array;
            return true;
        }
        MarkNested();
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Stops without throwing; sax_parse then returns false and ParseRequestGenerally words the
        // error.
        return false;
    }

  private:
    // A scalar value: a top-level field, an element of "arg", or a value in "properties".
    template <class Set>
    bool Scalar(RawValue::Kind kind, Set&& set) {
        sawValue = true;
        if (depth == 0) return false;  // a message is an object
        if (!current) return true;     // inside an unknown field
        if (depth == 1) {
            *current = RawValue{};
            current->kind = kind;
            set(*current);
            return true;
        }
        if (depth == 2 && current->kind == RawValue::Kind::Array) {
            // The element is set on a value of its own, because `current` stands for the whole
            // list. One that is not an integer is not stored; it just clears onlyIntegers.
            RawValue element;
            element.kind = kind;
            set(element);
            if (kind == RawValue::Kind::Integer) {
                current->numbers.push_back(element.integer);
            } else {
                current->onlyIntegers = false;
            }
            return true;
        }
        if (depth == 2 && current->kind == RawValue::Kind::Object) {
            RawValue element;
            element.kind = kind;
            set(element);
            if (kind == RawValue::Kind::String) {
                // A repeated key keeps its last value, as in CommonShape::Table, so both paths
                // give the same table. An error noted for a bad value stays, even if the key comes
                // again with a good one.
                current->table.insert_or_assign(propertyKey, std::move(element.text));
            } else if (kind == RawValue::Kind::Integer && RawFields::FitsInt32(element.integer)) {
                current->table.insert_or_assign(propertyKey, static_cast<int32_t>(element.integer));
            } else if (current->tableError.empty()) {
                current->tableError = "property \"" + propertyKey + "\" must be a string or a 32-bit integer";
            }
        }
        // Scalars deeper than 2 also end here without effect: MarkNested marked the field when the
        // object or list around them opened.
        return true;
    }

    // An object or list where a scalar belongs: the field holds the wrong type.
    void MarkNested() {
        if (!current) return;
        // At depth 2 the container is itself the field's value, so the value becomes Other.
        // Deeper, the field is a list or `properties` that holds a container, as in "arg":[[1]],
        // and the mark goes on the list or table instead.
        if (depth == 2) {
            *current = RawValue{};
            current->kind = RawValue::Kind::Other;
        } else if (current->kind == RawValue::Kind::Array) {
            current->onlyIntegers = false;
        } else if (current->kind == RawValue::Kind::Object && current->tableError.empty()) {
            current->tableError = "property \"" + propertyKey + "\" must be a string or a 32-bit integer";
        }
    }

    int depth = 0;
    RawValue* current = nullptr;  // the known top-level field being read, if any
    std::string propertyKey;
    bool startedObject = false;
    bool sawValue = false;
    bool finished = false;
};

}  // namespace

// These words must stay the ones that RawFields::TargetOf compares with, or an encoded call would
// not parse. The return after the switch serves a value outside the enum.
std::string_view TargetName(Target target) {
    switch (target) {
        case Target::All:
            return "all";
        case Target::Others:
            return "others";
        case Target::Master:
            return "master";
    }
    return "all";
}

namespace {

// ---- Requests in the common shape: read without the general JSON parser ----
// A request is nearly always one flat object of short ASCII strings without escapes, small integers,
// true/false/null, a list of integers for "arg" and an object of strings and integers for "properties".
// ReadCommonRequest reads exactly that shape and fills the same fields as RequestReader would; whatever
// else a frame holds (an escape, a non-ASCII byte, a fraction, a long number, nesting, bad JSON) sends it
// to the general parser, which also finds every error.

class CommonShape {
  public:
    // Walks the caller's text with two pointers and owns none of it, so the text must stay alive
    // during Read. What goes into the fields is copied there.
    explicit CommonShape(std::string_view text) : p(text.data()), end(text.data() + text.size()) {}

    // Gives up with false at the first thing outside the shape, possibly with `fields` half
    // filled, so the caller must throw those away. {"op":"ping","t":5} sets op to the string ping
    // and t to the integer 5, then ends at the closing brace with nothing behind it.
    bool Read(RawFields& fields) {
        if (!Skip() || *p != '{') return false;
        ++p;
        if (!Skip()) return false;
        if (*p == '}') {
            ++p;
            // White space may follow the closing brace but other text may not: {} x goes to the
            // general parser, which reports it as not valid JSON.
            return AtEnd();
        }
        for (;;) {
            std::string_view key;
            if (!String(key) || !Skip() || *p != ':') return false;
            ++p;
            if (!Skip()) return false;
            // The slot is null for an unknown field and so cannot equal &fields.properties: an
            // object there counts as nesting and ends the attempt.
            RawValue* slot = fields.Slot(key);
            if (!Value(slot, slot == &fields.properties)) return false;
            if (!Skip()) return false;
            if (*p == '}') {
                ++p;
                return AtEnd();
            }
            if (*p != ',') return false;
            // Another key must follow a comma, so a trailing one, as in {"t":1,}, fails in String
            // on the next round.
            ++p;
            if (!Skip()) return false;
        }
    }

  private:
    // Skips white space; false at the end of the text.
    bool Skip() {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        // True promises that *p may be read; callers test it before they look at the next
        // character.
        return p < end;
    }

    bool AtEnd() { return !Skip(); }

    // A string of printable ASCII without escapes.
    bool String(std::string_view& out) {
        if (p == end || *p != '"') return false;
        const char* start = ++p;
        while (p < end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                // A view into the frame, without the quotes. Escapes are ruled out below, so the
                // bytes are the text itself.
                out = std::string_view(start, static_cast<size_t>(p - start));
                ++p;
                return true;
            }
            // c is unsigned, so that bytes from 0x80 up do not come out negative and pass for
            // control characters. Giving up here leaves unescaping and the UTF-8 check to the JSON
            // library.
            if (c == '\\' || c < 0x20 || c >= 0x80) return false;
            ++p;
        }
        return false;
    }

    // An integer of at most 18 digits (so it fits 64 bits), in JSON's form: no leading zero, no fraction.
    bool Integer(int64_t& out) {
        const bool negative = p < end && *p == '-';
        if (negative) ++p;
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        const auto digits = p - start;
        // Eighteen digits reach 999999999999999999 at most, under the int64_t limit of about 9.2 *
        // 10^18, so the loop below cannot overflow. A single 0 is fine, while 012 is not JSON.
        if (digits == 0 || digits > 18 || (digits > 1 && *start == '0')) return false;
        // A fraction or an exponent makes it a number of another kind, which RequestReader records
        // as Float.
        if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
        int64_t value = 0;
        for (const char* d = start; d < p; ++d) value = value * 10 + (*d - '0');
        out = negative ? -value : value;
        return true;
    }

    bool Word(std::string_view word) {
        // The length is compared first, so that the view does not reach past the end of the frame.
        if (static_cast<size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word)
            return false;
        p += word.size();
        return true;
    }

    // A value; into `slot` when the field is one a request may have, nowhere when it is unknown.
    bool Value(RawValue* slot, bool isProperties) {
        // An unknown field's value still has to be stepped over, so it is read into `scratch` and
        // forgotten.
        RawValue& v = slot ? *slot : scratch;
        Clear(v);  // a field given twice keeps its last value
        const char c = *p;
        if (c == '"') {
            std::string_view text;
            if (!String(text)) return false;
            v.kind = RawValue::Kind::String;
            v.text = text;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            // The kind is set before the digits are checked. If Integer fails, the whole attempt
            // is dropped, so the half-set value is not used.
            v.kind = RawValue::Kind::Integer;
            return Integer(v.integer);
        }
        if (c == 't' || c == 'f') {
            v.kind = RawValue::Kind::Bool;
            v.boolean = c == 't';
            return Word(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            v.kind = RawValue::Kind::Null;
            return Word("null");
        }
        // A known field takes a list here whatever type it expects; its typed read refuses it
        // later. Under an unknown name even a list goes to the general parser.
        if (c == '[' && slot) return List(v);
        if (c == '{' && isProperties) return Table(v);
        return false;  // nesting anywhere else: the general parser knows what it means
    }

    bool List(RawValue& v) {
        v.kind = RawValue::Kind::Array;
        ++p;
        if (!Skip()) return false;
        if (*p == ']') {
            ++p;
            return true;
        }
        for (;;) {
            int64_t number = 0;
            if (!Integer(number)) return false;
            // Reserving at the first element spares short lists from growing step by step, and an
            // empty list allocates nothing.
            if (v.numbers.empty()) v.numbers.reserve(8);
            // Stored in 64 bits: the 32-bit limit is applied in RawFields::Arg, so [3000000000]
            // gives the same error on this path as through RequestReader.
            v.numbers.push_back(number);
            if (!Skip()) return false;
            if (*p == ']') {
                ++p;
                return true;
            }
            if (*p != ',') return false;
            ++p;
            if (!Skip()) return false;
        }
    }

    bool Table(RawValue& v) {
        v.kind = RawValue::Kind::Object;
        ++p;
        if (!Skip()) return false;
        if (*p == '}') {
            ++p;
            return true;
        }
        for (;;) {
            std::string_view key;
            if (!String(key) || !Skip() || *p != ':') return false;
            ++p;
            if (!Skip()) return false;
            if (*p == '"') {
                std::string_view text;
                if (!String(text)) return false;
                v.table.insert_or_assign(std::string(key), std::string(text));
            } else {
                int64_t number = 0;
                // true, null, fractions and nested values are no integers, so they end the attempt
                // here, and RequestReader produces the error for them.
                if (!Integer(number)) return false;
                if (RawFields::FitsInt32(number)) {
                    v.table.insert_or_assign(std::string(key), static_cast<int32_t>(number));
                } else if (v.tableError.empty()) {
                    // The wording must match RequestReader's: which of the two reads a frame
                    // depends on the rest of its content, and the sender should get one answer for
                    // one mistake.
                    v.tableError =
                        "property \"" + std::string(key) + "\" must be a string or a 32-bit integer";
                }
            }
            if (!Skip()) return false;
            if (*p == '}') {
                ++p;
                return true;
            }
            if (*p != ',') return false;
            ++p;
            if (!Skip()) return false;
        }
    }

    // RawValue{} without building and dropping one (containers that are empty stay so).
    static void Clear(RawValue& v) {
        // A member added to RawValue must be reset here too, or a field given twice would keep
        // part of its earlier value.
        v.kind = RawValue::Kind::Missing;
        v.boolean = false;
        v.integer = 0;
        v.text.clear();
        v.numbers.clear();
        v.onlyIntegers = true;
        v.table.clear();
        v.tableError.clear();
    }

    const char* p;
    const char* end;
    RawValue scratch;  // the value of a field no request has
};

Parsed<Request> BuildRequestBody(RawFields& f, const std::string& op);

// The request the fields of one frame make, or what is wrong with them.
Parsed<Request> BuildRequest(RawFields& f) {
    Parsed<Request> result;
    // An op that is a number or a null gets the same message as an absent one.
    if (f.op.kind != RawValue::Kind::String) {
        result.error = {ParseError::Kind::Invalid, "missing string field \"op\""};
        return result;
    }
    // Refers into `f`, so nothing may move or change f.op.text while the body is built.
    const std::string& op = f.op.text;
    // The request's own seq, for the kinds that carry one; read first, so that its error comes first.
    std::optional<uint32_t> seq;
    // ack and resume have a seq with another meaning, which BuildRequestBody reads as part of
    // their content. In hello and ping the field is ignored like others they do not use.
    if (op != "hello" && op != "ping" && op != "ack" && op != "resume" &&
        f.seq.kind != RawValue::Kind::Missing) {
        seq = f.UInt32(f.seq, "seq");
        // Transport starts nextSeq at 1 and `received` at 0, so 0 stands for nothing received yet
        // and cannot number a request.
        if (seq == 0u && f.Ok()) f.Fail("field \"seq\" must be at least 1");
    }
    result = BuildRequestBody(f, op);
    if (result) result.seq = seq;
    return result;
}

// Within a branch the reads run in the order written, and that picks the error:
// {"op":"call","target":"x"} reports the missing method, not the bad target. A field added to a
// request should be read where its error is to rank.
Parsed<Request> BuildRequestBody(RawFields& f, const std::string& op) {
    Parsed<Request> result;
    if (op == "call") {
        Call call;
        call.object = f.Int32(f.object, "object", 0);
        call.method = f.String(f.method, "method");
        call.target = f.TargetOf(f.target, "target");
        call.arg = f.Arg(f.arg, "arg");
        call.local = f.Bool(f.local, "local", false);
        return Finish<Request>(f, std::move(call));
    }
    if (op == "ping") return Finish<Request>(f, Ping{f.UInt32(f.t, "t")});
    if (op == "hello") {
        Hello hello;
        hello.version = f.String(f.version, "version");
        hello.t = f.UInt32(f.t, "t");
        return Finish<Request>(f, std::move(hello));
    }
    if (op == "create") {
        CreateRoom create;
        // Null and absent both leave the name unset; an empty string still counts as a name that
        // was given.
        if (f.name.kind != RawValue::Kind::Missing && f.name.kind != RawValue::Kind::Null) {
            create.name = f.String(f.name, "name");
        }
        // Absent or null fields take these defaults. maxPlayers is checked for 32 bits and no
        // further, so whoever handles the request still has to judge the number.
        create.maxPlayers = f.Int32(f.maxPlayers, "maxPlayers", 2);
        create.visible = f.Bool(f.visible, "visible", true);
        create.open = f.Bool(f.open, "open", true);
        return Finish<Request>(f, std::move(create));
    }
    if (op == "join") {
        JoinRoom join;
        join.name = f.String(f.name, "name");
        if (f.reservation.kind != RawValue::Kind::Missing && f.reservation.kind != RawValue::Kind::Null) {
            join.reservation = f.String(f.reservation, "reservation");
        }
        return Finish<Request>(f, std::move(join));
    }
    if (op == "joinRandom") return Finish<Request>(f, JoinRandomRoom{});
    if (op == "leave") return Finish<Request>(f, LeaveRoom{});
    if (op == "setProperties")
        return Finish<Request>(f, SetProperties{f.Properties(f.properties, "properties")});
    // No fallback, unlike in create: a setOpen without its value is an error.
    if (op == "setOpen") return Finish<Request>(f, SetOpen{f.Bool(f.open, "open")});
    if (op == "ack") return Finish<Request>(f, Ack{f.UInt32(f.seq, "seq")});
    if (op == "resume") {
        Resume resume;
        resume.version = f.String(f.version, "version");
        resume.token = f.String(f.token, "token");
        // The last number the client has received from the service, not a number for this request:
        // Transport::Impl::Greeting fills it from `received`.
        resume.seq = f.UInt32(f.seq, "seq");
        resume.t = f.UInt32(f.t, "t");
        return Finish<Request>(f, std::move(resume));
    }

    // Does not look at f.error: an unknown op that also has a bad seq is reported as an unknown
    // op.
    result.error = {ParseError::Kind::Invalid, "unknown op \"" + op + "\""};
    return result;
}

}  // namespace

namespace detail {

Parsed<Request> ParseRequestGenerally(std::string_view text) {
    RequestReader reader;
    // False both for broken JSON and when the reader itself stopped, as it does at a top-level
    // list or scalar; the reader's flags tell the two apart below.
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &reader);
    if (!parsed || !reader.IsObject()) {
        Parsed<Request> result;
        result.error = {ParseError::Kind::Malformed,
                        reader.StartedObject() ? "not valid JSON" : "a message must be a JSON object"};
        // Nothing was seen before the failure, as with an empty frame, so the text is not JSON at
        // all. For [1] or 5 a value was seen, and the message about an object stays. A frame that
        // breaks off after its opening brace already got the first wording above.
        if (!parsed && !reader.StartedObject() && !reader.SawValue()) result.error.message = "not valid JSON";
        return result;
    }
    return BuildRequest(reader.fields);
}

}  // namespace detail

Parsed<Request> ParseRequest(std::string_view text) {
    {
        RawFields fields;
        // When Read fails, these fields may be partly filled; they are dropped, and the general
        // parser starts again from the text with fields of its own.
        if (CommonShape(text).Read(fields)) return BuildRequest(fields);
    }
    return detail::ParseRequestGenerally(text);
}

namespace {
Parsed<ServerMessage> ParseServerMessageBody(Fields& f, const std::string& op);
}  // namespace

Parsed<ServerMessage> ParseServerMessage(std::string_view text) {
    Parsed<ServerMessage> result;
    std::string op;
    // On failure the error is already in `result`. On success the object has to live to the end of
    // this function, because `f` and the nested room reader refer into it.
    std::optional<Json> object = ReadObject(text, result, op);
    if (!object) return result;
    Fields f(*object);
    std::optional<uint32_t> seq;
    // In ack and resumed the seq is not the message's own number but the one up to which the
    // transport drops its kept requests; the body reads it. In welcome and pong it is ignored.
    if (op != "welcome" && op != "pong" && op != "ack" && op != "resumed") seq = f.Seq();
    // A bad seq does not stop the parse here: `f` holds the error, and Finish reports it from the
    // branch that runs.
    result = ParseServerMessageBody(f, op);
    if (result) result.seq = seq;
    return result;
}

namespace {

Parsed<ServerMessage> ParseServerMessageBody(Fields& f, const std::string& op) {
    Parsed<ServerMessage> result;

    if (op == "call") {
        CallNotice call;
        call.sender = f.Int32("sender");
        // Absent or null means object 0, the same default as in a call request.
        call.object = f.Int32("object", 0);
        call.method = f.String("method");
        call.arg = f.Arg("arg");
        return Finish<ServerMessage>(f, std::move(call));
    }
    if (op == "pong" || op == "welcome") {
        uint32_t t = f.UInt32("t");
        int32_t serverTime = f.Int32("serverTime");
        if (op == "pong") return Finish<ServerMessage>(f, Pong{t, serverTime});
        // A welcome without a token, or with a null one, is valid: the transport then neither
        // numbers nor keeps its requests, and a broken connection ends the session.
        return Finish<ServerMessage>(f, Welcome{t, serverTime, f.OptionalString("token")});
    }
    if (op == "ack") return Finish<ServerMessage>(f, Ack{f.UInt32("seq")});
    if (op == "resumed") {
        Resumed resumed;
        resumed.token = f.String("token");
        resumed.seq = f.UInt32("seq");
        resumed.t = f.UInt32("t");
        resumed.serverTime = f.Int32("serverTime");
        return Finish<ServerMessage>(f, std::move(resumed));
    }
    if (op == "joined") {
        Joined joined;
        joined.actor = f.Int32("actor");
        const Json* room = f.Find("room");
        if (!room || !room->is_object()) {
            // Returns at once because the nested reader needs an object to refer to; Finish passes
            // on this error, not the half-filled message.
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
        // Finish asks the outer reader, so the room's first error has to move there: a missing
        // master becomes room: missing field "master". If seq or actor was already wrong, that
        // earlier error stays.
        if (!r.Ok()) f.Fail("room: " + r.Error());
        return Finish<ServerMessage>(f, std::move(joined));
    }
    for (Failed::Operation operation :
         {Failed::Operation::Create, Failed::Operation::Join, Failed::Operation::JoinRandom}) {
        // The three failures differ in their op alone, so one branch reads them. The code is taken
        // as it comes, not compared with the ErrorCode list.
        if (op == FailedOp(operation)) {
            Failed failed;
            failed.operation = operation;
            failed.code = f.Int32("code");
            failed.message = f.String("message");
            return Finish<ServerMessage>(f, std::move(failed));
        }
    }
    if (op == "left") return Finish<ServerMessage>(f, Left{});
    if (op == "redirect") {
        Redirect redirect;
        redirect.url = f.String("url");
        redirect.name = f.String("name");
        redirect.reservation = f.String("reservation");
        return Finish<ServerMessage>(f, std::move(redirect));
    }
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

// Writes JSON text directly: messages are small and the relay path writes one per call.
class Writer {
  public:
    // Opening with the op lets Field put a comma in front without a special case for the first
    // one. The op and the field keys are written as they are, so they must need no escaping.
    // `expected` is just the first reservation; longer text still grows.
    explicit Writer(std::string_view op, size_t expected = 96) {
        out.reserve(expected);
        out.append("{\"op\":\"", 7);
        out.append(op);
        out += '"';
    }
    Writer& Field(std::string_view key) {
        out.append(",\"", 2);
        out.append(key);
        out.append("\":", 2);
        return *this;
    }
    Writer& Value(std::string_view text) {
        out += '"';
        size_t run = 0;  // characters since the last escape, appended together
        // For a"b the quote at index 1 first sends out a, moves `run` to 2 and adds the escaped
        // quote; b follows after the loop. Bytes from 0x80 up pass unchanged, so the text should
        // already be UTF-8.
        for (size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out.append(text.substr(run, i - run));
            run = i + 1;
            switch (c) {
                case '"':
                    out.append("\\\"", 2);
                    break;
                case '\\':
                    out.append("\\\\", 2);
                    break;
                case '\n':
                    out.append("\\n", 2);
                    break;
                case '\r':
                    out.append("\\r", 2);
                    break;
                case '\t':
                    out.append("\\t", 2);
                    break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    out.append("\\u00", 4);
                    out += hex[(c >> 4) & 15];
                    out += hex[c & 15];
                }
            }
        }
        out.append(text.substr(run));
        out += '"';
        return *this;
    }
    Writer& Value(const std::string& text) { return Value(std::string_view(text)); }
    // Needed for string literals: without it a const char* would convert to bool rather than to
    // string_view, and the text would come out as true.
    Writer& Value(const char* text) { return Value(std::string_view(text)); }
    Writer& Value(bool value) {
        out += value ? "true" : "false";
        return *this;
    }
    Writer& Value(int32_t value) {
        Number(value);
        return *this;
    }
    Writer& Value(uint32_t value) {
        Number(value);
        return *this;
    }
    Writer& Value(const std::vector<int32_t>& list) {
        // The longest element, -2147483648, takes 11 characters and its comma one more, hence 12
        // for each; the 2 are the brackets.
        out.reserve(out.size() + 2 + 12 * list.size());
        out += '[';
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) out += ',';
            Number(list[i]);
        }
        out += ']';
        return *this;
    }
    Writer& Value(const Argument& arg) {
        // The alternative held goes to the overload of its own type, so a bool is written as true
        // or false and not as a digit.
        std::visit([this](const auto& v) { Value(v); }, arg);
        return *this;
    }
    Writer& Value(const PropertyTable& table) {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : table) {
            if (!first) out += ',';
            first = false;
            // Property names are data, unlike the keys given to Field, so they go through the
            // escaping Value.
            Value(key);
            out += ':';
            std::visit([this](const auto& v) { Value(v); }, value);
        }
        out += '}';
        return *this;
    }
    Writer& Value(const RoomState& room) {
        // The room has no op, so its object is started by hand and the name written without Field,
        // which would put a comma right after the brace. The fields after it can use Field as
        // usual.
        Writer inner;
        inner.out = "{";
        inner.out += "\"name\":";
        inner.Value(room.name);
        inner.Field("maxPlayers").Value(room.maxPlayers);
        inner.Field("visible").Value(room.visible);
        inner.Field("open").Value(room.open);
        inner.Field("master").Value(room.master);
        inner.Field("players").Value(room.players);
        inner.Field("properties").Value(room.properties);
        out += inner.out;
        out += '}';
        return *this;
    }
    std::string Done() {
        // Closes the object and moves the text out, so a Writer is finished after this. The brace
        // is the last character, which WithSeq relies on.
        out += '}';
        return std::move(out);
    }

  private:
    Writer() = default;
    template <class N>
    void Number(N value) {
        // Room for -2147483648 with its 11 characters and 4294967295 with 10, so to_chars cannot
        // run out of space. It writes no terminator; written.ptr marks the end.
        char digits[12];
        auto written = std::to_chars(digits, digits + sizeof digits, value);
        out.append(digits, written.ptr);
    }
    std::string out;
};

}  // namespace

// std::visit passes in the request held, and its branch is chosen at compile time. The seq in ack
// and resume is part of their content; a request's own number is added afterwards by WithSeq.
std::string Encode(const Request& request) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Hello>) {
                return Writer("hello").Field("version").Value(m.version).Field("t").Value(m.t).Done();
            } else if constexpr (std::is_same_v<M, Ping>) {
                return Writer("ping").Field("t").Value(m.t).Done();
            } else if constexpr (std::is_same_v<M, CreateRoom>) {
                Writer w("create");
                // An absent name is left out of the text, which the parser reads as absent again.
                if (m.name) w.Field("name").Value(*m.name);
                return w.Field("maxPlayers")
                    .Value(m.maxPlayers)
                    .Field("visible")
                    .Value(m.visible)
                    .Field("open")
                    .Value(m.open)
                    .Done();
            } else if constexpr (std::is_same_v<M, JoinRoom>) {
                Writer w("join");
                w.Field("name").Value(m.name);
                if (m.reservation) w.Field("reservation").Value(*m.reservation);
                return w.Done();
            } else if constexpr (std::is_same_v<M, JoinRandomRoom>) {
                return Writer("joinRandom").Done();
            } else if constexpr (std::is_same_v<M, LeaveRoom>) {
                return Writer("leave").Done();
            } else if constexpr (std::is_same_v<M, SetProperties>) {
                return Writer("setProperties").Field("properties").Value(m.properties).Done();
            } else if constexpr (std::is_same_v<M, SetOpen>) {
                return Writer("setOpen").Field("open").Value(m.open).Done();
            } else if constexpr (std::is_same_v<M, Ack>) {
                return Writer("ack").Field("seq").Value(m.seq).Done();
            } else if constexpr (std::is_same_v<M, Resume>) {
                return Writer("resume")
                    .Field("version")
                    .Value(m.version)
                    .Field("token")
                    .Value(m.token)
                    .Field("seq")
                    .Value(m.seq)
                    .Field("t")
                    .Value(m.t)
                    .Done();
            } else {
                // A kind added to Request without a branch of its own lands here and stops the
                // build, instead of being written as a call.
                static_assert(std::is_same_v<M, Call>);
                Writer w("call");
                w.Field("object")
                    .Value(m.object)
                    .Field("method")
                    .Value(m.method)
                    .Field("target")
                    .Value(TargetName(m.target))
                    .Field("arg")
                    .Value(m.arg);
                // Left out when false, because the parser takes a call without this field as not
                // local.
                if (m.local) w.Field("local").Value(true);
                return w.Done();
            }
        },
        request);
}

std::string EncodeCallNotice(int32_t sender, int32_t object, std::string_view method, const Argument& arg) {
    const auto* list = std::get_if<std::vector<int32_t>>(&arg);
    // An estimate, so that a usual call needs one allocation: 64 for the fixed parts, the method's
    // length and 12 for each list element. Method Move with a list of 3 gives 64 + 4 + 36 = 104.
    // Escapes can make the text longer, and the string then grows.
    Writer w("call", 64 + method.size() + (list ? 12 * list->size() : 12));
    return w.Field("sender")
        .Value(sender)
        .Field("object")
        .Value(object)
        .Field("method")
        .Value(method)
        .Field("arg")
        .Value(arg)
        .Done();
}

std::string Encode(const ServerMessage& message) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Welcome>) {
                Writer w("welcome");
                w.Field("t").Value(m.t).Field("serverTime").Value(m.serverTime);
                // Left out when there is none, so that the client sees a service that cannot
                // resume.
                if (m.token) w.Field("token").Value(*m.token);
                return w.Done();
            } else if constexpr (std::is_same_v<M, Pong>) {
                return Writer("pong").Field("t").Value(m.t).Field("serverTime").Value(m.serverTime).Done();
            } else if constexpr (std::is_same_v<M, Joined>) {
                return Writer("joined").Field("actor").Value(m.actor).Field("room").Value(m.room).Done();
            } else if constexpr (std::is_same_v<M, Failed>) {
                // Writer copies the op in its constructor, so the temporary string behind c_str()
                // lives long enough.
                return Writer(std::string(FailedOp(m.operation)).c_str())
                    .Field("code")
                    .Value(m.code)
                    .Field("message")
                    .Value(m.message)
                    .Done();
            } else if constexpr (std::is_same_v<M, Left>) {
                return Writer("left").Done();
            } else if constexpr (std::is_same_v<M, PlayerEntered>) {
                return Writer("playerEntered").Field("actor").Value(m.actor).Done();
            } else if constexpr (std::is_same_v<M, PlayerLeft>) {
                return Writer("playerLeft")
                    .Field("actor")
                    .Value(m.actor)
                    .Field("master")
                    .Value(m.master)
                    .Done();
            } else if constexpr (std::is_same_v<M, PropertiesChanged>) {
                return Writer("properties")
                    .Field("sender")
                    .Value(m.sender)
                    .Field("properties")
                    .Value(m.properties)
                    .Done();
            } else if constexpr (std::is_same_v<M, OpenChanged>) {
                return Writer("openChanged")
                    .Field("sender")
                    .Value(m.sender)
                    .Field("open")
                    .Value(m.open)
                    .Done();
            } else if constexpr (std::is_same_v<M, Ack>) {
                return Writer("ack").Field("seq").Value(m.seq).Done();
            } else if constexpr (std::is_same_v<M, Resumed>) {
                return Writer("resumed")
                    .Field("token")
                    .Value(m.token)
                    .Field("seq")
                    .Value(m.seq)
                    .Field("t")
                    .Value(m.t)
                    .Field("serverTime")
                    .Value(m.serverTime)
                    .Done();
            } else if constexpr (std::is_same_v<M, Redirect>) {
                return Writer("redirect")
                    .Field("url")
                    .Value(m.url)
                    .Field("name")
                    .Value(m.name)
                    .Field("reservation")
                    .Value(m.reservation)
                    .Done();
            } else {
                // As with requests, a server message without a branch stops the build here. A
                // notice held in the variant goes through the same function as one encoded from
                // its parts, so both give the same text.
                static_assert(std::is_same_v<M, CallNotice>);
                return EncodeCallNotice(m.sender, m.object, m.method, m.arg);
            }
        },
        message);
}

// Turns {"op":"leave"} with 7 into {"op":"leave","seq":7}. The text must come from Encode: its
// last character has to be the closing brace, and a field has to stand before the added comma. An
// ack or a resume has a seq already and must not pass through here; Transport sends both without
// it.
std::string WithSeq(std::string_view encoded, uint32_t seq) {
    // Every encoded message ends with the brace of its object: the field goes in front of it.
    char digits[12];
    auto written = std::to_chars(digits, digits + sizeof digits, seq);
    std::string out;
    // One brace is dropped, then 7 characters of key, the digits and a new brace are added: 7 more
    // than before plus the digits, so 8 leaves one to spare.
    out.reserve(encoded.size() + 8 + static_cast<size_t>(written.ptr - digits));
    // The test for empty text keeps size() - 1 from wrapping round.
    out.append(encoded.substr(0, encoded.empty() ? 0 : encoded.size() - 1));
    out.append(",\"seq\":", 7);
    out.append(digits, written.ptr);
    out += '}';
    return out;
}

}  // namespace wire
