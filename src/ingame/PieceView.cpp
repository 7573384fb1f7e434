/*
 * Draws board cells and hand slots, and turns taps and drags on them into calls to the match
 * screen. The cell and hand views are refreshed from the rules objects passed to UpdateView and
 * keep no copy of them. A tap first clears the old selection marks, then sets its own and asks the
 * match screen to highlight the possible targets. A drag starts with that same selection, after
 * which the match screen moves and ends it. Most widget pointers are optional and are tested
 * before use.
 */
#include "ingame/PieceView.h"

#include <algorithm>
#include <cmath>

#include "ingame/IngameView.h"
#include "rules/GameBoard.h"

using platform::Color;
using platform::Vec2;

namespace {

// Also the Wolf's index in pieceSprite, so the two must change together.
constexpr int32_t WolfKind = 4;

}  // namespace

// ---- SelectedHighlightButton ----

void SelectedHighlightButton::OnCreate() {
    if (button) {
        // The action is looked up at the tap, not here, so it can be set or replaced after
        // creation.
        button->onClick.Add([this] {
            if (action) action();
        });
    }
    // EnableButton would do nothing here without a match screen or outside the local turn, so the
    // initial state needs the unconditional switch.
    ForceOff();
}

void SelectedHighlightButton::EnableButton(bool enable) {
    if (!ingameView || !ingameView->IsMyTurn(ingameView->GetMyType())) return;
    if (highlight) highlight->GetNode().SetActive(enable);
    if (button) button->GetNode().SetActive(enable);
}

void SelectedHighlightButton::ForceOff() {
    if (highlight) highlight->GetNode().SetActive(false);
    if (button) button->GetNode().SetActive(false);
}

bool SelectedHighlightButton::IsOn() const {
    return button && button->GetNode().ActiveInHierarchy();
}

// ---- PieceView ----

void PieceView::OnCreate() {
    // Copies the cell index once, so viewIndex has to be set before OnCreate runs.
    if (selectedHighlightButton) selectedHighlightButton->selectedHighlightButtonIndex = viewIndex;
    EnableSelectedImage(false);
    // SelectPiece is virtual: on a hand slot this handler does nothing, and the one HandView adds
    // does the work.
    if (pieceButton) pieceButton->onClick.Add([this] { SelectPiece(); });
}

void PieceView::UpdateView(const Piece&) {}

// A revealed Wolf without its own picture falls back to pieceSprite[4], and a kind outside the
// list gets the back instead of reading past the end.
const platform::Picture* PieceView::FaceOf(int32_t kind, bool showing) const {
    if (kind == WolfKind && showing && wolfShowing) return wolfShowing;
    if (kind >= 0 && static_cast<size_t>(kind) < pieceSprite.size())
        return pieceSprite[static_cast<size_t>(kind)];
    return defaultSprite;
}

void PieceView::UpdateView(const Cell& cell, Cell::PIECE_TYPE myType) {
    // 1.
    if (pieceImage) pieceImage->SetEnabled(!cell.IsEmpty());
    if (pieceButton) pieceButton->SetInteractable(cell.currentType == myType);
    // 2.
    if (cell.IsEmpty() || !pieceImage) return;
    // 3.
    const GameBoard* board = ingameView ? ingameView->Board() : nullptr;
    // The cell holds no revealed flag, so it is looked up on the board's piece; with no board or
    // no piece the cell counts as hidden.
    const Piece* piece = board ? board->GetPieceByCellsIndex(viewIndex) : nullptr;
    const bool showing = piece && piece->isShowing;
    platform::Node& image = pieceImage->GetNode();
    image.SetRotation(0);
    if (cell.currentType == myType) {
        // 4.
        pieceImage->SetPicture(FaceOf(cell.id, showing));
        return;
    }
    // 5. The opponent's pieces point at the local player, backs as well as revealed faces.
    image.SetRotation(180);
    pieceImage->SetPicture(showing ? FaceOf(cell.id, true) : defaultSprite);
}

// Marks this cell as the selected one, provided it holds the local player's piece and it is his
// turn. The old marks go first, so that one selection remains.
void PieceView::SelectPiece() {
    if (!ingameView || !ingameView->Board()) return;
    const Cell& cell = ingameView->Board()->GetCellByIndex(viewIndex);
    if (cell.currentType != ingameView->GetMyType() || !ingameView->IsMyTurn(ingameView->GetMyType())) return;
    ingameView->DisableSelectedImage();
    EnableSelectedImage(true);
    ingameView->HighlightSelectables(viewIndex);
}

void PieceView::SpawnHitEffect() {
    if (hitEffect) hitEffect(GetNode());
}

void PieceView::SpawnMoveEffect() {
    if (moveEffect) moveEffect(GetNode());
}

void PieceView::EnableSelectedImage(bool value) {
    if (selectedImage) selectedImage->GetNode().SetActive(value);
}

void PieceView::EnableHighlight(bool value) {
    if (selectedHighlightButton) selectedHighlightButton->EnableButton(value);
}

void PieceView::EnableLastMoved(bool value) {
    if (lastMoved) lastMoved->GetNode().SetActive(value);
}

void PieceView::SetImageColor(Color color) {
    if (pieceImage) pieceImage->SetColor(color);
}

