// The stored starting layout's reader on any text. What it accepts is a set of "slot,kind" lines: the
// entries come back sorted, within range and without repeats, and the stored text they make is the
// accepted lines in slot order, which reads back the same.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Fuzz.h"
#include "records/data/PieceLayout.h"

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        if (end == text.size()) return lines;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    const auto parsed = PieceLayout::Parse(text);
    if (!parsed) {
        FUZZ_CHECK(!parsed.Error().empty());
        return 0;
    }
    const std::vector<PieceLayout::Entry>& entries = parsed.Value();
    FUZZ_CHECK(entries.size() <= static_cast<size_t>(PieceLayout::SlotCount));
    std::array<bool, PieceLayout::SlotCount> kindSeen{};
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto kind = static_cast<int32_t>(entries[i].kind);
        FUZZ_CHECK(entries[i].slot >= 0 && entries[i].slot < PieceLayout::SlotCount);
        FUZZ_CHECK(kind >= 0 && kind < PieceLayout::SlotCount && !kindSeen[kind]);
        kindSeen[kind] = true;
        FUZZ_CHECK(i == 0 || entries[i - 1].slot < entries[i].slot);
    }

    const std::string stored = PieceLayout::Format(entries);
    if (text.empty()) {
        FUZZ_CHECK(entries.empty() && stored.empty());
        return 0;
    }
    std::vector<std::string_view> lines = Lines(text);
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (size_t i = 0; i < lines.size(); ++i) sorted.append(i ? "\n" : "").append(lines[i]);
    FUZZ_CHECK(stored == sorted);
    const auto again = PieceLayout::Parse(stored);
    FUZZ_CHECK(again && again.Value() == entries);
    return 0;
}
