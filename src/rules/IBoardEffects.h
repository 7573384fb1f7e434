#pragma once

#include <cstdint>

#include "rules/Const.h"

// What a live (INGAME) board does outside itself: sounds, effects on the piece views and a few calls into
// the match screen, which implements this. A replay (RECORD) board has none.
class IBoardEffects {
  public:
    virtual ~IBoardEffects() = default;

    virtual void PlaySound(Const::SE sound) = 0;
    // The small effect of a piece arriving on a cell, and of an attack on a cell.
    virtual void SpawnMoveEffect(int32_t cellIndex) = 0;
    virtual void SpawnHitEffect(int32_t cellIndex) = 0;
    // A Teller attacks a hidden Wolf (called before the capture).
    virtual void TellerAttacked() = 0;
    // Any other piece attacks a hidden Wolf (called before the Wolf defends).
    virtual void ShowWereWolfFound() = 0;
    // A piece of the local player's opponent was put on the board: refresh the last-put marks.
    virtual void DisableHighlightLastMove() = 0;
    virtual void ColorLastPutPiece() = 0;
};
