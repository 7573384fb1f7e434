#pragma once

#include "online/PutPieceView.h"
#include "platform/Node.h"

// The starting-layout screen, laid out on the 750 x 1334 portrait canvas.
namespace PutPieceScene {

PutPieceView& BuildPutPiece(platform::Node& screens);

}  // namespace PutPieceScene
