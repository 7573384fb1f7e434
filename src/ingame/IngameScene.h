#pragma once

#include "ingame/IngameView.h"
#include "platform/Node.h"

namespace IngameScene {

// Builds the match screen under the screens' frame: the two players' name and clock panels, the two hand
// rows, the board with its 15 cell views, the touch catcher, the surrender and help buttons and every
// overlay, laid out on the 750 x 1334 portrait canvas.
IngameView& BuildIngame(platform::Node& screens);

}  // namespace IngameScene
