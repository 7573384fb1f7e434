/*
 * Turns a starting layout into text and back, and keeps that text in the preferences. Save writes
 * what Format returns without checking the entries, while Load hands Parse to SavedValue::Read, so
 * a stored text that Parse refuses yields an empty layout. Parse accepts partial layouts; whether
 * a match can start is asked separately through IsComplete.
 */
#include "records/data/PieceLayout.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "records/data/SavedValue.h"

namespace {

using Entries = Result<std::vector<PieceLayout::Entry>>;

// A number 0-5 written as exactly one decimal digit, or -1.
int32_t SlotOrKind(std::string_view text) {
    // Testing the length first keeps text[0] from being read on an empty field and turns away
    // forms such as "05" or "+1".
    if (text.size() != 1 || text[0] < '0' || text[0] > '5') return -1;
    return text[0] - '0';
}

}  // namespace

std::string PieceLayout::Format(std::span<const Entry> entries) {
    // The span belongs to the caller, so a copy is sorted; entries that share a slot keep their
    // given order.
    std::vector<Entry> sorted(entries.begin(), entries.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    std::string text;
    for (const Entry& entry : sorted)
        text += std::to_string(entry.slot) + "," + std::to_string(static_cast<int32_t>(entry.kind)) + "\n";
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Stops at the first error, so a partly read layout is never returned. For the lines "1,4" and
// "0,2" the first spans 0 to 3 and the second starts at 4; the final sort then puts slot 0 before
// slot 1.
Result<std::vector<PieceLayout::Entry>> PieceLayout::Parse(std::string_view text) {
    std::vector<Entry> entries;
    if (text.empty()) return Entries::Success(entries);
    std::array<bool, SlotCount> slotUsed{}, kindUsed{};
    size_t lineNumber = 0;
    for (size_t start = 0; start <= text.size(); ++lineNumber) {
        // On the last line find returns npos, which min turns into the end of the text.
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        // After a trailing line feed start equals text.size(), so the loop runs once more and the
        // empty line is refused for lacking a comma.
        start = end + 1;
        const std::string where = "layout line " + std::to_string(lineNumber + 1);
        if (lineNumber >= SlotCount) return Entries::Failure("a layout has at most 6 lines");
        const size_t comma = line.find(',');
        if (comma == std::string_view::npos)
            return Entries::Failure(where + " is not two numbers joined by a comma");
        const int32_t slot = SlotOrKind(line.substr(0, comma));
        const int32_t kind = SlotOrKind(line.substr(comma + 1));
        if (slot < 0 || kind < 0) return Entries::Failure(where + " needs a slot and a kind from 0 to 5");
        // SlotOrKind has limited both numbers to 0-5, so they can index the arrays directly.
        if (slotUsed[slot]) return Entries::Failure(where + " uses slot " + std::to_string(slot) + " again");
        if (kindUsed[kind])
            return Entries::Failure(where + " places kind " + std::to_string(kind) + " again");
        slotUsed[slot] = kindUsed[kind] = true;
        entries.push_back({slot, static_cast<Const::Piece>(kind)});
        if (end == text.size()) break;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.slot < b.slot; });
    return Entries::Success(std::move(entries));
}

bool PieceLayout::IsComplete(std::span<const Entry> entries) {
    std::array<bool, SlotCount> kindSeen{};
    for (const Entry& entry : entries) {
        const auto kind = static_cast<int32_t>(entry.kind);
        // None (-1) and Opponent (6) would index outside the array.
        if (kind >= 0 && kind < SlotCount) kindSeen[kind] = true;
    }
    return std::all_of(kindSeen.begin(), kindSeen.end(), [](bool seen) { return seen; });
}

std::vector<PieceLayout::Entry> PieceLayout::Load() {
    return SavedValue::Read<std::vector<Entry>>(Prefs::Shared(), Const::SaveKeys::PieceLayout(), Parse)
        .value_or(std::vector<Entry>());
}

void PieceLayout::Save(std::span<const Entry> entries) {
    Prefs::Shared().SetString(Const::SaveKeys::PieceLayout(), Format(entries));
}
