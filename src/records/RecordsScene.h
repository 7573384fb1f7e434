#pragma once

#include "platform/Node.h"
#include "platform/Scene.h"
#include "records/GameRecordView.h"
#include "records/ResultView.h"

// The replay and history screens, laid out on the 750 x 1334 portrait canvas.
namespace RecordsScene {

GameRecordView& BuildGameRecord(platform::Node& screens);
ResultView& BuildResult(platform::Node& screens);
// One row of the history (ResultView::resultCellTemplate).
platform::NodeTemplate ResultCellTemplate();

}  // namespace RecordsScene
