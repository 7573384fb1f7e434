/*
 * Turns marked-up text into a flat list of styled runs in one left-to-right scan. Open tags are
 * tracked as a depth for bold and as stacks for sizes and colours, whose tops give the current
 * style. Text stays pending from textStart until a recognised tag or the end of the source hands
 * it to Append, which joins it to the last run if the styles match. Plain text takes the same last
 * step without the scan.
 */
#include "platform/widgets/RichText.h"

#include <charconv>

namespace platform {

namespace {

void Append(std::vector<TextRun>& runs, std::string_view text, bool bold, float size,
            std::optional<Color> color) {
    if (text.empty()) return;
    if (!runs.empty()) {
        TextRun& last = runs.back();
        if (last.bold == bold && last.size == size && last.color == color) {
            last.text += text;
            return;
        }
    }
    runs.push_back({std::string(text), bold, size, color});
}

// from_chars must consume the whole value, so "24px" is refused just as "0" and "-3" are; the tag
// then stays as text.
std::optional<float> ParseSize(std::string_view value) {
    float parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (error != std::errc{} || end != value.data() + value.size() || parsed <= 0) return std::nullopt;
    return parsed;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view source, bool bold, float size) {
    std::vector<TextRun> runs;
    int boldDepth = 0;
    std::vector<float> sizes;
    std::vector<Color> colors;
    const auto currentColor = [&]() -> std::optional<Color> {
        if (colors.empty()) return std::nullopt;
        return colors.back();
    };

    std::size_t textStart = 0;
    std::size_t i = 0;
    while (i < source.size()) {
        if (source[i] != '<') {
            ++i;
            continue;
        }
        const std::size_t close = source.find('>', i + 1);
        if (close == std::string_view::npos) break;  // a '<' that never closes: the rest is text
        const std::string_view tag = source.substr(i + 1, close - i - 1);
        // A nested '<' means this '<' was text; try again from the inner one.
        if (tag.find('<') != std::string_view::npos) {
            // textStart is left alone, so the skipped characters stay in the pending text.
            i = i + 1 + tag.find('<');
            continue;
        }

        bool recognised = true;
        // Must run before the depth or a stack changes, because the pending text belongs to the
        // style in force before the tag.
        const auto flushBefore = [&] {
            Append(runs, source.substr(textStart, i - textStart), boldDepth > 0 || bold,
                   sizes.empty() ? size : sizes.back(), currentColor());
        };
        if (tag == "b") {
            flushBefore();
            ++boldDepth;
        } else if (tag == "/b" && boldDepth > 0) {
            flushBefore();
            --boldDepth;
        } else if (tag.starts_with("size=") && ParseSize(tag.substr(5))) {
            flushBefore();
            sizes.push_back(*ParseSize(tag.substr(5)));
        } else if (tag == "/size" && !sizes.empty()) {
            flushBefore();
            sizes.pop_back();
        } else if (tag.starts_with("color=") && Color::Parse(tag.substr(6))) {
            flushBefore();
            colors.push_back(*Color::Parse(tag.substr(6)));
        } else if (tag == "/color" && !colors.empty()) {
            flushBefore();
            colors.pop_back();
        } else {
            recognised = false;
        }
        if (recognised) {
            i = close + 1;
            textStart = i;
        } else {
            ++i;  // keep the '<' as text and go on scanning after it
        }
    }
    // Also emits the tail after an unclosed '<'. Tags still open here simply apply to the end.
    Append(runs, source.substr(textStart), boldDepth > 0 || bold, sizes.empty() ? size : sizes.back(),
           currentColor());
    return runs;
}

std::vector<TextRun> PlainText(std::string_view source, bool bold, float size) {
    std::vector<TextRun> runs;
    Append(runs, source, bold, size, std::nullopt);
    return runs;
}

}  // namespace platform
