#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Result.h"

// The JSON form of the plain records: fields in declaration order under their names, enumerations as
// integers, floats as decimal numbers. Reading never throws and never hands out a half-read record.
namespace JsonRecord {

using Json = nlohmann::ordered_json;

// Compact text, UTF-8 as is (bytes that are not UTF-8 become U+FFFD instead of failing).
std::string Dump(const Json& json);

// The parsed text, or an error naming what is wrong with it.
Result<Json> Parse(std::string_view text);

// The float as the shortest decimal that reads back as the same float: 97.25f -> 97.25, 0.1f -> 0.1,
// 120.0f -> 120.0.
Json FromFloat(float value);

// True when `json` is an integer that fits in 32 bits; then `out` holds it.
bool ToInt32(const Json& json, int32_t& out);

// Reads the fields present in one JSON object into a record that already holds its defaults; fields that
// are absent keep them. The first field of a wrong type (or an input that is not an object) records an
// error and every later read does nothing.
class FieldReader {
  public:
    // `context` names the record in error messages ("PlayerStats", "GameLog.logs[3]").
    FieldReader(const Json& object, std::string context);

    void Read(const char* key, int32_t& out);
    void Read(const char* key, bool& out);
    void Read(const char* key, float& out);
    void Read(const char* key, std::string& out);

    // An enumeration stored as its integer value, which must lie in [min, max].
    template <class E>
    void ReadEnum(const char* key, E& out, int32_t min, int32_t max) {
        int32_t value = static_cast<int32_t>(out);
        Read(key, value);
        if (Failed() || !Find(key)) return;
        if (value < min || value > max) {
            Fail(key, "must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
            return;
        }
        out = static_cast<E>(value);
    }

    // The member's value, or null when it is absent or reading has failed already.
    const Json* Find(const char* key) const;

    // Records an error about one field (ignored when an error is already recorded).
    void Fail(const char* key, const std::string& what);

    const std::string& Context() const { return _context; }
    bool Failed() const { return !_error.empty(); }
    const std::string& Error() const { return _error; }

  private:
    const Json& _object;
    std::string _context;
    std::string _error;
};

// Reads a record from text: parses it and hands the JSON to `fromJson` (a record's FromJson).
template <class T, class FromJson>
Result<T> ReadText(std::string_view text, FromJson fromJson) {
    auto json = Parse(text);
    if (!json) return Result<T>::Failure(json.Error());
    return fromJson(json.Value());
}

}  // namespace JsonRecord
