/*
 * Picks the picture for a replay piece and turns it the right way up. Both UpdateView overloads
 * enable the picture and look up faces through SpriteOf; the board one also sets the angle through
 * SetScreenRotation, which allows for the turn of the nodes above.
 */
#include "records/RecordCellView.h"

#include <cmath>

#include "platform/Node.h"
#include "rules/Const.h"

namespace {

constexpr int32_t WolfID = static_cast<int32_t>(Const::Piece::Wolf);

// An angle in [0, 360).
float Normalised(float degrees) {
    // fmod keeps the sign, so -90 stays -90 here and becomes 270 below.
    float d = std::fmod(degrees, 360.f);
    return d < 0 ? d + 360.f : d;
}

}  // namespace

void RecordCellView::UpdateView(const Cell& cell, bool isVisible, bool isMine, bool isShowing) {
    if (!pieceImage) return;
    if (cell.IsEmpty()) {
        pieceImage->SetEnabled(false);
        return;
    }
    // A revealed Wolf is face up even without isVisible, so isShowing counts here too.
    SetScreenRotation((isVisible || isShowing) && !isMine ? 180.f : 0.f);
    pieceImage->SetEnabled(true);
    if (cell.id == WolfID && isShowing) {
        pieceImage->SetPicture(wolfShowing);
    } else {
        pieceImage->SetPicture(isVisible ? SpriteOf(cell.id) : defaultSprite);
    }
}

void RecordCellView::UpdateView(int32_t id, bool isVisible) {
    if (!pieceImage) return;
    pieceImage->SetEnabled(true);
    pieceImage->SetPicture(isVisible ? SpriteOf(id) : defaultSprite);
}

float RecordCellView::ScreenRotation() const {
    float degrees = 0;
    for (const platform::Node* node = pieceImage ? &pieceImage->GetNode() : nullptr; node;
         node = node->Parent())
        degrees += node->Rotation();
    return Normalised(degrees);
}

const platform::Picture* RecordCellView::SpriteOf(int32_t id) const {
    // A kind outside 0-5 cannot come from a replayable game; the back stands in rather than nothing.
    if (id < 0 || id >= static_cast<int32_t>(sprites.size())) return defaultSprite;
    return sprites[static_cast<size_t>(id)];
}

void RecordCellView::SetScreenRotation(float degrees) {
    platform::Node& node = pieceImage->GetNode();
    float above = 0;
    // Starts at the parent, so the picture's former angle does not count: under a board turned by
    // 180, a wanted 0 gives -180, normalised to 180.
    for (const platform::Node* n = node.Parent(); n; n = n->Parent()) above += n->Rotation();
    node.SetRotation(Normalised(degrees - above));
}
