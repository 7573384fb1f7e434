#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/PlayerStats.h"
#include "rules/Const.h"

class GameLog;

// The overlays of the match screen as the match drives them: the start overlay, the turn banner, the two
// speech bubbles, the end animation and the result overlay.
class IIngameOverlays {
  public:
    virtual ~IIngameOverlays() = default;

    // Start overlay: fills in both players; hides after its wait and then runs `then`; Stop cancels that.
    virtual void InitializeStart(const PlayerStats& opponent) = 0;
    virtual void HideStart(std::function<void()> then) = 0;
    virtual void StopStart() = 0;

    // Turn banner: back to its first state; shown for whose turn it is.
    virtual void ResetTurnBanner() = 0;
    virtual void StartTurnBanner(bool isMyTurn) = 0;

    // Speech bubbles, by stock phrase index.
    virtual void ShowMySerif(int32_t index) = 0;
    virtual void ShowOpponentSerif(int32_t index) = 0;

    // End animation: `caption` empty means the move count and the winning piece of `log` (WinningPiece);
    // `done` runs when the animation reaches its event. BlockEndTouches: whether its layer catches touches.
    virtual void ShowEndAnimation(const GameLog& log, bool isWon, const std::string& caption,
                                  std::function<void()> done) = 0;
    virtual void BlockEndTouches(bool block) = 0;

    // Result overlay: hidden at the start; shown (and the match recorded) on the first call of a match only.
    virtual void HideResult() = 0;
    virtual void ShowResult(bool isWon, bool isFriendMatch, int32_t opponentRate) = 0;
};

// The rest of the match screen as the match drives it: redraws, turning the board, sounds, vibration,
// effects, clock panels and the lost-connection message. Every hook does nothing unless the screen says.
class IIngameScreen {
  public:
    virtual ~IIngameScreen() = default;

    // At open: the selection, highlights, marks, tints and rotation back to a fresh match.
    virtual void ResetView() {}
    // Redraws board, hands and marks from the match.
    virtual void UpdateGame() {}
    // Turns the board (and each cell view) by 180 degrees for the player who moves second.
    virtual void SetOpponentGame() {}
    // Every cell's highlight off.
    virtual void DisableSelectable() {}

    virtual void PlaySound(Const::SE) {}
    virtual void Vibrate() {}

    // The board's effects on the cell views.
    virtual void SpawnMoveEffect(int32_t) {}
    virtual void SpawnHitEffect(int32_t) {}
    virtual void InitPieceColor() {}
    virtual void DisableHighlightLastMove() {}
    virtual void ColorLastPutPiece() {}

    // Clock panels: tinted for the side to move; the labels redrawn (IngameMatch::ClockLabelOf); both clock
    // animations quiet.
    virtual void HighlightTimer(bool /*isMyTurn*/) {}
    virtual void UpdateTimerLabels() {}
    virtual void StopTimerAnimation() {}

    // The full-screen touch catcher: catching while the match has not started.
    virtual void SetTouchBlocker(bool /*catches*/) {}

    // The message "通信エラー" / "通信が切断されました。"; `closed` runs when the player closes it.
    virtual void OpenDisconnectMessage(std::function<void()> closed) {
        if (closed) closed();
    }

    // Whether the match now ending is rated (a random match whose result is still to be recorded).
    virtual bool IsRatedMatch() const { return false; }
};
