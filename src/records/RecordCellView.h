#pragma once

#include <array>
#include <cstdint>

#include "platform/Component.h"
#include "platform/Pictures.h"
#include "platform/widgets/Image.h"
#include "rules/Cell.h"

// One board cell or hand slot of the replay: its piece picture, face up, face down or as a revealed Wolf.
class RecordCellView : public platform::Component {
  public:
    // A board cell: an empty one hides the picture; otherwise the picture shows the kind when `isVisible`,
    // the back when not, and the revealed-Wolf picture for a Wolf with `isShowing`. An opponent's piece shown
    // face up is turned by 180 degrees on the screen (it faces its owner), whatever the turn of the board.
    void UpdateView(const Cell& cell, bool isVisible, bool isMine, bool isShowing);
    // A hand slot: the kind face up, or the back.
    void UpdateView(int32_t id, bool isVisible);

    // The rotation of the picture on the screen: its own plus that of every node above it.
    float ScreenRotation() const;

    int32_t index = -1;
    platform::Image* pieceImage = nullptr;
    // Pictures by kind, Villager (0) to Teller (5).
    std::array<const platform::Picture*, 6> sprites{};
    const platform::Picture* wolfShowing = nullptr;
    const platform::Picture* defaultSprite = nullptr;

  private:
    const platform::Picture* SpriteOf(int32_t id) const;
    // Turns the picture so that it stands at `degrees` on the screen.
    void SetScreenRotation(float degrees);
};