// Null for an empty cell: UpdateView only disables the image there, and the last picture stays set
// on it.
const platform::Picture* PieceView::ShownPicture() const {
    return pieceImage && pieceImage->IsEnabled() ? pieceImage->GetPicture() : nullptr;
}

// ---- HandPieceView ----

void HandPieceView::UpdateView(const Piece& piece) {
    // 1.
    if (pieceImage) {
        // A piece in hand counts as not revealed, so a Wolf shows its ordinary face here.
        pieceImage->SetPicture(isMine ? FaceOf(piece.id, false) : defaultSprite);
        pieceImage->SetEnabled(true);
        pieceImage->GetNode().SetRotation(isMine ? 0 : 180);
    }
    // 2.
    PieceSizeChange(pieceSize);
    // 3.
    if (selectedImage) selectedImage->GetNode().Stretch().SetScale(selectedSize);
}

void HandPieceView::PieceSizeChange(float size) {
    if (pieceImage) pieceImage->GetNode().Stretch().SetScale(size);
}

int32_t HandPieceView::GetSelectButtonIndex() const {
    return selectedHighlightButton ? selectedHighlightButton->selectedHighlightButtonIndex : -1;
}

// ---- HandView ----

void HandView::OnCreate() {
    for (size_t b = 0; b < handPieces.size(); ++b) {
        HandPieceView& slot = *handPieces[b];
        const auto index = static_cast<int32_t>(b);
        // A slot without a button of its own uses the first one found below it, inactive ones
        // included.
        platform::Button* button = slot.pieceButton
                                       ? slot.pieceButton
                                       : slot.GetNode().GetComponentInChildren<platform::Button>(true);
        if (button) button->onClick.Add([this, index] { Tap(index); });
        slot.PieceSizeChange(0.8f);
        slot.GetNode().SetActive(false);
    }
}

// Selects a slot of the local hand and highlights the cells where its piece can be put. The slot
// number doubles as the index of the hand entry.
void HandView::Tap(int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= handPieces.size()) return;
    HandPieceView& view = *handPieces[static_cast<size_t>(slot)];
    if (!view.isMine || !ingameView || !ingameView->IsMyTurn(ingameView->GetMyType())) return;
    ingameView->DisableSelectedImage();
    view.EnableSelectedImage(true);
    ingameView->HighlightPutable(slot);
}

void HandView::UpdateView(const std::vector<std::unique_ptr<Piece>>& hands) {
    for (size_t b = 0; b < handPieces.size(); ++b) {
        HandPieceView& slot = *handPieces[b];
        // A slot goes dark when the hand is shorter than the row or its entry is null; entries
        // beyond the last slot are not drawn.
        const bool shown = b < hands.size() && hands[b];
        slot.GetNode().SetActive(shown);
        if (shown) slot.UpdateView(*hands[b]);
    }
    // The scrolling content is as wide as the pieces it holds.
    if (scroll && scroll->Content() && slotWidth > 0) {
        const float viewport = scroll->GetNode().Size().x;
        const size_t count = std::min(hands.size(), handPieces.size());
        // With slots 100 wide in a 350 viewport, five pieces give a width of 500 and two give 350,
        // so the content is never narrower than the viewport.
        const float width = std::max(viewport, slotWidth * static_cast<float>(count));
        platform::Node& content = *scroll->Content();
        content.SetSize({width, content.Size().y});
    }
}

void HandView::DisableSelectedImage() {
    for (HandPieceView* slot : handPieces) slot->EnableSelectedImage(false);
}

// ---- PieceDragHandle ----

bool PieceDragHandle::OnDragStart(const platform::PointerEvent& e) {
    if (!owner || !owner->ingameView) return false;
    IngameView& view = *owner->ingameView;
    if (!view.isPlaying() || !view.IsMyTurn(view.GetMyType())) return false;
    if (handSlot >= 0) {
        // The cast holds only because a handle with a slot number is owned by a HandPieceView; set
        // handSlot for no other owner.
        auto* slot = static_cast<HandPieceView*>(owner);
        const Vec2 moved = e.position - e.pressPosition;
        // A move of (10, -30) takes the piece and one of (30, 10) is refused; equal distances take
        // it.
        if (!slot->isMine || std::abs(moved.y) < std::abs(moved.x))
            return false;  // sideways: the row scrolls
        // Goes through the button because SelectPiece is empty for hand slots; the click reaches
        // HandView's Tap.
        if (owner->pieceButton) owner->pieceButton->Click();
    } else {
        const GameBoard* board = view.Board();
        if (!board || board->GetCellByIndex(owner->viewIndex).currentType != view.GetMyType()) return false;
        owner->SelectPiece();
    }
    // The selection above has to come first, since it asks for the highlights on which the piece
    // can be dropped.
    dragging = view.BeginDrag(*owner);
    if (dragging) view.MoveDrag(e.position);
    return dragging;
}

void PieceDragHandle::OnDrag(const platform::PointerEvent& e) {
    if (dragging && owner && owner->ingameView) owner->ingameView->MoveDrag(e.position);
}

void PieceDragHandle::OnDragEnd(const platform::PointerEvent& e) {
    if (!dragging) return;
    // Cleared before the match screen is told, so the handle is ready for another drag even when
    // the owner is gone.
    dragging = false;
    if (owner && owner->ingameView) owner->ingameView->EndDrag(e.position);
}
