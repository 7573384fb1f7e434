/*
 * Connects the buttons of the title screen, two further screens and the surrender control to view
 * changes and dialogs. The handlers are attached in OnCreate and act through the class-level
 * ViewManager and ModalManager, so the screens hold no pointers to one another. Where one screen
 * has to act on another, it looks the view up by its Const::View and casts it to a narrow
 * interface. The button fields have to be filled before OnCreate runs, because a null button is
 * skipped there and gets no handler later.
 */
#include "shell/Screens.h"

#include <spdlog/spdlog.h>

#include "platform/Services.h"
#include "records/data/DataManager.h"
#include "records/data/RatedMatchGuard.h"
#include "shell/AdEvent.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ModalManager.h"
#include "shell/ShellSettings.h"
#include "shell/TextFormat.h"
#include "shell/ViewManager.h"

using Const::LocalizeKey;

namespace {

void OnClick(platform::Button* button, std::function<void()> action) {
    if (button) button->onClick.Add(std::move(action));
}

}  // namespace

// ---- TitleView -------------------------------------------------------------------------------------

void TitleView::OnCreate() {
    OnClick(_toPutPieceView, [this] { ChangePutPieceView(Const::GameMode::Random); });
    OnClick(_toSelectComputerView, [] { ViewManager::ChangeView(Const::View::SelectComputer); });
    OnClick(_toFriendMatchMakeView, [this] { ChangePutPieceView(Const::GameMode::Friend); });
    OnClick(_configButton, [] { ModalManager::OpenConfig(); });
    OnClick(_historyButton, [] { ViewManager::ChangeView(Const::View::Result); });
    OnClick(_statsButton, [] { ViewManager::ChangeView(Const::View::Setting); });
    OnClick(_helpButton, [] { ModalManager::OpenHelp(); });
}

std::string TitleView::RateLabelText(const UserRate& rate) {
    const int32_t current = rate.GetCurrentRate();
    return DataManagerComponent::Texts().BandName(rate.GetRateTable(current).name) + "  " +
           FormatGrouped(current);
}

void TitleView::Open() {
    // The first opening of a run settles what the previous run left.
    if (openFirstTime) {
        // Cleared before the steps run, so that an Open reached from within them would not start
        // them a second time.
        openFirstTime = false;
        OpenFirstTime();
    }
    // The rating, written after the first-opening steps so that it shows a penalty they gave.
    if (userRate && DataManager::I) userRate->SetText(RateLabelText(DataManager::I->playerStats.userRate));
    // Then the title is open: its listeners run and the bottom banner shows.
    if (OnOpenFinish) OnOpenFinish();
    AdEvent::ShowBottomBanner.Invoke();
}

void TitleView::OpenFirstTime() {
    // The version check with the room service's web client, when the app has one.
    if (*startVersionCheck) (*startVersionCheck)();
    // A rated match the previous run left unfinished counts as lost, once.
    if (RatedMatchGuard::SettleAbandonedMatch()) {
        // The message is built only when a match was really settled; on other starts the title
        // opens without a dialog.
        const LocalizeData& texts = DataManagerComponent::Texts();
        ModalManager::OpenMessage(ModalMessage(texts.GetText(LocalizeKey::PreviousMatchTitle),
                                               texts.GetText(LocalizeKey::PreviousMatchBody)));
    }
}

void TitleView::Close() {
    // Open asks for the bottom banner each time, so leaving the title takes the ads down again,
    // before the close listeners run.
    AdEvent::RemoveAll.Invoke();
    if (OnCloseFinish) OnCloseFinish();
}

void TitleView::ChangePutPieceView(Const::GameMode mode) {
    // Without a DataManager the player does not count as new, so the video is not offered and the
    // screen change goes ahead directly.
    const bool newPlayer = DataManager::I && DataManager::I->playerStats.battleCount() <= 0;
    if (LocalizeData::IsJapanese() && newPlayer) {
        // Both answers end in GoToPutPiece; accepting only opens the video link first. The mode is
        // captured by value because the handlers run after this call has returned.
        ModalManager::OpenVideoTutorial(
            ModalMessage(DataManagerComponent::Texts().GetText(LocalizeKey::VideoPromptTitle),
                         DataManagerComponent::Texts().GetText(LocalizeKey::VideoPromptBody)),
            [this, mode] {
                ModalManager::OpenLink(Const::youtube_url);
                GoToPutPiece(mode);
            },
            [this, mode] { GoToPutPiece(mode); });
        // The answer to the dialog continues the flow. Without this return the screen would change
        // at once, behind the open dialog.
        return;
    }
    GoToPutPiece(mode);
}

// Hands over the mode before asking for the view change, so the layout screen already has it when
// it opens. With no manager, or a view that is not an IPutPieceView, the mode is not passed on but
// the change is still requested.
void TitleView::GoToPutPiece(Const::GameMode mode) {
    ViewManager* manager = ViewManager::Instance();
    IView* putPiece = manager ? manager->FindView(Const::View::PutPiece) : nullptr;
    if (auto* layout = dynamic_cast<IPutPieceView*>(putPiece)) layout->SetGameMode(mode);
    ViewManager::ChangeView(Const::View::PutPiece);
}

// ---- MainView --------------------------------------------------------------------------------------

void MainView::OnCreate() {
    OnClick(_toTitleViewButton, [] {
        const LocalizeData& texts = DataManagerComponent::Texts();
        ConfirmModal* confirm = ModalManager::OpenConfirm(
            ModalMessage(texts.GetText(LocalizeKey::LeaveTitle), texts.GetText(LocalizeKey::LeaveBody)),
            [] { ViewManager::ChangeView(Const::View::Title); });
        // OpenConfirm may give no dialog, hence the check. The words replace the captions the
        // dialog template set.
        if (confirm) {
            confirm->SetButtonLabelWords(texts.GetText(LocalizeKey::LeaveAccept),
                                         texts.GetText(LocalizeKey::LeaveDeny));
        }
    });
}

void MainView::Open() {
    openFirstTime = false;
    AudioManager::PlayBGM(Const::BGM::Main);
    if (OnOpenFinish) OnOpenFinish();
}

void MainView::Close() {
    if (OnCloseFinish) OnCloseFinish();
}

// ---- LoadingView -----------------------------------------------------------------------------------

void LoadingView::OnCreate() {
    // This override replaces the one in View, so the base set-up has to be called explicitly;
    // TitleView and MainView implement IView directly and have no such step.
    View::OnCreate();
    OnClick(_toStartMatchButton, [] { ViewManager::ChangeView(Const::View::StartMatching); });
}

// ---- ToTitleSceneButton ----------------------------------------------------------------------------

void ToTitleSceneButton::OnCreate() {
    OnClick(button, [] {
        const LocalizeData& texts = DataManagerComponent::Texts();
        ConfirmModal* confirm = ModalManager::OpenSurrender(
            ModalMessage(texts.GetText(LocalizeKey::SurrenderTitle),
                         texts.GetText(LocalizeKey::SurrenderBody)),
            [] {
                // The in-game view is looked up when the player accepts, not when the dialog
                // opens, so no pointer to it is held meanwhile. If it is not found, accepting
                // surrenders nothing.
                ViewManager* manager = ViewManager::Instance();
                IView* ingame = manager ? manager->FindView(Const::View::Ingame) : nullptr;
                if (auto* match = dynamic_cast<IIngameView*>(ingame)) match->Surrender();
            });
        if (confirm) {
            confirm->SetButtonLabelWords(texts.GetText(LocalizeKey::SurrenderAccept),
                                         texts.GetText(LocalizeKey::SurrenderDeny));
        }
    });
}
