/*
 * Checks the UTF-8 helpers on the byte level: decoding, validation, counting, repairing, encoding
 * and cutting. Tables of byte strings with their expected code points are run through several
 * functions at once, so that all of them must agree on how a text is read. Malformed input is
 * never an error that stops the reading: it turns into replacement characters, which are counted
 * and cut like any other code point. The last test moves from code points to graphemes, where
 * several code points count as one character.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/Utf8.h"

namespace {

// Kept short so that the expected results in the tables below stay readable.
constexpr char32_t R = Utf8::Replacement;

// The loop has no step of its own: Decode moves i past what it read. It must advance by at least
// one byte even on malformed input, or the loop would not end.
std::u32string DecodeAll(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) out += Utf8::Decode(text, i);
    return out;
}

// Gives "C3 A9 " for the two bytes of é, so a failed comparison shows bytes and not broken text.
std::string Hex(std::string_view text) {
    std::string out;
    // Unsigned, so that c >> 4 stays within 0 to 15 and can index the digits.
    for (unsigned char c : text) {
        static constexpr char digits[] = "0123456789ABCDEF";
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

struct Case {
    const char* what;
    // A std::string, since one case holds a NUL byte, which would end a C string.
    std::string bytes;
    std::u32string decoded;
};

TEST(Utf8Test, WellFormedTextDecodesToItsCodePoints) {
    // Most cases sit on the edges between sequence lengths. DF BF, for example, carries the bits
    // 11111 and 111111, which make U+07FF, the last code point that fits in two bytes.
    const Case cases[] = {
        {"empty", "", U""},
        {"ASCII", "Az~", U"Az~"},
        {"NUL", std::string("\0", 1), std::u32string(1, U'\0')},
        {"lowest two-byte", "\xC2\x80", U"\u0080"},
        {"highest two-byte", "\xDF\xBF", U"\u07FF"},
        {"lowest three-byte", "\xE0\xA0\x80", U"\u0800"},
        {"kana", "\xE3\x81\x82", U"あ"},
        {"just below the surrogates", "\xED\x9F\xBF", U"\uD7FF"},
        {"just above the surrogates", "\xEE\x80\x80", U"\uE000"},
        {"the replacement character itself", "\xEF\xBF\xBD", U"\uFFFD"},
        {"highest three-byte", "\xEF\xBF\xBF", U"\uFFFF"},
        {"lowest four-byte", "\xF0\x90\x80\x80", U"\U00010000"},
        {"a clef", "\xF0\x9D\x84\x9E", U"\U0001D11E"},
        {"highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"mixed", "a\xC3\xA9\xE7\x8E\x8B\xF0\x9F\x8C\x99z", U"aé王🌙z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeAll(c.bytes), c.decoded) << c.what;
        EXPECT_TRUE(Utf8::IsValid(c.bytes)) << c.what;
        EXPECT_EQ(Utf8::CountCodePoints(c.bytes), c.decoded.size()) << c.what;
        std::string encoded;
        // Encodes the decoded text again; the result must be the very bytes the case began with.
        for (char32_t cp : c.decoded) Utf8::Append(encoded, cp);
        EXPECT_EQ(Hex(encoded), Hex(c.bytes)) << c.what;
        // Repairing must leave well-formed text untouched, U+FFFD included.
        EXPECT_EQ(Utf8::Repaired(c.bytes), c.bytes) << c.what;
    }
}

// Each malformed sequence gives one U+FFFD for its longest well-formed start, or one per byte that cannot
// start anything.
TEST(Utf8Test, MalformedSequencesAreRefused) {
    // E0 must be followed by A0 to BF, so in E0 80 AF the first byte stands alone and the other
    // two cannot start anything: three replacements. F0 9D is a proper start, so when E3 follows,
    // the pair gives one. Literals are split before "b" and "A" because a hex escape would take
    // those letters in as further digits.
    const Case cases[] = {
        {"a lone continuation byte", "\x80", {R}},
        {"a lone last continuation byte", "\xBF", {R}},
        {"continuation bytes between letters",
         "a\x80\xBF"
         "b",
         {U'a', R, R, U'b'}},
        {"overlong slash, two bytes", "\xC0\xAF", {R, R}},
        {"overlong slash, three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong slash, four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}},
        {"overlong NUL", "\xC0\x80", {R, R}},
        {"highest overlong two-byte", "\xC1\xBF", {R, R}},
        {"highest overlong three-byte", "\xE0\x9F\xBF", {R, R, R}},
        {"highest overlong four-byte", "\xF0\x8F\xBF\xBF", {R, R, R, R}},
        {"first high surrogate", "\xED\xA0\x80", {R, R, R}},
        {"last low surrogate", "\xED\xBF\xBF", {R, R, R}},
        {"a surrogate pair", "\xED\xA0\x80\xED\xB0\x80", {R, R, R, R, R, R}},
        {"just above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"a lead byte that never appears", "\xF5\x80\x80\x80", {R, R, R, R}},
        {"an old five-byte form", "\xF8\x88\x80\x80\x80", {R, R, R, R, R}},
        {"FE and FF", "\xFE\xFF", {R, R}},
        {"two-byte cut short at the end", "\xC3", {R}},
        {"three-byte cut short at the end", "\xE3\x81", {R}},
        {"four-byte cut short at the end", "\xF0\x9D\x84", {R}},
        {"cut short before a letter",
         "\xE3\x81"
         "A",
         {R, U'A'}},
        {"cut short before another character", "\xF0\x9D\xE3\x81\x82", {R, U'あ'}},
        {"a lead byte followed by a lead byte", "\xC3\xC3\xA9", {R, U'é'}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeAll(c.bytes), c.decoded) << c.what;
        EXPECT_FALSE(Utf8::IsValid(c.bytes)) << c.what;
        // The count includes the replacements, so it agrees with what decoding gives.
        EXPECT_EQ(Utf8::CountCodePoints(c.bytes), c.decoded.size()) << c.what;
        // What the text layout hands to the font library: the same reading, well-formed.
        const std::string repaired = Utf8::Repaired(c.bytes);
        EXPECT_TRUE(Utf8::IsValid(repaired)) << c.what;
        EXPECT_EQ(DecodeAll(repaired), c.decoded) << c.what;
    }
}

TEST(Utf8Test, OneBadByteAnywhereInALongTextIsFound) {
    // Long runs of ASCII are checked eight bytes at a time: a bad byte must be seen at every offset.
    const std::string ascii(40, 'x');
    // Offsets 0 to 39 put the bad bytes at every position within a group of eight, several times
    // over. At least one x always follows, so E3 81 is cut short by a letter here and not by the
    // end of the text.
    for (std::size_t at = 0; at < ascii.size(); ++at) {
        for (const char* bad : {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xE3\x81"}) {
            std::string text = ascii;
            text.insert(at, bad);
            EXPECT_FALSE(Utf8::IsValid(text)) << "at " << at << ": " << Hex(bad);
        }
        // The counterpart: a whole three-byte character at the same offset must pass, so refusing
        // everything outside ASCII would fail.
        std::string good = ascii;
        good.insert(at, "\xE3\x81\x82");
        EXPECT_TRUE(Utf8::IsValid(good)) << "at " << at;
    }
}

TEST(Utf8Test, AppendWritesWhatCannotBeEncodedAsTheReplacement) {
    // The first and last surrogate, the first value past U+10FFFF and the largest 32-bit value.
    for (char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        std::string out;
        Utf8::Append(out, cp);
        EXPECT_EQ(out, "\xEF\xBF\xBD") << static_cast<uint32_t>(cp);
    }
}

TEST(Utf8Test, CutsFallWhereACodePointStarts) {
    // A text, the same text without its last code point, and its first two code points.
    struct Cut {
        std::string text;
        std::string withoutLast;
        std::string firstTwo;
    };
    // In the last case a and the two stray bytes make three code points, so dropping one and
    // keeping two both leave a and one stray byte.
    const Cut cuts[] = {
        {"", "", ""},
        {"a", "", "a"},
        {"aあ", "a", "aあ"},
        {"あい王", "あい", "あい"},
        {"a\xF0\x9F\x8C\x99"
         "b",
         "a\xF0\x9F\x8C\x99", "a\xF0\x9F\x8C\x99"},
        {"ab\xE3\x81", "ab", "ab"},       // a cut-short tail goes as one
        {"a\x80\x80", "a\x80", "a\x80"},  // a stray continuation byte is a code point of its own
    };
    for (const Cut& c : cuts) {
        EXPECT_EQ(Hex(Utf8::DropLastCodePoint(c.text)), Hex(c.withoutLast)) << Hex(c.text);
        // A text with fewer than two code points comes back whole, as "a" does.
        EXPECT_EQ(Hex(Utf8::FirstCodePoints(c.text, 2)), Hex(c.firstTwo)) << Hex(c.text);
    }
    // The limits: zero gives nothing, and asking for more than there is gives the whole text.
    EXPECT_EQ(Utf8::FirstCodePoints("あいう", 0), "");
    EXPECT_EQ(Utf8::FirstCodePoints("あいう", 10), "あいう");
}

TEST(Utf8, GraphemesCountWhatAReaderSeesAsOneCharacter) {
    struct GraphemeCase {
        const char* text;
        std::size_t count;
    };
    // Regional indicators pair up from the left, so four make two flags, while three make one flag
    // and one left over: 2 in both cases. The family is five code points, three people and two
    // joiners, yet counts as 1.
    const GraphemeCase cases[] = {
        {"", 0},
        {"abc", 3},
        {"あいう", 3},
        {"e\u0301", 1},                                     // e with a combining acute
        {"か\u3099き", 2},                                  // kana with a combining sound mark
        {"\u2764\uFE0F", 1},                                // heart with the emoji selector
        {"\U0001F44D\U0001F3FD", 1},                        // thumbs up with a skin tone
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // a family joined by ZWJ
        {"\U0001F1EF\U0001F1F5\U0001F1FA\U0001F1F8", 2},    // two flags
        {"\U0001F1EF\U0001F1F5\U0001F1FA", 2},              // a flag and a lone indicator
        {"\u1100\u1161\u11A8", 1},                          // a Hangul syllable in jamo
        {"\xE3\x81", 1},                                    // a malformed tail counts once
    };
    for (const GraphemeCase& c : cases) EXPECT_EQ(Utf8::CountGraphemes(c.text), c.count) << c.text;
    // One grapheme here is two code points, the letter and its accent, and the cut must not part
    // them.
    EXPECT_EQ(Utf8::FirstGraphemes("e\u0301e\u0301", 1), "e\u0301");
    // The joiner ties the two people together, and the plain a after them starts the next
    // grapheme.
    EXPECT_EQ(Utf8::FirstGraphemes("\U0001F468\u200D\U0001F469a", 1), "\U0001F468\u200D\U0001F469");
    EXPECT_EQ(Utf8::FirstGraphemes("ab", 5), "ab");
}

}  // namespace
