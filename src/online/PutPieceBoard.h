#pragma once

#include <cstdint>

#include "base/Event.h"
#include "platform/Component.h"
#include "platform/Pictures.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"

// One setup cell of the layout screen: the piece placed on it (its picture), its own button, and a highlight
// button over it that is shown only while the cell is offered for the picked piece.
class PutPieceBoard : public platform::Component {
  public:
    int32_t pieceID() const { return _pieceID; }
    bool isPlaced() const { return _pieceID >= 0; }
    bool isHighlight() const;
    platform::Event<>& onClick() { return button->onClick; }
    platform::Event<>& onClickHighlight() { return highlightButton->onClick; }

    void SetID(int32_t id) { _pieceID = id; }
    // Sets the picture; the image is shown only when a picture was given.
    void SetSprite(const platform::Picture* sprite);
    void DisableImage();
    void EnableHighlight(bool value = true);

    platform::Image* image = nullptr;
    platform::Button* button = nullptr;
    platform::Button* highlightButton = nullptr;

  private:
    int32_t _pieceID = -1;
};
