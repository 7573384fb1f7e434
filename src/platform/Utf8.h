#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decodes the code point at byte `i` and moves `i` past it; malformed bytes give U+FFFD and move one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i);
void AppendUtf8(std::string& out, char32_t cp);
std::size_t CountCodePoints(std::string_view utf8);
// `utf8` without its last code point.
std::string_view DropLastCodePoint(std::string_view utf8);

}  // namespace platform
