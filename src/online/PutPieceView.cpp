/*
 * Connects the layout screen's widgets to a PieceSetup, which holds the actual state. A touch
 * changes `setup` through the methods here, which add sounds and tray animations, and Refresh then
 * redraws the cells and tray from it. Opening the screen loads the saved layout, and starting a
 * match stores the complete one before the game mode decides where to go. The widget fields must
 * be filled before OnCreate, which attaches the handlers.
 */
#include "online/PutPieceView.h"

#include <spdlog/spdlog.h>

#include "platform/store/Prefs.h"
#include "records/data/DataManager.h"
#include "records/data/PieceLayout.h"
#include "records/data/SaveKeys.h"
#include "shell/AudioManager.h"
#include "shell/ModalManager.h"
#include "shell/ViewManager.h"

namespace {

constexpr float HelpDelaySeconds = 0.5f;

bool HelpWasShown() {
    // A missing key reads as 0, so help counts as not shown until ShowHelp stores 1.
    return Prefs::Shared().GetInt(Const::SaveKeys::LayoutHelpShown(), 0) == 1;
}

}  // namespace

void PutPieceView::OnCreate() {
    View::OnCreate();
    putPieceDescriptions = PutPieceDescription::All();
    // Falls back to a group on the button's own node, so that ShowMatchButton has one to dim.
    if (_toMatchLoadingViewButton && !buttonCanvasGroup)
        buttonCanvasGroup = &_toMatchLoadingViewButton->GetNode().GetOrAddComponent<platform::Group>();

    if (_toTitleViewButton)
        _toTitleViewButton->onClick.Add([] { ViewManager::ChangeView(Const::View::Title); });
    if (_toMatchLoadingViewButton) _toMatchLoadingViewButton->onClick.Add([this] { StartMatch(); });
    if (_openPieceHelpButton) _openPieceHelpButton->onClick.Add([this] { ShowHelp(); });
    for (size_t i = 0; i < boards.size(); ++i) {
        // Each handler keeps its own copy of the index, which is the slot number.
        const auto index = static_cast<int32_t>(i);
        boards[i]->onClick().Add([this, index] { TouchCell(index); });
        boards[i]->onClickHighlight().Add([this, index] { TouchHighlight(index); });
    }
    // The leading :: is needed: inside this class, PutPiece names the method and hides the
    // component type.
    for (::PutPiece* piece : pieces) {
        // OnClick dereferences the button, so it is looked up here in case the piece has none yet.
        if (!piece->button) piece->button = piece->GetComponent<platform::Button>();
        piece->OnClick().Add([this, piece] { TouchTray(piece->id); });
    }
}

void PutPieceView::OnUpdate(float) {
    // Repeated on every update, so the count and button also follow changes whose handlers don't
    // call it, such as emptying a cell with nothing picked.
    ShowMatchButton();
}

void PutPieceView::Open() {
    // 1-4. A sound; the tray and board afresh with the saved layout on them; the match button usable only
    // for a complete layout.
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    ResetView();
    LoadPieceLayout();
    ShowMatchButton();
    // 5. A player who has not played yet sees the rules first, once: the battle count stays 0 for a player
    // who plays only friends or the computer. Help he opened himself meanwhile is not opened twice.
    const bool newPlayer = DataManager::I && DataManager::I->playerStats.battleCount() <= 0;
    if (newPlayer && !HelpWasShown()) {
        Wait(HelpDelaySeconds, [this] {
            if (!HelpWasShown()) ShowHelp();
        });
    }
}

void PutPieceView::ResetView() {
    setup.ResetView();
    Refresh();
}

void PutPieceView::LoadPieceLayout() {
    // PieceLayout::Load answers nothing for a missing key, and for a stored text that is not a layout
    // (logged and set aside under its recovery key): the board then starts empty.
    for (const PieceLayout::Entry& entry : PieceLayout::Load())
        PutPiece(static_cast<int32_t>(entry.kind), entry.slot);
}

void PutPieceView::SavePieceLayout() {
    PieceLayout::Save(setup.Layout());
}

void PutPieceView::PutPiece(int32_t id, int32_t index) {
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    Trigger(id, "UnSelected");
    setup.PutPiece(id, index);
    Refresh();
}

void PutPieceView::RemovePiece(int32_t index) {
    setup.RemovePiece(index);
    Refresh();
}

::PutPiece* PutPieceView::GetPieceByID(int32_t id) const {
    for (::PutPiece* piece : pieces) {
        if (piece->id == id) return piece;
    }
    return nullptr;
}

void PutPieceView::HighlightBoard() {
    setup.HighlightBoard();
    Refresh();
}

void PutPieceView::ResetHighlight() {
    setup.ResetHighlight();
    Refresh();
}

void PutPieceView::ShowMatchButton() {
    if (countText) countText->SetText(setup.CountText());
    if (buttonCanvasGroup) {
        buttonCanvasGroup->SetInteractable(setup.CanStartMatch());
        buttonCanvasGroup->SetAlpha(setup.MatchButtonAlpha());
    }
}

