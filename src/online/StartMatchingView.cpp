#include "online/StartMatchingView.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <variant>

#include "base/PlayerStats.h"
#include "online/OnlineSettings.h"
#include "online/PutPieceView.h"
#include "online/RoomManager.h"
#include "platform/Node.h"
#include "platform/Services.h"
#include "platform/store/Prefs.h"
#include "records/data/DataManager.h"
#include "records/data/PieceLayout.h"
#include "records/data/RatedMatchGuard.h"
#include "shell/AudioManager.h"
#include "shell/ContactMail.h"
#include "shell/DataManagerComponent.h"
#include "shell/ModalManager.h"
#include "shell/ViewManager.h"

using Const::LocalizeKey;

namespace {

// The default main time of each player, in milliseconds.
constexpr int32_t DefaultTimerMilliseconds = 120 * 1000;
// The pause before a random join, drawn uniformly between these (seconds).
constexpr float RandomJoinDelayMin = 0.5f;
constexpr float RandomJoinDelayMax = 1.0f;
constexpr float ShareButtonDimmedAlpha = 0.4f;

std::string UserDataKey(bool master) {
    return master ? "userData1" : "userData2";
}

std::string Localized(LocalizeKey key) {
    return DataManagerComponent::Texts().GetText(key);
}

// The number large and bold, to be read out to a friend. A friend room's name is digits (drawn here, or typed
// into a field that takes nothing else); anything else is shown as it is, so that it can carry no mark-up.
std::string RoomNumberText(const std::string& name) {
    const bool digits =
        !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
    return digits ? "<size=56><b>" + name + "</b></size>" : name;
}

}  // namespace

std::string StartMatchingView::TweetUrl(std::string_view host, std::string_view room) {
    const std::string text = "Moonfoldフレンドマッチ募集します。\n部屋番号: " + std::string(room) + "\n";
    return std::string(host) + "/intent/tweet?text=" + FormEscape(text) +
           "&hashtags=" + FormEscape("Moonfold,Pellora");
}

void StartMatchingView::OnCreate() {
    View::OnCreate();
    if (tweetButton && !tweetButtonGroup)
        tweetButtonGroup = &tweetButton->GetNode().GetOrAddComponent<platform::Group>();
    if (titleButton) {
        titleButton->onClick.Add([] {
            RoomManager::Disconnect();
            ViewManager::ChangeView(Const::View::PutPiece);
        });
    }
    if (tweetButton) tweetButton->onClick.Add([this] { Share(); });
    if (animationAction)
        animationAction->SetCallback([] { AudioManager::PlayOneShot(Const::SE::Searching); });
    // The room events are the scene's: only the shown screen acts on them.
    joinHandler = RoomManager::OnJoinRoom.Add([this] {
        if (IsActiveAndEnabled()) Publish();
    });
    disconnectHandler = RoomManager::OnDisconnect.Add([this] {
        if (IsActiveAndEnabled()) ConnectionFailed();
    });
}

void StartMatchingView::OnDestroy() {
    RoomManager::OnJoinRoom.Remove(joinHandler);
    RoomManager::OnDisconnect.Remove(disconnectHandler);
}

template <class T>
void StartMatchingView::CloseFromCode(platform::Ref<T>& dialog) {
    T* open = dialog.Get();
    dialog.Reset();
    // A dialog leaves the list when its closing animation ends, before its handler runs.
    const std::vector<IModal*>& modals = ModalManager::_modalList;
    if (open && std::ranges::find(modals, static_cast<IModal*>(open)) != modals.end()) open->Close();
}

void StartMatchingView::Close() {
    CloseFromCode(connectingDialog);
    CloseFromCode(reconnectDialog);
    View::Close();
}

void StartMatchingView::Open() {
    // 1.
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    ShowStatus("");
    if (selfIconMatching && DataManagerComponent::I)
        selfIconMatching->SetIcon(DataManagerComponent::I->GetMyIcon());
    isMatching = false;
    isConnecting = false;
    layout.clear();
    refusedOpponentStats.clear();
    // 4 (before the steps that may stop here, so the button never shows a previous visit's state).
    if (tweetButton) tweetButton->GetNode().SetActive(PutPieceView::GameMode == Const::GameMode::Friend);
    SetTweetButtonEnabled(false);
    // 2.
    if (!CanGameStart()) {
        ModalManager::OpenMessage(
            ModalMessage(Localized(LocalizeKey::NoticeTitle), Localized(LocalizeKey::LayoutIncompleteBody)),
            [] { ViewManager::ChangeView(Const::View::PutPiece); });
        return;
    }
    // 3. Every way out of matching and of a match disconnects, so a visit normally starts here.
    if (!RoomManager::IsConnected()) {
        isConnecting = true;
        ShowStatus(Localized(LocalizeKey::ConnectingToServer));
        RoomManager::Connect(*this, [this] {
            isConnecting = false;
            JoinOrCreateRoom();
        });
    }
}

bool StartMatchingView::CanGameStart() {
    // 1. Read once a visit; the layout screen stores only complete layouts, anything else cannot start.
    if (layout.empty()) layout = Prefs::Shared().GetString(Const::SaveKeys::PieceLayout(), "");
    // 2-4. Every piece kind occurs.
    const Result<std::vector<PieceLayout::Entry>> entries = PieceLayout::Parse(layout);
    return entries && PieceLayout::IsComplete(entries.Value());
}

