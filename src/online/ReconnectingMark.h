#pragma once

#include "platform/Component.h"
#include "platform/Node.h"

// A small "reconnecting" mark at the foot of a screen, shown while the room service's connection broke and
// is being resumed (RoomClient::IsResuming), gone again once it is back. It catches no touches: taps
// meanwhile reach the screen, whose requests wait and go out in order on the resumed connection.
class ReconnectingMark : public platform::Component {
  public:
    // Adds the mark on top of `screenRoot` (call after the screen's other children).
    static ReconnectingMark& Build(platform::Node& screenRoot);

    platform::Node* mark = nullptr;

  protected:
    void OnUpdate(float dt) override;
};
