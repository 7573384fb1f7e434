/*
 * Wires up the friend match screen: OnCreate limits the number field and attaches the button
 * handlers, and Open prepares the screen for showing.
 */
#include "online/FriendMatchMakeView.h"

#include "online/RoomManager.h"
#include "online/StartMatchingView.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/ViewManager.h"

void FriendMatchMakeView::OnCreate() {
    View::OnCreate();
    if (roomNumberField) {
        roomNumberField->SetCharacterFilter(platform::TextInput::Digits);
        // Together with the digit filter this leaves the enter handler at most five digits, such
        // as 99999, so it checks just for an empty field.
        roomNumberField->SetMaxLength(RoomNumberMaxDigits);
    }
    if (createRoomButton) {
        createRoomButton->onClick.Add([] {
            StartMatchingView::SetRoomName("");
            ViewManager::ChangeView(Const::View::StartMatching);
        });
    }
    if (enterRoomButton) {
        enterRoomButton->onClick.Add([this] {
            // Taken as typed: names are compared as text, so "012" is not room 12.
            if (!roomNumberField || roomNumberField->GetText().empty()) return;
            // Stored before the view changes, so the name is in place when the matching screen
            // opens.
            StartMatchingView::SetRoomName(roomNumberField->GetText());
            ViewManager::ChangeView(Const::View::StartMatching);
        });
    }
    if (titleButton) {
        titleButton->onClick.Add([] {
            RoomManager::Disconnect();
            ViewManager::ChangeView(Const::View::Title);
        });
    }
}

void FriendMatchMakeView::Open() {
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    if (roomNumberField) roomNumberField->SetText("");
    // Fetched on each opening, so a changed icon shows up here.
    if (userIcon && DataManagerComponent::I) userIcon->SetIcon(DataManagerComponent::I->GetMyIcon());
}
