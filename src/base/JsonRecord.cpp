/*
 * Converts between JSON and typed values, with bad input reported as a result instead of an
 * exception. Each FieldReader::Read looks its field up through Find, which gives null both for an
 * absent field and once an error is recorded, so a caller can read a whole record and check Failed
 * once at the end. A refused value leaves its target unchanged.
 */
#include "base/JsonRecord.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace JsonRecord {

std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<Json> Parse(std::string_view text) {
    try {
        return Result<Json>::Success(Json::parse(text.begin(), text.end()));
    } catch (const Json::exception& e) {
        return Result<Json>::Failure(std::string("not valid JSON: ") + e.what());
    }
}

// Goes through the shortest text because a plain cast keeps the float's rounding error: 0.1f would
// become 0.10000000149011612, while "0.1" read as a double prints as 0.1 again.
Json FromFloat(float value) {
    if (!std::isfinite(value)) return Json(static_cast<double>(value));
    char text[64];
    auto written = std::to_chars(text, text + sizeof text, value);
    double asDouble = 0.0;
    // to_chars writes no terminator, so the end of the text comes from its returned pointer.
    std::from_chars(text, written.ptr, asDouble);
    return Json(asDouble);
}

bool ToInt32(const Json& json, int32_t& out) {
    // Tested first because is_number_integer is also true for unsigned values:
    // 18446744073709551615 read as int64_t would turn into -1 and pass the range check.
    if (json.is_number_unsigned()) {
        auto v = json.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    if (json.is_number_integer()) {
        auto v = json.get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    return false;
}

// The object is held by reference and must outlive the reader.
FieldReader::FieldReader(const Json& object, std::string context)
    : _object(object), _context(std::move(context)) {
    if (!_object.is_object()) _error = _context + ": expected a JSON object, found " + _object.type_name();
}

const Json* FieldReader::Find(const char* key) const {
    if (Failed()) return nullptr;
    auto it = _object.find(key);
    return it == _object.end() ? nullptr : &*it;
}

void FieldReader::Fail(const char* key, const std::string& what) {
    // The first error is kept, as "PlayerStats.key must be an integer, found string" for a reader
    // whose context is PlayerStats.
    if (!Failed()) _error = _context + "." + key + " " + what;
}

void FieldReader::Read(const char* key, int32_t& out) {
    const Json* value = Find(key);
    if (!value) return;
    // A number written with a fraction, such as 3.0, is stored as floating point and is refused
    // here.
    if (!value->is_number_integer())
        return Fail(key, std::string("must be an integer, found ") + value->type_name());
    if (!ToInt32(*value, out)) Fail(key, "is out of range for a 32-bit integer");
}

void FieldReader::Read(const char* key, bool& out) {
    const Json* value = Find(key);
    if (!value) return;
    if (!value->is_boolean())
        return Fail(key, std::string("must be true or false, found ") + value->type_name());
    out = value->get<bool>();
}

void FieldReader::Read(const char* key, float& out) {
    const Json* value = Find(key);
    if (!value) return;
    if (!value->is_number()) return Fail(key, std::string("must be a number, found ") + value->type_name());
    // Out of range only where no finite float is nearest: the largest float is written as 3.4028235e38,
    // which as a double lies just above it.
    const auto v = static_cast<float>(value->get<double>());
    if (!std::isfinite(v)) return Fail(key, "is out of range");
    out = v;
}

void FieldReader::Read(const char* key, std::string& out) {
    const Json* value = Find(key);
    if (!value) return;
    if (!value->is_string()) return Fail(key, std::string("must be a string, found ") + value->type_name());
    out = value->get<std::string>();
}

}  // namespace JsonRecord