void PutPieceView::ShowHelp() {
    ModalManager::OpenHelp();
    Prefs& prefs = Prefs::Shared();
    // Written only when it changes, so reopening help doesn't store the same value again.
    if (prefs.GetInt(Const::SaveKeys::LayoutHelpShown(), 0) != 1)
        prefs.SetInt(Const::SaveKeys::LayoutHelpShown(), 1);
}

// `index` is a position in the list, not a piece id; one out of range changes nothing.
void PutPieceView::UpdateTitleAndDescription(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= putPieceDescriptions.size()) return;
    const PutPieceDescription& entry = putPieceDescriptions[static_cast<size_t>(index)];
    if (title) title->SetText(entry.title);
    if (description) description->SetText(entry.description);
}

void PutPieceView::TouchTray(int32_t id) {
    // A refused touch, such as one on a piece already on the board, leaves the sound, animation
    // and pick untouched.
    if (!setup.TouchTray(id)) return;
    // Every piece is lowered before the new one is raised, so a pick moved from piece 0 to piece 2
    // leaves only 2 enlarged. Piece 2 gets both triggers, and Trigger drops the first.
    for (size_t k = 0; k < piecesAnim.size(); ++k) Trigger(static_cast<int32_t>(k), "UnSelected");
    Trigger(id, "Selected");
    Refresh();
}

void PutPieceView::TouchHighlight(int32_t index) {
    // Both conditions are checked here because the placing goes through this class's PutPiece, for
    // its sound and animation, and not through setup.TouchHighlight. IsHighlight throws for an
    // index outside 0 to 5.
    if (selectedID() < 0 || !setup.IsHighlight(index)) return;
    PutPiece(selectedID(), index);
    ResetHighlight();
    ShowMatchButton();
}

void PutPieceView::TouchCell(int32_t index) {
    if (setup.PieceID(index) < 0) return;
    // Read first, because PutPiece ends the pick. With piece 5 on cell 3 and piece 2 picked, 5
    // returns to the tray and 2 takes its place; with nothing picked, the cell is just emptied.
    const int32_t picked = selectedID();
    RemovePiece(index);
    if (picked >= 0) {
        PutPiece(picked, index);
        ResetHighlight();
        ShowMatchButton();
    }
}

void PutPieceView::StartMatch() {
    if (!setup.CanStartMatch()) return;
    // Stored before the mode is looked at, so the layout is kept even when a branch below stays on
    // this screen.
    SavePieceLayout();
    AudioManager::PlayOneShot(Const::SE::PieceAttack);
    switch (GameMode) {
        case Const::GameMode::Friend:
            ViewManager::ChangeView(Const::View::FriendMatchMake);
            break;
        case Const::GameMode::Random:
            ViewManager::ChangeView(Const::View::StartMatching);
            break;
        case Const::GameMode::Computer:
            if (StartComputerMatch) {
                StartComputerMatch();
            } else {
                spdlog::warn("PutPieceView: the app wired no computer match; staying on the layout");
            }
            break;
        default:
            spdlog::warn("PutPieceView: no match mode was chosen; staying on the layout");
            break;
    }
}

void PutPieceView::Trigger(int32_t id, const char* trigger) {
    // An id outside the list or without an animator is ignored, so callers needn't check.
    if (id < 0 || static_cast<size_t>(id) >= piecesAnim.size() || !piecesAnim[static_cast<size_t>(id)])
        return;
    // A trigger waits until a transition takes it: the opposite one, set just before, must not undo this one.
    platform::Animator& anim = *piecesAnim[static_cast<size_t>(id)];
    anim.ResetTrigger(std::string_view(trigger) == "Selected" ? "UnSelected" : "Selected");
    anim.SetTrigger(trigger);
}

void PutPieceView::Refresh() {
    // Bounded by both sizes, because PieceID and IsHighlight throw beyond the six slots.
    for (size_t i = 0; i < boards.size() && i < PieceSetup::SlotCount; ++i) {
        PutPieceBoard& cell = *boards[i];
        const int32_t id = setup.PieceID(static_cast<int32_t>(i));
        cell.SetID(id);
        if (id >= 0 && static_cast<size_t>(id) < pieceSprites.size()) {
            cell.SetSprite(pieceSprites[static_cast<size_t>(id)]);
        } else {
            // Hides the image of an empty cell, or of an id that has no picture.
            cell.DisableImage();
        }
        cell.EnableHighlight(setup.IsHighlight(static_cast<int32_t>(i)));
    }
    for (::PutPiece* piece : pieces) {
        // Other ids, such as the default -1, are skipped because IsInTray would throw for them.
        if (piece->id >= 0 && piece->id < PieceSetup::SlotCount)
            piece->SetInteractive(setup.IsInTray(piece->id));
    }
}
