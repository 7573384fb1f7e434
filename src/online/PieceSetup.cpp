/*
 * Keeps the layout screen's state in step without touching any widget. A piece leaves the tray
 * flags when it enters a cell and returns when it is removed; TouchTray starts a pick, and
 * TouchHighlight or TouchCell ends it by placing the piece. Bad indexes are refused before an
 * array is read.
 */
#include "online/PieceSetup.h"

#include <algorithm>

void PieceSetup::ResetView() {
    selectedID = -1;
    _highlight.fill(false);
    _pieceIDs.fill(-1);
    _inTray.fill(true);
}

// Expects an empty cell: an occupant's id would be overwritten without its tray flag being set
// again. TouchCell therefore removes first.
void PieceSetup::PutPiece(int32_t id, int32_t index) {
    if (!IsIndex(id) || !IsIndex(index)) return;
    selectedID = -1;
    _inTray[static_cast<size_t>(id)] = false;
    _pieceIDs[static_cast<size_t>(index)] = id;
}

void PieceSetup::RemovePiece(int32_t index) {
    if (!IsIndex(index)) return;
    const int32_t id = _pieceIDs[static_cast<size_t>(index)];
    if (IsIndex(id)) _inTray[static_cast<size_t>(id)] = true;
    _pieceIDs[static_cast<size_t>(index)] = -1;
}

void PieceSetup::HighlightBoard() {
    for (size_t i = 0; i < _pieceIDs.size(); ++i) _highlight[i] = _pieceIDs[i] < 0;
}

void PieceSetup::ResetHighlight() {
    _highlight.fill(false);
}

bool PieceSetup::TouchTray(int32_t id) {
    if (!IsIndex(id) || !IsInTray(id)) return false;
    HighlightBoard();
    selectedID = id;
    return true;
}

bool PieceSetup::TouchHighlight(int32_t index) {
    if (!IsIndex(index) || !IsHighlight(index) || selectedID < 0) return false;
    PutPiece(selectedID, index);
    ResetHighlight();
    return true;
}

// With piece 4 on cell 2 and piece 1 picked, 4 returns to the tray and 1 takes cell 2. RemovePiece
// leaves selectedID alone, so the pick survives until PutPiece ends it.
bool PieceSetup::TouchCell(int32_t index) {
    if (!IsIndex(index) || PieceID(index) < 0) return false;
    RemovePiece(index);
    if (selectedID >= 0) {
        PutPiece(selectedID, index);
        ResetHighlight();
    }
    return true;
}

void PieceSetup::Load(const std::vector<PieceLayout::Entry>& layout) {
    ResetView();
    for (const PieceLayout::Entry& entry : layout) PutPiece(static_cast<int32_t>(entry.kind), entry.slot);
}

std::vector<PieceLayout::Entry> PieceSetup::Layout() const {
    std::vector<PieceLayout::Entry> layout;
    for (int32_t slot = 0; slot < SlotCount; ++slot) {
        const int32_t id = _pieceIDs[static_cast<size_t>(slot)];
        if (id >= 0) layout.push_back({slot, static_cast<Const::Piece>(id)});
    }
    return layout;
}

int32_t PieceSetup::PlacedCount() const {
    return static_cast<int32_t>(std::count(_inTray.begin(), _inTray.end(), false));
}

std::string PieceSetup::CountText() const {
    return "<size=40>" + std::to_string(PlacedCount()) + "</size> / 6";
}
