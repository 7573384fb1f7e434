#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "rules/Const.h"

// The stored starting layout (Const::SaveKeys::PieceLayout): one line "slot,kind" per occupied setup
// slot (0-5) with its piece kind (Const::Piece 0-5), in ascending slot order, joined by line feeds, with
// no line feed after the last line. Example: a Wolf in slot 1 is the line "1,4".
struct PieceLayout {
    struct Entry {
        int32_t slot = 0;
        Const::Piece kind = Const::Piece::None;
        bool operator==(const Entry&) const = default;
    };

    static constexpr int32_t SlotCount = 6;

    // The stored text of a layout, its lines in ascending slot order.
    static std::string Format(std::span<const Entry> entries);
    // The entries of a stored text, in slot order; an error for anything the format does not allow
    // (a slot or kind outside 0-5, a slot or kind twice, spaces, empty lines, a trailing line feed).
    static Result<std::vector<Entry>> Parse(std::string_view text);

    // True when every kind Villager..Teller occurs: a layout that can start a match.
    static bool IsComplete(std::span<const Entry> entries);

    // The stored layout; empty when none is stored, or when the stored one was unreadable (it is then
    // set aside under its recovery key).
    static std::vector<Entry> Load();
    static void Save(std::span<const Entry> entries);
};
