#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "platform/store/Prefs.h"

// Reading one saved text value without ever losing it: a value that cannot be read is moved to its
// recovery key (the key followed by "-Unreadable") with one log line, and the caller starts from its
// defaults, so that the next save cannot destroy the only copy.
namespace SavedValue {

// Larger values are not read (a history of ten long games is well under 1 MiB).
inline constexpr std::size_t MaxBytes = 8 * 1024 * 1024;

std::string RecoveryKey(std::string_view key);

// Moves the value under key to its recovery key (replacing an older recovered value) and logs why.
void SetAside(Prefs& prefs, const std::string& key, std::string_view why);

// The record stored under key, read by parse (text -> Result<T>); nothing when the key is missing or its
// value was unreadable and has been set aside.
template <class T, class Parse>
std::optional<T> Read(Prefs& prefs, const std::string& key, Parse parse) {
    const std::optional<Prefs::Value> stored = prefs.Get(key);
    if (!stored) return std::nullopt;
    const auto* text = std::get_if<std::string>(&*stored);
    if (text == nullptr) {
        SetAside(prefs, key, "it holds an integer, not text");
        return std::nullopt;
    }
    if (text->size() > MaxBytes) {
        SetAside(prefs, key, "it is larger than " + std::to_string(MaxBytes) + " bytes");
        return std::nullopt;
    }
    Result<T> read = parse(std::string_view(*text));
    if (!read) {
        SetAside(prefs, key, read.Error());
        return std::nullopt;
    }
    return std::move(read).Value();
}

}  // namespace SavedValue
