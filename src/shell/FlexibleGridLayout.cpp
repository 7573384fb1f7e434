/*
 * Gives grid cells a square size once, at start: height 320, spacing 10 and 3 lines give (320 -
 * 20) / 3 = 100.
 */
#include "shell/FlexibleGridLayout.h"

float FlexibleGridLayout::CellSide(float height, float spacing, int lines) {
    if (lines <= 0) return 0;
    return (height - spacing * static_cast<float>(lines - 1)) / static_cast<float>(lines);
}

void FlexibleGridLayout::OnStart() {
    if (!rect || !grid) return;
    const float side = CellSide(rect->Size().y, grid->Spacing().y, lines);
    grid->SetCellSize({side, side});
}
