/*
 * Expands a label format in one left-to-right pass. At each brace the text up to the next closing
 * brace is split at the colon into an argument index and a style; an item that checks out is
 * replaced by its argument, and anything else is copied character by character.
 */
#include "ingame/OverlayText.h"

#include <vector>

#include "shell/TextFormat.h"

namespace {

std::string AsText(const FormatArgument& argument, bool grouped) {
    if (const auto* number = std::get_if<int64_t>(&argument)) {
        return grouped ? FormatGrouped(*number) : std::to_string(*number);
    }
    return std::get<std::string>(argument);
}

}  // namespace

std::string FormatComposite(std::string_view format, std::initializer_list<FormatArgument> arguments) {
    const std::vector<FormatArgument> args(arguments);
    std::string out;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '{') {
            const size_t close = format.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view item = format.substr(i + 1, close - i - 1);
                const std::string_view number = item.substr(0, item.find(':'));
                const std::string_view style =
                    item.size() > number.size() ? item.substr(number.size() + 1) : "";
                size_t index = 0;
                bool valid = !number.empty();
                for (char c : number) {
                    if (c < '0' || c > '9')
                        valid = false;
                    else
                        index = index * 10 + static_cast<size_t>(c - '0');
                }
                // For "{1:#,0}" number is "1" and style is "#,0"; an index past the arguments or
                // another style fails here.
                if (valid && index < args.size() && (style.empty() || style == "#,0")) {
                    out += AsText(args[index], style == "#,0");
                    i = close + 1;
                    continue;
                }
            }
        }
        // A refused item loses nothing: its brace is copied and scanning resumes just inside it,
        // so "{{0}" gives "{" followed by argument 0.
        out.push_back(format[i]);
        ++i;
    }
    return out;
}
