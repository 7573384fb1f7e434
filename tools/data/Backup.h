#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/store/Prefs.h"

// The backup file of a data folder: every key with its value, exactly as stored.
//   {"format":"moonfold-data","version":1,"values":[{"key":"Develop-Stats","text":"{…}"},
//    {"key":"Develop-MatchComplete","integer":1},{"key":"…","base64":"…"}]}
// Text that is not UTF-8 (which JSON cannot carry) is written as base64.
namespace Backup {

using Json = nlohmann::ordered_json;

Json Write(const std::vector<Prefs::Entry>& entries);

// The entries of a backup file, or an error naming what is wrong; nothing is half-read.
struct ReadResult {
    std::vector<Prefs::Entry> entries;
    std::string error;
};
ReadResult Read(std::string_view text);

// The saved data for a person to read: JSON text values as JSON, other text as strings, integers as
// numbers, non-UTF-8 text as {"base64": …}.
Json Readable(const std::vector<Prefs::Entry>& entries);

std::string EncodeBase64(std::string_view bytes);
// False when text is not base64.
bool DecodeBase64(std::string_view text, std::string& bytes);

}  // namespace Backup
