/*
 * Shows one cell's state through widgets assigned from outside; setters skip a missing widget.
 */
#include "online/PutPieceBoard.h"

#include "platform/Node.h"

bool PutPieceBoard::isHighlight() const {
    // The highlight node's own active flag is the state; no copy is kept.
    return highlightButton && highlightButton->GetNode().ActiveSelf();
}

void PutPieceBoard::SetSprite(const platform::Picture* sprite) {
    if (!image) return;
    image->SetPicture(sprite);
    image->SetEnabled(sprite != nullptr);
}

void PutPieceBoard::DisableImage() {
    if (image) image->SetEnabled(false);
}

void PutPieceBoard::EnableHighlight(bool value) {
    if (highlightButton) highlightButton->GetNode().SetActive(value);
}
