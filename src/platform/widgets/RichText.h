#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace platform {

// One stretch of text in a single style.
struct TextRun {
    std::string text;
    bool bold = false;
    float size = 0;
    std::optional<Color> color;  // none: the label's own colour

    bool operator==(const TextRun&) const = default;
};

// Splits rich text into runs. Tags: <b>…</b>, <size=N>…</size>, <color=#RRGGBB>…</color> (or #RRGGBBAA); they
// nest, and a closing tag ends the latest open tag of its kind. Anything else that looks like a tag (an
// unknown tag, a closing tag with nothing open, a lone '<') is kept as text. Runs of equal style are merged.
std::vector<TextRun> ParseRichText(std::string_view source, bool bold, float size);

// The source as plain text: one run in the base style.
std::vector<TextRun> PlainText(std::string_view source, bool bold, float size);

}  // namespace platform
