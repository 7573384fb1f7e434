#pragma once

#include <string>

#include "platform/widgets/Button.h"
#include "platform/widgets/TextInput.h"
#include "shell/UserIcon.h"
#include "shell/View.h"

// Between the starting layout and matching in a friend match: one friend makes a new room, the other types
// that room's number. The screen itself does not touch the room service; it tells the matching screen which
// of the two to do (StartMatchingView::roomName).
class FriendMatchMakeView : public View {
  public:
    // Friend room numbers run from 0 to 99999: the field takes digits only, at most this many.
    static constexpr int RoomNumberMaxDigits = 5;

    FriendMatchMakeView() { _viewType = Const::View::FriendMatchMake; }

    void Open() override;
    platform::Button* BackControl() override { return titleButton; }

    platform::Button* createRoomButton = nullptr;
    platform::Button* enterRoomButton = nullptr;
    platform::Button* titleButton = nullptr;
    platform::TextInput* roomNumberField = nullptr;
    UserIcon* userIcon = nullptr;

  protected:
    void OnCreate() override;
};
