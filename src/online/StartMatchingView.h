#pragma once

#include "base/AppContext.h"

#include <functional>
#include <string>
#include <string_view>

#include "base/Event.h"
#include "platform/Ref.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Text.h"
#include "shell/AnimationRelays.h"
#include "shell/Modal.h"
#include "shell/UserIcon.h"
#include "shell/View.h"

// Between the starting layout and the match: connects to the room service, makes or joins the room (random,
// a new friend room, or a friend room by number), publishes the player's record into it, shows a friend
// room's number with a button to share it, and switches to the match once the room is full and the opponent's
// record has arrived. While it waits it watches the connection and offers to reconnect when it is lost.
class StartMatchingView : public View {
  public:
    // The friend room to join; empty: make a new friend room. Set by the friend screen before each visit.
    static inline base::AppField<std::string> roomName;
    static void SetRoomName(std::string name) { roomName = std::move(name); }

    StartMatchingView() { _viewType = Const::View::StartMatching; }

    void Open() override;
    // Also closes the connection dialogs this screen opened (a back tap may cross a reconnect offer).
    void Close() override;
    platform::Button* BackControl() override { return titleButton; }
    // The room step of the current mode: a random join after a short random pause, or the friend room.
    void JoinOrCreateRoom();
    // Connects again behind the connecting dialog, then runs the room step.
    void ConnectNetwork();
    // The stored layout places all six pieces.
    bool CanGameStart();
    // Runs `action` after `time` seconds on this screen's frame loop (stopped when the screen goes away).
    void Delay(float time, std::function<void()> action = {});

    // What the share button opens: `host`, "/intent/tweet", and the post's text and hashtags, each escaped as
    // a URL query value.
    static std::string TweetUrl(std::string_view host, std::string_view room);

    platform::Button* titleButton = nullptr;
    platform::Button* tweetButton = nullptr;
    UserIcon* selfIconMatching = nullptr;
    platform::Text* statusLabel = nullptr;
    AnimationAction* animationAction = nullptr;
    bool isMatching = false;
    bool isConnecting = false;
    std::string layout;
    // The share button's group (interactable flag and opacity); taken from the button when created.
    platform::Group* tweetButtonGroup = nullptr;

  protected:
    void OnCreate() override;
    void OnUpdate(float dt) override;
    void OnDestroy() override;

  private:
    void Publish();
    void Waiting();
    void OpenReconnectDialog();
    // A connection attempt of this screen ended without a connection.
    void ConnectionFailed();
    void Share();
    void SetTweetButtonEnabled(bool enabled);
    void ShowStatus(std::string text);
    // Closes the dialog from code (no close handler runs) unless it is gone or already closing.
    template <class T>
    static void CloseFromCode(platform::Ref<T>& dialog);

    platform::Event<>::Id joinHandler = 0;
    platform::Event<>::Id disconnectHandler = 0;
    platform::Ref<MessageModal> connectingDialog;
    platform::Ref<ConfirmModal> reconnectDialog;
    // The last opponent record that could not be read, so that each bad value is logged once.
    std::string refusedOpponentStats;
};
