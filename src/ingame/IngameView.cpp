/*
 * Connects the match screen's widgets to an IngameMatch. The match answers questions about cells,
 * clocks and logs, and calls back through the screen and overlay interfaces when something must be
 * drawn or played. Input goes the other way: the highlight methods store a move or put on each
 * offered cell's button, and a finished drag runs that stored action. Open needs `match` wired
 * beforehand, while many other methods do nothing or fall back to a default without one. Drag
 * state lives in `dragged` and `draggedColor`, from BeginDrag until EndDrag.
 */
#include "ingame/IngameView.h"

#include <spdlog/spdlog.h>

#include "records/data/DataManager.h"
#include "records/data/PieceLayout.h"
#include "records/data/RatedMatchGuard.h"
#include "shell/AdEvent.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/ModalManager.h"

using platform::Color;
using platform::Vec2;

namespace {

// Skips Play when the animator is already in the wanted state, so clock refreshes can call this
// repeatedly without issuing the same state again.
void PlayState(platform::Animator* anim, const char* state) {
    if (anim && anim->CurrentState() != state) anim->Play(state);
}

}  // namespace

void IngameView::OnCreate() {
    View::OnCreate();
    I = this;
    auto tick = [] { AudioManager::PlayOneShot(Const::SE::TimerTick); };
    if (myTimerAction) myTimerAction->SetCallback(tick);
    if (opponentTimerAction) opponentTimerAction->SetCallback(tick);
    if (openHelpButton) openHelpButton->onClick.Add([] { ModalManager::OpenHelp(); });
    if (overlays.turnTick) overlays.turnTick->isPlaying = [this] { return isPlaying(); };
    if (overlays.result) {
        // The overlay gets the address of the member, not a log, so whatever ShowResult later
        // copies into `resultLog` is what it reads. The member must therefore stay in place while
        // the overlay can use it.
        overlays.result->gameLog = &resultLog;
        overlays.result->raycastBlocker = raycastBlocker;
        // Looks up `leaveRoom` when it runs instead of copying it here, so the app may assign it
        // after OnCreate.
        overlays.result->leaveRoom = [this] {
            if (leaveRoom) leaveRoom();
        };
    }
    if (dragGhost) dragGhost->GetNode().SetActive(false);
}

void IngameView::OnDestroy() {
    // The check keeps a screen destroyed late from clearing `I` after another instance has
    // registered itself.
    if (I == this) I = nullptr;
}

void IngameView::OnUpdate(float) {
    if (match) match->Update();
    // While the match runs, its clocks move and a time-up is found frame by frame, touched or not: the
    // frame loop must not sleep until the next input (the clocks would stand still on a window left alone).
    KeepAwake(isPlaying());
}

// ---- Opening and closing ----

void IngameView::Open() {
    if (!match) {
        spdlog::error("IngameView: the app wired no match; the screen stays empty");
        return;
    }
    // A random match counts as a battle played; friend matches do not.
    if (isRandomRoom && isRandomRoom() && DataManager::I) {
        PlayerStats& stats = DataManager::I->playerStats;
        // Counted and saved on opening, so a match that is surrendered or cut off has already been
        // counted.
        stats.battleCount(stats.battleCount() + 1);
        DataManager::Save();
    }
    std::vector<LayoutPiece> layout;
    for (const PieceLayout::Entry& entry : PieceLayout::Load())
        layout.push_back({entry.slot, static_cast<int32_t>(entry.kind)});
    // Comes before the labels below, which read the opponent's name and the clock texts from the
    // match.
    match->Open(std::move(layout));
    const LocalizeData& texts = DataManagerComponent::Texts();
    if (myNameLabel)
        myNameLabel->SetText(DataManager::I ? texts.PlayerName(DataManager::I->playerStats.name)
                                            : std::string());
    if (opponentNameLabel) opponentNameLabel->SetText(texts.PlayerName(match->OpponentStats().name));
    UpdateTimerLabels();
    // Lights the local side as the starting look, without asking the match whose turn it is; a
    // later HighlightTimer call replaces it.
    HighlightTimer(true);
    AdEvent::RemoveAll.Invoke();
}

void IngameView::Close() {
    SetTouchBlocker(true);
    if (overlays.start) overlays.start->Enable(true);
    // The point lies far off the canvas, so CellUnder finds no cell: the ghost disappears and the
    // piece gets its colour back, but no move is sent.
    if (dragged) EndDrag({-1e6f, -1e6f});
}

void IngameView::Surrender() {
    if (match) match->Surrender();
}

// ---- Input ----