void StartMatchingView::JoinOrCreateRoom() {
    if (PutPieceView::GameMode == Const::GameMode::Random) {
        // 1. A failed random join creates a random room (the room manager does that).
        ShowStatus(Localized(LocalizeKey::FindOpponent));
        Delay(GetServices().GetRandom().Range(RandomJoinDelayMin, RandomJoinDelayMax),
              [] { RoomManager::JoinRandomRoom(); });
        return;
    }
    // 2. The room number line and the share button come back once the room exists.
    ShowStatus("");
    SetTweetButtonEnabled(false);
    if (roomName->empty()) {
        RoomManager::CreateFriendRoom();
    } else {
        RoomManager::JoinRoom(roomName);
    }
}

void StartMatchingView::Delay(float time, std::function<void()> action) {
    Wait(time, [action = std::move(action)] {
        if (action) action();
    });
}

void StartMatchingView::Publish() {
    // 1-2.
    const std::string stats =
        DataManager::I ? DataManager::I->playerStats.ToJsonText() : PlayerStats().ToJsonText();
    RoomManager::SetValue(UserDataKey(RoomManager::IsMasterClient()), stats);
    // 3. The room's first member starts both clocks.
    const net::RoomInfo* room = RoomManager::CurrentRoom();
    if (room && room->PlayerCount() == 1) {
        RoomManager::SetValue("MINETimer", DefaultTimerMilliseconds);
        RoomManager::SetValue("OPPONENTTimer", DefaultTimerMilliseconds);
    }
}

void StartMatchingView::OnUpdate(float) {
    Waiting();
}

void StartMatchingView::Waiting() {
    // 1.
    if (!CanGameStart()) return;
    // 2. isConnecting stays set until a connection is back, so the dialog opens once. A pending random join
    // has no connection to go out on.
    if (!RoomManager::IsConnected() && !isConnecting) {
        isConnecting = true;
        StopWaits();
        OpenReconnectDialog();
    }
    // 3.
    if (!RoomManager::InRoom() || isMatching) return;
    const net::RoomInfo& room = *RoomManager::CurrentRoom();
    // 4.
    if (PutPieceView::GameMode == Const::GameMode::Friend && statusLabel && statusLabel->GetText().empty()) {
        ShowStatus(Localized(LocalizeKey::StartMatchingRoomNumber) + RoomNumberText(room.name));
        SetTweetButtonEnabled(true);
    }
    // 5.
    if (room.PlayerCount() < room.maxPlayers) return;
    // 6. The opponent's record comes from the other phone: one that cannot be read is waited past.
    const std::optional<net::PropertyValue> value =
        RoomManager::GetValue(UserDataKey(!RoomManager::IsMasterClient()));
    if (!value) return;
    const std::string* text = std::get_if<std::string>(&*value);
    const Result<PlayerStats> opponent = text ? PlayerStats::FromPublishedJsonText(*text)
                                              : Result<PlayerStats>::Failure("the value is not text");
    if (!opponent) {
        const std::string seen = text ? *text : std::string("<not text>");
        if (seen != refusedOpponentStats) {
            refusedOpponentStats = seen;
            spdlog::warn("StartMatchingView: the opponent's record cannot be read ({}); waiting for another",
                         opponent.Error());
        }
        return;
    }
    // 7. A random room is visible: the match is rated, and counts as lost until its result is shown.
    isMatching = true;
    if (room.visible) RatedMatchGuard::Begin(opponent->ToJsonText());
    // 8.
    ViewManager::ChangeView(Const::View::Ingame);
}

void StartMatchingView::OpenReconnectDialog() {
    ConfirmModal* dialog = ModalManager::OpenConfirm(
        ModalMessage(Localized(LocalizeKey::ReconnectTitle), Localized(LocalizeKey::ReconnectBody)),
        [this] {
            reconnectDialog.Reset();
            ConnectNetwork();
        },
        [] { ViewManager::ChangeView(Const::View::Title); });
    if (dialog) dialog->SetButtonLabelWords(Localized(LocalizeKey::Yes), Localized(LocalizeKey::No));
    reconnectDialog = dialog;
}

void StartMatchingView::ConnectNetwork() {
    // 1. Closing it gives up: no more waiting, no connection, back to the title.
    connectingDialog = ModalManager::OpenMessage(
        ModalMessage(Localized(LocalizeKey::ConnectingTitle), Localized(LocalizeKey::ConnectingBody)),
        [this] {
            StopWaits();
            RoomManager::Disconnect();
            ViewManager::ChangeView(Const::View::Title);
        });
    // 2. Closed from code, the dialog runs no close handler.
    RoomManager::Connect(*this, [this] {
        isConnecting = false;
        JoinOrCreateRoom();
        CloseFromCode(connectingDialog);
    });
    // 3.
    ShowStatus(Localized(LocalizeKey::ConnectingToServer));
}

void StartMatchingView::ConnectionFailed() {
    // The connecting routine would wait for ever for a connection that is gone: stop it, and let the next
    // frame offer to reconnect. A connection lost while waiting in a room leaves isConnecting clear and is
    // seen by the per-frame check instead.
    if (!isConnecting || reconnectDialog) return;
    spdlog::info("StartMatchingView: the connection attempt failed");
    StopWaits();
    CloseFromCode(connectingDialog);
    isConnecting = false;
}

void StartMatchingView::Share() {
    const net::RoomInfo* room = RoomManager::CurrentRoom();
    if (!room) return;
    GetServices().GetDevice().OpenUrl(TweetUrl(Const::shareIntentHost, room->name));
}

void StartMatchingView::SetTweetButtonEnabled(bool enabled) {
    if (!tweetButtonGroup) return;
    tweetButtonGroup->SetInteractable(enabled);
    tweetButtonGroup->SetAlpha(enabled ? 1.0f : ShareButtonDimmedAlpha);
}

void StartMatchingView::ShowStatus(std::string text) {
    if (statusLabel) statusLabel->SetText(std::move(text));
}
