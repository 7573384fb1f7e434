#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/Node.h"
#include "platform/Pictures.h"
#include "platform/Scene.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/ScrollView.h"
#include "rules/Cell.h"
#include "rules/Piece.h"

class IngameView;

// The tappable highlight over a board cell: shown while the cell is offered as a target; tapping it runs
// the action set when it was offered. It switches only on the local player's turn, so a highlight can never
// be taken away by the turn passing (the match switches every highlight off before that).
class SelectedHighlightButton : public platform::Component {
  public:
    void EnableButton(bool enable);
    // Off whatever the turn (a fresh match).
    void ForceOff();
    bool IsOn() const;

    IngameView* ingameView = nullptr;
    int32_t selectedHighlightButtonIndex = -1;  // the cell sent when the highlight is tapped
    platform::Image* highlight = nullptr;
    platform::Button* button = nullptr;
    std::function<void()> action;

  protected:
    void OnCreate() override;
};

// One board cell as the local player sees it: the piece face up, as a hidden back or turned towards him,
// the selection mark, the highlight and the last-move mark, and the piece's tint.
class PieceView : public platform::Component {
  public:
    virtual void UpdateView(const Piece& piece);
    virtual void UpdateView(const Cell& cell, Cell::PIECE_TYPE myType);
    virtual void SelectPiece();

    void SpawnHitEffect();
    void SpawnMoveEffect();
    void EnableSelectedImage(bool value);
    void EnableHighlight(bool value);
    void EnableLastMoved(bool value);
    void SetImageColor(platform::Color color);

    // What the view shows now, for a drag's ghost.
    const platform::Picture* ShownPicture() const;

    IngameView* ingameView = nullptr;
    int32_t viewIndex = -1;
    platform::Image* pieceImage = nullptr;
    platform::Image* selectedImage = nullptr;
    platform::Image* lastMoved = nullptr;
    platform::Button* pieceButton = nullptr;
    // Face pictures by kind (Villager, King, Night, Hunter, Wolf, Teller).
    std::vector<const platform::Picture*> pieceSprite;
    const platform::Picture* defaultSprite = nullptr;  // the back of a hidden piece
    const platform::Picture* wolfShowing = nullptr;    // the Wolf once revealed
    platform::NodeTemplate hitEffect;
    platform::NodeTemplate moveEffect;
    SelectedHighlightButton* selectedHighlightButton = nullptr;

  protected:
    void OnCreate() override;
    const platform::Picture* FaceOf(int32_t kind, bool showing) const;
};

// One slot of a hand row; the opponent's slots show only backs.
class HandPieceView : public PieceView {
  public:
    void UpdateView(const Piece& piece) override;
    using PieceView::UpdateView;
    // A hand slot's tap goes to its row (HandView), not to a board cell.
    void SelectPiece() override {}
    void PieceSizeChange(float size);
    int32_t GetSelectButtonIndex() const;

    bool isMine = true;
    float pieceSize = 0.8f;
    float selectedSize = 1.4f;  // scale of the selection mark over the slot
};

// A hand row: slot b shows hand entry b. The local row scrolls sideways when it holds more pieces than it
// shows.
class HandView : public platform::Component {
  public:
    void UpdateView(const std::vector<std::unique_ptr<Piece>>& hands);
    void DisableSelectedImage();

    IngameView* ingameView = nullptr;
    bool isMine = true;
    std::vector<HandPieceView*> handPieces;
    // The row's scrolling content and the width of one slot in it (none: the row does not scroll).
    platform::ScrollView* scroll = nullptr;
    float slotWidth = 0;

  protected:
    void OnCreate() override;

  private:
    void Tap(int32_t slot);
};

// Lets the local player drag a piece (of the board or of his hand row) onto a highlighted cell. A hand
// piece is taken by a drag that goes more up or down than sideways; sideways the row scrolls.
class PieceDragHandle : public platform::Component {
  public:
    PieceView* owner = nullptr;
    int32_t handSlot = -1;  // the hand slot, or -1 for a board cell

  protected:
    bool OnDragStart(const platform::PointerEvent& e) override;
    void OnDrag(const platform::PointerEvent& e) override;
    void OnDragEnd(const platform::PointerEvent& e) override;

  private:
    bool dragging = false;
};