void IngameView::HighlightSelectables(int32_t index) {
    if (!match) return;
    // The match decides which cells are offered; this only marks them and arms their buttons. `at`
    // throws if an index has no cell view, so `pieceViews` must be filled in the match's cell
    // order.
    for (int32_t target : match->HighlightSelectables(index)) {
        PieceView& view = *pieceViews.at(static_cast<size_t>(target));
        // `target` is captured by value because the action runs long after this loop has ended. A
        // tap and a drop both end up in this same action.
        view.selectedHighlightButton->action = [this, target] { match->SendMove(target); };
        view.EnableHighlight(true);
    }
}

void IngameView::HighlightPutable(int32_t slot) {
    if (!match) return;
    // Works as HighlightSelectables does, but `slot` is a position in the hand and the armed
    // action puts that piece on the cell.
    for (int32_t cell : match->HighlightPutable(slot)) {
        PieceView& view = *pieceViews.at(static_cast<size_t>(cell));
        view.selectedHighlightButton->action = [this, cell] { match->SendPut(cell); };
        view.EnableHighlight(true);
    }
}

void IngameView::DisableSelectable() {
    for (PieceView* view : pieceViews) view->EnableHighlight(false);
}

void IngameView::DisableSelectedImage() {
    for (PieceView* view : pieceViews) view->EnableSelectedImage(false);
    if (myHands) myHands->DisableSelectedImage();
    if (otherHands) otherHands->DisableSelectedImage();
}

void IngameView::EnableScrollIcon(bool value) {
    for (platform::Node* icon : scrollIcons) {
        if (icon) icon->SetActive(value);
    }
}

// ---- Drawing ----

void IngameView::ResetView() {
    for (PieceView* view : pieceViews) {
        view->EnableSelectedImage(false);
        view->EnableLastMoved(false);
        view->SetImageColor(White);
        if (view->selectedHighlightButton) view->selectedHighlightButton->ForceOff();
        // A default-constructed cell draws the position as unoccupied, so the screen can be
        // cleared without a board.
        view->UpdateView(Cell(), GetMyType());
        view->GetNode().SetRotation(0);
    }
    EnableScrollIcon(false);
    if (gameBoardObject) gameBoardObject->SetRotation(0);
    static const std::vector<std::unique_ptr<Piece>> none;
    if (myHands) myHands->UpdateView(none);
    if (otherHands) otherHands->UpdateView(none);
    // The loop above has already cleared the board's marks; this call is needed for the two hand
    // rows.
    DisableSelectedImage();
    if (overlays.endAnimation && overlays.endAnimation->anim) overlays.endAnimation->anim->Play("Idle");
    if (overlays.mySerif && overlays.mySerif->anim) overlays.mySerif->anim->Play("Idle");
    if (overlays.opponentSerif && overlays.opponentSerif->anim) overlays.opponentSerif->anim->Play("Idle");
}

void IngameView::UpdateGame() {
    const GameBoard* board = Board();
    if (!board) return;
    // 1.
    for (size_t k = 0; k < pieceViews.size(); ++k)
        pieceViews[k]->UpdateView(board->GetCellByIndex(static_cast<int32_t>(k)), GetMyType());
    // 2.
    HighlightLastMove();
    // Tints go on after the cells are redrawn, so they apply to the pieces now standing there.
    ColorLastMovedPiece();
    // 3.
    if (myHands) myHands->UpdateView(board->myHands);
    if (otherHands) otherHands->UpdateView(board->otherHands);
    // 4.
    DisableSelectedImage();
    // 5.
    EnableScrollIcon(board->myHands.size() > 4);
}

void IngameView::SetOpponentGame() {
    // The cells are turned along with the board. For a cell placed under the board node the two
    // half turns add up to 360 degrees, so its piece stays upright while the cell order is
    // reversed. ResetView sets both back to 0.
    if (gameBoardObject) gameBoardObject->SetRotation(180);
    for (PieceView* view : pieceViews) view->GetNode().SetRotation(180);
}

void IngameView::HighlightLastMove() {
    if (!match) return;
    const int32_t from = match->GetLastBeforeMoveIndex(GetOpponentType());
    // A negative index means the opponent has no such move. Returning before the clearing call
    // leaves any existing mark as it was.
    if (from < 0) return;
    DisableHighlightLastMove();
    pieceViews.at(static_cast<size_t>(from))->EnableLastMoved(true);
}

void IngameView::DisableHighlightLastMove() {
    for (PieceView* view : pieceViews) view->EnableLastMoved(false);
}

void IngameView::ColorLastMovedPiece() {
    if (!match) return;
    const int32_t theirs = match->GetLastMoveIndex(GetOpponentType());
    const int32_t mine = match->GetLastMoveIndex(GetMyType());
    if (theirs < 0) return;
    InitPieceColor();
    pieceViews.at(static_cast<size_t>(theirs))->SetImageColor(LastMovedTint);
    // Runs after the tint so that the local player's piece wins when both indices name one cell.
    // With theirs = 7 and mine = 7, cell 7 is tinted and then turned white again, since the piece
    // there is no longer the opponent's.
    if (mine >= 0) pieceViews.at(static_cast<size_t>(mine))->SetImageColor(White);
}

