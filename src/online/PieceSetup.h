#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "records/data/PieceLayout.h"

// What the layout screen shows, as plain values: the six setup cells (slot 0-2 the front row, 3-5 the
// back row, each left to right), the tray of the six pieces, the piece picked from the tray and the cells
// offered for it. The screen draws this state and turns touches into the operations below.
class PieceSetup {
  public:
    static constexpr int32_t SlotCount = 6;

    // Every cell empty, every piece in the tray, nothing picked or offered.
    void ResetView();

    // Puts piece `id` on cell `index`: the piece leaves the tray and the pick ends.
    void PutPiece(int32_t id, int32_t index);
    // The piece on cell `index` goes back to the tray.
    void RemovePiece(int32_t index);
    // Offers every empty cell, and only those.
    void HighlightBoard();
    void ResetHighlight();

    // Touches. Each answers whether it changed anything.
    // A piece of the tray (only one not on the board answers): it is picked and the empty cells offered.
    bool TouchTray(int32_t id);
    // An offered cell: the picked piece goes there.
    bool TouchHighlight(int32_t index);
    // A cell: its piece goes back to the tray; a picked piece takes its place.
    bool TouchCell(int32_t index);

    // The stored layout shown afresh: ResetView, then each entry put on its cell.
    void Load(const std::vector<PieceLayout::Entry>& layout);
    // The occupied cells in slot order, as the layout to store.
    std::vector<PieceLayout::Entry> Layout() const;

    // Pieces on the board: the tray buttons that cannot be touched.
    int32_t PlacedCount() const;
    // "<size=40>N</size> / 6"
    std::string CountText() const;
    // The match button is usable only with all six pieces placed; dimmed to half opacity until then.
    bool CanStartMatch() const { return PlacedCount() > 5; }
    float MatchButtonAlpha() const { return PlacedCount() < 6 ? 0.5f : 1.0f; }

    // Piece id on each cell, -1 when empty.
    const std::array<int32_t, SlotCount>& PieceIDs() const { return _pieceIDs; }
    int32_t PieceID(int32_t index) const { return _pieceIDs.at(static_cast<size_t>(index)); }
    bool IsHighlight(int32_t index) const { return _highlight.at(static_cast<size_t>(index)); }
    // Whether the tray button of piece `id` can be touched (the piece is not on the board).
    bool IsInTray(int32_t id) const { return _inTray.at(static_cast<size_t>(id)); }
    // The piece picked from the tray and not yet placed; -1 when none.
    int32_t selectedID = -1;

  private:
    static bool IsIndex(int32_t value) { return value >= 0 && value < SlotCount; }

    std::array<int32_t, SlotCount> _pieceIDs{-1, -1, -1, -1, -1, -1};
    std::array<bool, SlotCount> _highlight{};
    std::array<bool, SlotCount> _inTray{true, true, true, true, true, true};
};
