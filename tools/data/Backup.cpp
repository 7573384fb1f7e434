/*
 * Converts store entries to a JSON backup document and back, and to a second JSON shape meant for
 * people. Write and Read mirror each other: what one emits for a key, an integer, plain text or
 * raw bytes, the other must accept, so a change to the layout has to be made in both. The UTF-8
 * check decides between plain text and base64 on the way out, while on the way in the field names
 * decide. The functions share no state beyond the constants below.
 */
#include "Backup.h"

#include <array>

#include "base/Utf8.h"

namespace Backup {

namespace {

// A character's index here is its six-bit value, for encoding and decoding alike, so the order
// must not change.
constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* Format = "moonfold-data";
// Read accepts no other number, and its error message spells out the 1 separately.
constexpr int Version = 1;

}  // namespace

// Packs three bytes into 24 bits and emits them as four six-bit digits: "Man" is 0x4D616E, digits
// 19, 22, 5, 46, giving "TWFu". A lone "M" gives "TQ==".
std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the other
        // bits.
        uint32_t chunk = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= static_cast<uint8_t>(bytes[i + 2]);
        out += Alphabet[(chunk >> 18) & 63];
        out += Alphabet[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? Alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? Alphabet[chunk & 63] : '=';
    }
    return out;
}

// Empty text decodes to no bytes and succeeds. After a false return, bytes may hold the groups
// decoded before the bad one.
bool DecodeBase64(std::string_view text, std::string& bytes) {
    if (text.size() % 4 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t chunk = 0;
        int padding = 0;
        for (size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            size_t value = 0;
            // Padding counts only in the last two places of the final group; elsewhere '=' fails
            // the alphabet lookup, as does a digit following padding, such as "TQ=A".
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++padding;
            } else if (padding > 0 || (value = Alphabet.find(c)) == std::string_view::npos) {
                return false;
            }
            chunk = chunk << 6 | static_cast<uint32_t>(value);
        }
        bytes += static_cast<char>(chunk >> 16);
        if (padding < 2) bytes += static_cast<char>((chunk >> 8) & 0xff);
        if (padding < 1) bytes += static_cast<char>(chunk & 0xff);
    }
    return true;
}

Json Write(const std::vector<Prefs::Entry>& entries) {
    Json values = Json::array();
    for (const auto& entry : entries) {
        Json value = Json::object();
        value["key"] = Utf8::IsValid(entry.key) ? Json(entry.key) : Json(EncodeBase64(entry.key));
        // The flag is written only for encoded keys; Read takes its absence to mean a plain key.
        if (!Utf8::IsValid(entry.key)) value["keyBase64"] = true;
        if (const auto* number = std::get_if<std::int64_t>(&entry.value)) {
            value["integer"] = *number;
        } else {
            const auto& text = std::get<std::string>(entry.value);
            if (Utf8::IsValid(text))
                value["text"] = text;
            else
                value["base64"] = EncodeBase64(text);
        }
        values.push_back(std::move(value));
    }
    // The ordered JSON type keeps insertion order, so format and version come ahead of the values.
    Json backup = Json::object();
    backup["format"] = Format;
    backup["version"] = Version;
    backup["values"] = std::move(values);
    return backup;
}

ReadResult Read(std::string_view text) {
    ReadResult result;
    // Drops the entries gathered so far, so a bad value late in the list leaves none behind.
    // Callers tell failure by the non-empty error.
    auto fail = [&](std::string message) {
        result.entries.clear();
        result.error = std::move(message);
        return result;
    };
    Json backup;
    try {
        backup = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        return fail(std::string("not valid JSON: ") + e.what());
    }
    if (!backup.is_object() || backup.value("format", "") != std::string(Format))
        return fail("not a Moonfold backup (\"format\" is not \"moonfold-data\")");
    if (!backup.contains("version") || backup["version"] != Version)
        return fail("a backup of version " + backup.value("version", Json()).dump() +
                    " cannot be read (expected 1)");
    if (!backup.contains("values") || !backup["values"].is_array()) return fail("\"values\" must be a list");
    const Json& values = backup["values"];
    for (size_t i = 0; i < values.size(); ++i) {
        const Json& value = values[i];
        const std::string where = "values[" + std::to_string(i) + "]";
        if (!value.is_object() || !value.contains("key") || !value["key"].is_string())
            return fail(where + " needs a text \"key\"");
        Prefs::Entry entry{value["key"].get<std::string>(), std::string()};
        // Decodes from a fresh copy of the key, because DecodeBase64 clears its output before
        // reading.
        if (value.value("keyBase64", false) && !DecodeBase64(value["key"].get<std::string>(), entry.key))
            return fail(where + ".key is not base64");
        // Each contains adds 0 or 1, so both a value with no content and one with two kinds are
        // refused.
        const int kinds = value.contains("text") + value.contains("integer") + value.contains("base64");
        if (kinds != 1) return fail(where + " needs exactly one of \"text\", \"integer\" and \"base64\"");
        if (value.contains("text")) {
            if (!value["text"].is_string()) return fail(where + ".text must be text");
            entry.value = value["text"].get<std::string>();
        } else if (value.contains("integer")) {
            if (!value["integer"].is_number_integer()) return fail(where + ".integer must be an integer");
            entry.value = value["integer"].get<std::int64_t>();
        } else {
            std::string bytes;
            if (!value["base64"].is_string() || !DecodeBase64(value["base64"].get<std::string>(), bytes))
                return fail(where + ".base64 is not base64");
            entry.value = std::move(bytes);
        }
        result.entries.push_back(std::move(entry));
    }
    return result;
}

// Entries become members of one object, so this shape cannot be fed to Read, and a repeated key
// keeps its last value.
Json Readable(const std::vector<Prefs::Entry>& entries) {
    Json values = Json::object();
    for (const auto& entry : entries) {
        const std::string key = Utf8::IsValid(entry.key) ? entry.key : "base64:" + EncodeBase64(entry.key);
        if (const auto* number = std::get_if<std::int64_t>(&entry.value)) {
            values[key] = *number;
            continue;
        }
        const auto& text = std::get<std::string>(entry.value);
        if (!Utf8::IsValid(text)) {
            values[key] = Json{{"base64", EncodeBase64(text)}};
            continue;
        }
        // Records and histories are JSON text: show them as JSON rather than as one long string.
        Json parsed = Json::parse(text, nullptr, false);
        // Text such as "42" or "true" parses too, but stays a string so that it can be told from a
        // stored integer.
        values[key] =
            parsed.is_discarded() || !(parsed.is_object() || parsed.is_array()) ? Json(text) : parsed;
    }
    return values;
}

}  // namespace Backup