void IngameView::ColorLastPutPiece() {
    if (!match) return;
    // The same colouring as ColorLastMovedPiece, but both indices are looked up among the Put
    // entries of the log.
    const int32_t theirs = match->GetLastBeforeMoveIndex(GetOpponentType(), ::Log::LogType::Put);
    const int32_t mine = match->GetLastBeforeMoveIndex(GetMyType(), ::Log::LogType::Put);
    if (theirs < 0) return;
    InitPieceColor();
    pieceViews.at(static_cast<size_t>(theirs))->SetImageColor(LastMovedTint);
    if (mine >= 0) pieceViews.at(static_cast<size_t>(mine))->SetImageColor(White);
}

void IngameView::InitPieceColor() {
    for (PieceView* view : pieceViews) view->SetImageColor(White);
}

void IngameView::SpawnMoveEffect(int32_t cell) {
    // An index outside the board, such as -1, simply shows no effect, whereas the `at` lookups
    // elsewhere would throw.
    if (cell >= 0 && static_cast<size_t>(cell) < pieceViews.size())
        pieceViews[static_cast<size_t>(cell)]->SpawnMoveEffect();
}

void IngameView::SpawnHitEffect(int32_t cell) {
    if (cell >= 0 && static_cast<size_t>(cell) < pieceViews.size())
        pieceViews[static_cast<size_t>(cell)]->SpawnHitEffect();
}

void IngameView::PlaySound(Const::SE sound) {
    AudioManager::PlayOneShot(sound);
}

void IngameView::Vibrate() {
    ::Vibrate::Play();
}

// ---- Clocks ----

void IngameView::HighlightTimer(bool isMyTurn) {
    auto tint = [](platform::Image* image, Color color) {
        if (image) image->SetColor(color);
    };
    auto ink = [](platform::Text* text, Color color) {
        if (text) text->SetColor(color);
    };
    // Exactly one side is lit. The text colours below switch with it: black on the lit side, white
    // on the other.
    const Color mine = isMyTurn ? highlightColor : unHighlightColor;
    const Color theirs = isMyTurn ? unHighlightColor : highlightColor;
    tint(myNameImage, mine);
    tint(myTimerImage, mine);
    tint(opponentNameImage, theirs);
    tint(opponentTimerImage, theirs);
    ink(myNameLabel, isMyTurn ? Color::Black() : Color::White());
    ink(myTimerLabel, isMyTurn ? Color::Black() : Color::White());
    ink(opponentNameLabel, isMyTurn ? Color::White() : Color::Black());
    ink(opponentTimerLabel, isMyTurn ? Color::White() : Color::Black());
}

void IngameView::ShowClock(platform::Text* label, platform::Animator* anim,
                           const IngameMatch::ClockLabel& shown) {
    if (label) label->SetText(shown.text);
    PlayState(anim, shown.countDown ? "CountDown" : "Idle");
}

void IngameView::UpdateTimerLabels() {
    if (!match) return;
    ShowClock(myTimerLabel, myTimerAnim, match->MyClockLabel());
    ShowClock(opponentTimerLabel, opponentTimerAnim, match->OpponentClockLabel());
}

void IngameView::StopTimerAnimation() {
    PlayState(myTimerAnim, "Idle");
    PlayState(opponentTimerAnim, "Idle");
}

// ---- The rest of the screen ----

void IngameView::SetTouchBlocker(bool catches) {
    if (raycastBlocker) {
        // The graphic stays enabled either way; only its raycast target flag decides whether it
        // catches touches or lets them through.
        raycastBlocker->SetEnabled(true);
        raycastBlocker->SetRaycastTarget(catches);
    }
}

void IngameView::OpenDisconnectMessage(std::function<void()> closed) {
    const LocalizeData& texts = DataManagerComponent::Texts();
    ModalManager::OpenMessage(ModalMessage(texts.GetText(Const::LocalizeKey::DisconnectedTitle),
                                           texts.GetText(Const::LocalizeKey::DisconnectedBody)),
                              std::move(closed));
}

bool IngameView::IsRatedMatch() const {
    return RatedMatchGuard::IsPending();
}

// ---- Overlays ----

void IngameView::InitializeStart(const PlayerStats& opponent) {
    // Done before the early return, so the end animation knows the opponent even when the scene
    // has no start overlay.
    if (overlays.endAnimation) overlays.endAnimation->opponentStats = opponent;
    if (!overlays.start) return;
    overlays.start->Enable(true);
    overlays.start->Initialize(opponent);
}

void IngameView::HideStart(std::function<void()> then) {
    if (overlays.start) {
        overlays.start->Hide(std::move(then));
    } else if (then) {
        // With no overlay to hide, the continuation runs at once; otherwise the caller's flow
        // would stop here.
        then();
    }
}

