#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 decoder of the code base. Well-formed means what Unicode allows and nothing more: no
// overlong forms, no surrogates (U+D800-U+DFFF), nothing above U+10FFFF, no sequence cut short.
namespace Utf8 {

inline constexpr char32_t Replacement = U'\uFFFD';

// Decodes the code point at byte `i` and moves `i` past it. A malformed sequence gives U+FFFD and moves
// past its longest well-formed start (at least one byte), so "\xE3\x81" followed by "A" reads as U+FFFD
// then "A".
char32_t Decode(std::string_view text, std::size_t& i);

// True when the whole text is well-formed.
bool IsValid(std::string_view text);

// Appends `cp` as UTF-8; a surrogate or a value above U+10FFFF is appended as U+FFFD.
void Append(std::string& out, char32_t cp);

// How many code points Decode reads from `text` (each malformed sequence counts as one).
std::size_t CountCodePoints(std::string_view text);

// `text` without its last code point (a malformed tail goes as one).
std::string_view DropLastCodePoint(std::string_view text);

// `text` with every malformed sequence replaced by U+FFFD, as Decode reads it (well-formed text comes back
// as it is).
std::string Repaired(std::string_view text);

// The longest start of `text` with at most `maxCodePoints` code points, cut where a code point starts.
std::string_view FirstCodePoints(std::string_view text, std::size_t maxCodePoints);

// `text` without control characters (U+0000-U+001F, U+007F-U+009F: line breaks, tabs, escapes), read as
// Decode reads it.
std::string WithoutControls(std::string_view text);

// Characters as a reader counts them (grapheme clusters): a code point with what extends it (combining
// marks, kana sound marks, variation selectors, emoji skin tones and tags, Hangul vowel and final jamo),
// code points joined by a zero-width joiner, and flags made of two regional indicators. A simplified form of
// the Unicode segmentation rules that covers names typed on phones.
std::size_t CountGraphemes(std::string_view text);
// The longest start of `text` with at most `maxGraphemes` of them, cut between two.
std::string_view FirstGraphemes(std::string_view text, std::size_t maxGraphemes);
// The byte just past the grapheme cluster that starts at byte `start` (for walking a text cluster by
// cluster).
std::size_t GraphemeEnd(std::string_view text, std::size_t start);

}  // namespace Utf8
