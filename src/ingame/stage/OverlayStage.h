#pragma once

#include <string>

#include "ingame/IngameOverlays.h"
#include "platform/Node.h"
#include "platform/widgets/Image.h"
#include "rules/GameLog.h"
#include "shell/View.h"

// A stand-in for the match screen for the tests and the screenshots, until the match screen exists: the
// board with a position, the two players' bars and hand rows, a touch catcher, and every overlay built and
// wired as the match screen will do it.
class OverlayStage : public View {
  public:
    OverlayStage() { _viewType = Const::View::Ingame; }

    IngameOverlays::Overlays overlays;
    platform::Image* raycastBlocker = nullptr;
    platform::Node* cells[15] = {};
    GameLog gameLog;
    bool isPlaying = false;
    int leaveCount = 0;  // how often a way out left the room
};

// Builds the stage under the screens' frame (as a screen of its own) and wires the overlays to it.
OverlayStage& BuildOverlayStage(platform::Node& frame);
