#pragma once

#include "platform/Component.h"
#include "platform/Node.h"
#include "platform/widgets/Layout.h"

// Sizes a grid's cells as squares so that `lines` rows fill the height of `rect` (its width is not
// consulted).
class FlexibleGridLayout : public platform::Component {
  public:
    // The side of a square cell for a height shared out over `lines` rows with `spacing` between them.
    static float CellSide(float height, float spacing, int lines);

    platform::Node* rect = nullptr;
    platform::GridLayout* grid = nullptr;
    int lines = 1;

  protected:
    void OnStart() override;
};
