#include "base/Utf8.h"

#include <cstdint>
#include <cstring>

namespace Utf8 {

namespace {

// What a lead byte starts: the number of bytes that follow it and the range of the first of them (the
// only one whose range depends on the lead: that is where overlong forms, surrogates and values above
// U+10FFFF are cut off). Every later byte is 0x80-0xBF.
struct Lead {
    int follow;  // -1: not a lead byte
    unsigned char low;
    unsigned char high;
};

constexpr Lead LeadOf(unsigned char c) {
    if (c < 0x80) return {0, 0, 0};
    if (c < 0xC2) return {-1, 0, 0};  // a continuation byte, or the start of an overlong two-byte form
    if (c < 0xE0) return {1, 0x80, 0xBF};
    if (c == 0xE0) return {2, 0xA0, 0xBF};  // below 0xA0: overlong
    if (c == 0xED) return {2, 0x80, 0x9F};  // above 0x9F: a surrogate
    if (c < 0xF0) return {2, 0x80, 0xBF};
    if (c == 0xF0) return {3, 0x90, 0xBF};  // below 0x90: overlong
    if (c < 0xF4) return {3, 0x80, 0xBF};
    if (c == 0xF4) return {3, 0x80, 0x8F};  // above 0x8F: beyond U+10FFFF
    return {-1, 0, 0};                      // 0xF5-0xFF never appear
}

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

}  // namespace

char32_t Decode(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    const Lead lead = LeadOf(first);
    if (lead.follow == 0) {
        ++i;
        return first;
    }
    if (lead.follow < 0) {
        ++i;
        return Replacement;
    }
    char32_t cp = first & (0x3F >> lead.follow);
    std::size_t k = i + 1;
    for (int n = 0; n < lead.follow; ++n, ++k) {
        const bool fits = k < text.size() &&
                          (n == 0 ? lead.low <= byte(k) && byte(k) <= lead.high : IsContinuation(byte(k)));
        if (!fits) {
            i = k;  // the bytes so far started a well-formed sequence: they go as one U+FFFD
            return Replacement;
        }
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    i = k;
    return cp;
}

bool IsValid(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of ASCII eight bytes at a time: most of what the server checks is ASCII.
        if (text.size() - i >= 8) {
            uint64_t eight;
            std::memcpy(&eight, text.data() + i, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const std::size_t start = i;
        if (Decode(text, i) == Replacement) {
            // U+FFFD itself is well-formed (EF BF BD); anything else that decodes to it is not.
            if (i - start != 3 || text.compare(start, 3, "\xEF\xBF\xBD") != 0) return false;
        }
    }
    return true;
}

void Append(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = Replacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t CountCodePoints(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) Decode(text, i);
    return count;
}

std::string_view DropLastCodePoint(std::string_view text) {
    // Decoding forwards keeps the answer the same as Decode's reading of the text, malformed bytes included.
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size();) {
        last = i;
        Decode(text, i);
    }
    return text.substr(0, last);
}

std::string Repaired(std::string_view text) {
    if (IsValid(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) Append(out, Decode(text, i));
    return out;
}

namespace {

bool Extends(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x0E31 && c <= 0x0E3A) ||
           (c >= 0x1160 && c <= 0x11FF) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           c == 0x200C || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0x3099 && c <= 0x309A) ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool RegionalIndicator(char32_t c) {
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// The byte just past the cluster that starts at `i`.
std::size_t ClusterEnd(std::string_view text, std::size_t i) {
    const char32_t first = Decode(text, i);
    bool joined = false;
    bool flagOpen = RegionalIndicator(first);
    while (i < text.size()) {
        std::size_t next = i;
        const char32_t c = Decode(text, next);
        if (c == 0x200D) {
            joined = true;
        } else if (joined) {
            joined = false;  // the joiner takes the code point after it
        } else if (flagOpen && RegionalIndicator(c)) {
            flagOpen = false;
        } else if (!Extends(c)) {
            break;
        }
        i = next;
    }
    return i;
}

}  // namespace

std::size_t GraphemeEnd(std::string_view text, std::size_t start) {
    return start < text.size() ? ClusterEnd(text, start) : text.size();
}

std::string WithoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = Decode(text, i);
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
        Append(out, cp);
    }
    return out;
}

std::size_t CountGraphemes(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i = ClusterEnd(text, i)) ++count;
    return count;
}

std::string_view FirstGraphemes(std::string_view text, std::size_t maxGraphemes) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < maxGraphemes && i < text.size(); ++n) i = ClusterEnd(text, i);
    return text.substr(0, i);
}

std::string_view FirstCodePoints(std::string_view text, std::size_t maxCodePoints) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < maxCodePoints && i < text.size(); ++n) Decode(text, i);
    return text.substr(0, i);
}

}  // namespace Utf8