void IngameView::StopStart() {
    if (overlays.start) overlays.start->Stop();
}

void IngameView::ResetTurnBanner() {
    if (overlays.turnTick) overlays.turnTick->Initialized();
}

void IngameView::StartTurnBanner(bool isMyTurn) {
    if (overlays.turnTick) overlays.turnTick->StartAnimation(isMyTurn);
}

void IngameView::ShowMySerif(int32_t index) {
    if (overlays.mySerif) overlays.mySerif->SetSerif(index);
}

void IngameView::ShowOpponentSerif(int32_t index) {
    if (overlays.opponentSerif) overlays.opponentSerif->SetSerif(index);
}

void IngameView::ShowEndAnimation(const GameLog& log, bool isWon, const std::string& caption,
                                  std::function<void()> done) {
    BattleEndAnimationController* end = overlays.endAnimation;
    if (!end) {
        // Without an end animation the caller is told immediately that it is over, so the match
        // can go on to its next step.
        if (done) done();
        return;
    }
    if (end->animationAction) end->animationAction->SetCallback(std::move(done));
    if (caption.empty()) {
        end->UpdateComponent(&log, isWon);
    } else {
        // Two captions are markers from the match and are swapped for the controller's own texts;
        // anything else is shown as given.
        const std::string shown =
            caption == IngameMatch::RepetitionCaption ? BattleEndAnimationController::RepetitionText()
            : caption == IngameMatch::TimeUpCaption   ? BattleEndAnimationController::TimeUpText()
                                                      : caption;
        end->UpdateComponent(&log, isWon, shown);
    }
}

void IngameView::BlockEndTouches(bool block) {
    if (overlays.endAnimation) overlays.endAnimation->BlockRaycasterEnable(block);
}

void IngameView::HideResult() {
    if (overlays.result) overlays.result->Enable(false);
}

void IngameView::ShowResult(bool isWon, bool isFriendMatch, int32_t opponentRate) {
    // A second call while the result is showing is ignored, so the stored log is not overwritten
    // under the overlay.
    if (!overlays.result || overlays.result->IsShown()) return;
    // Must precede EnableAndUpdateText, because the overlay reads the log through the pointer set
    // in OnCreate.
    if (match) resultLog = match->Log();
    if (dragged) EndDrag({-1e6f, -1e6f});
    overlays.result->EnableAndUpdateText(isWon, isFriendMatch, 0, opponentRate);
}

// ---- Dragging ----

bool IngameView::BeginDrag(PieceView& view) {
    const platform::Picture* picture = view.ShownPicture();
    // Checked before any state changes, so a refused drag needs no EndDrag.
    if (!dragGhost || !picture) return false;
    dragged = &view;
    dragGhost->SetPicture(picture);
    // Only the local player's own pieces are dragged, and they stand upright whichever way the board turns.
    dragGhost->GetNode().SetRotation(0);
    // Saved before the fade below, so EndDrag can restore the exact colour, including a last-moved
    // tint.
    draggedColor = view.pieceImage->GetColor();
    dragGhost->GetNode().SetActive(true);
    view.pieceImage->SetColor(Color{1, 1, 1, 0.35f});
    return true;
}

void IngameView::MoveDrag(Vec2 canvas) {
    if (!dragGhost || !dragged) return;
    platform::Node& ghost = dragGhost->GetNode();
    if (platform::Node* parent = ghost.Parent()) {
        // The ghost is positioned in its parent's space. If the point can't be converted, it stays
        // where it was.
        if (const std::optional<Vec2> local = parent->FromCanvas(canvas)) ghost.SetLocalPosition(*local);
    }
}

void IngameView::EndDrag(Vec2 canvas) {
    if (!dragged) return;
    PieceView& view = *dragged;
    // Cleared before the drop action runs: if that action leads to ShowResult or Close, they find
    // no drag left to end.
    dragged = nullptr;
    if (dragGhost) dragGhost->GetNode().SetActive(false);
    // Restored before the action too, so the old colour can't overwrite one that the resulting
    // redraw sets.
    if (view.pieceImage) view.pieceImage->SetColor(draggedColor);
    PieceView* target = CellUnder(canvas);
    // Only a cell whose highlight is on accepts the drop; released anywhere else, the piece just
    // returns to its normal look.
    if (target && target->selectedHighlightButton && target->selectedHighlightButton->IsOn()) {
        if (target->selectedHighlightButton->action) target->selectedHighlightButton->action();
    }
}

PieceView* IngameView::CellUnder(Vec2 canvas) const {
    // Where cells overlap, the first in cell order wins.
    for (PieceView* view : pieceViews) {
        if (view->GetNode().ContainsCanvasPoint(canvas)) return view;
    }
    return nullptr;
}
