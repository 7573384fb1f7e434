#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "ingame/IngameMatch.h"
#include "ingame/IngameOverlays.h"
#include "ingame/IngameScreen.h"
#include "ingame/PieceView.h"
#include "platform/Animator.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "shell/Screens.h"
#include "shell/View.h"

// The match screen: draws the board, the hands, the clocks and the overlays from the match (IngameMatch)
// and turns the local player's taps and drags into its input calls. The match itself (turn flow, clocks,
// ends) lives in the controller, which the app makes with the scene and hands over as `match`.
class IngameView : public View, public IIngameScreen, public IIngameOverlays, public IIngameView {
  public:
    // The scene's match screen.
    static inline base::AppField<IngameView*> I{nullptr};

    // Piece tints: normal, and the opponent's last moved or put piece.
    static constexpr platform::Color White{1, 1, 1, 1};
    static constexpr platform::Color LastMovedTint{0.7f, 0.7f, 0.7f, 1};

    IngameView() { _viewType = Const::View::Ingame; }

    void Open() override;
    void Close() override;
    void Surrender() override;

    // ---- Input ----
    void HighlightSelectables(int32_t index);
    void HighlightPutable(int32_t slot);
    // Every selection mark off, on the board and in both hand rows.
    void DisableSelectedImage();
    void EnableScrollIcon(bool value);
    void HighlightLastMove();
    void ColorLastMovedPiece();

    // ---- State ----
    Cell::PIECE_TYPE GetMyType() const { return match ? match->GetMyType() : Cell::PIECE_TYPE::MINE; }
    Cell::PIECE_TYPE GetOpponentType() const {
        return match ? match->GetOpponentType() : Cell::PIECE_TYPE::OPPONENT;
    }
    bool IsMyTurn(Cell::PIECE_TYPE type) const { return match && match->IsMyTurn(type); }
    bool isPlaying() const { return match && match->isPlaying(); }
    const GameBoard* Board() const { return match ? match->Board() : nullptr; }

    // ---- Dragging a piece ----
    // Starts dragging what `view` shows (its selection already made); false when there is nothing to drag.
    bool BeginDrag(PieceView& view);
    void MoveDrag(platform::Vec2 canvas);
    // Drops onto the highlighted cell under `canvas`, if there is one.
    void EndDrag(platform::Vec2 canvas);

    // ---- IIngameScreen ----
    void ResetView() override;
    void UpdateGame() override;
    void SetOpponentGame() override;
    void DisableSelectable() override;
    void PlaySound(Const::SE sound) override;
    void Vibrate() override;
    void SpawnMoveEffect(int32_t cell) override;
    void SpawnHitEffect(int32_t cell) override;
    void InitPieceColor() override;
    void DisableHighlightLastMove() override;
    void ColorLastPutPiece() override;
    void HighlightTimer(bool isMyTurn) override;
    void UpdateTimerLabels() override;
    void StopTimerAnimation() override;
    void SetTouchBlocker(bool catches) override;
    void OpenDisconnectMessage(std::function<void()> closed) override;
    bool IsRatedMatch() const override;

    // ---- IIngameOverlays ----
    void InitializeStart(const PlayerStats& opponent) override;
    void HideStart(std::function<void()> then) override;
    void StopStart() override;
    void ResetTurnBanner() override;
    void StartTurnBanner(bool isMyTurn) override;
    void ShowMySerif(int32_t index) override;
    void ShowOpponentSerif(int32_t index) override;
    void ShowEndAnimation(const GameLog& log, bool isWon, const std::string& caption,
                          std::function<void()> done) override;
    void BlockEndTouches(bool block) override;
    void HideResult() override;
    void ShowResult(bool isWon, bool isFriendMatch, int32_t opponentRate) override;

    // ---- Wired by the app ----
    IngameMatch* match = nullptr;
    // Whether the room is a random-match room (friend rooms are invisible): only those count as battles.
    std::function<bool()> isRandomRoom;
    // Leaves the room service; every way out of a match disconnects.
    std::function<void()> leaveRoom;

    // ---- Scene content ----
    std::vector<PieceView*> pieceViews;  // the 15 cells, in cell order
    std::vector<platform::Node*> scrollIcons;
    platform::Node* gameBoardObject = nullptr;
    HandView* myHands = nullptr;
    HandView* otherHands = nullptr;
    platform::Text* myTimerLabel = nullptr;
    platform::Text* opponentTimerLabel = nullptr;
    platform::Text* myNameLabel = nullptr;
    platform::Text* opponentNameLabel = nullptr;
    platform::Image* myNameImage = nullptr;
    platform::Image* opponentNameImage = nullptr;
    platform::Image* myTimerImage = nullptr;
    platform::Image* opponentTimerImage = nullptr;
    platform::Color highlightColor{0.949f, 0.820f, 0.420f};
    platform::Color unHighlightColor{0.161f, 0.204f, 0.329f};
    platform::Animator* myTimerAnim = nullptr;
    platform::Animator* opponentTimerAnim = nullptr;
    AnimationAction* myTimerAction = nullptr;
    AnimationAction* opponentTimerAction = nullptr;
    IngameOverlays::Overlays overlays;
    platform::Button* openHelpButton = nullptr;
    platform::Graphic* raycastBlocker = nullptr;
    // What follows the finger while a piece is dragged.
    platform::Image* dragGhost = nullptr;

  protected:
    void OnCreate() override;
    void OnUpdate(float dt) override;
    void OnDestroy() override;

  private:
    void ShowClock(platform::Text* label, platform::Animator* anim, const IngameMatch::ClockLabel& shown);
    PieceView* CellUnder(platform::Vec2 canvas) const;

    // The log the result overlay stores (a copy of the match's, which it marks won or lost).
    GameLog resultLog;
    PieceView* dragged = nullptr;
    platform::Color draggedColor = White;
};
