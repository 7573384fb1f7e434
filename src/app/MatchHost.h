#pragma once

#include <memory>

#include "ingame/IngameMatch.h"
#include "online/RoomChannel.h"
#include "platform/Component.h"

// Owns the match on the room service for as long as the scene lives: the channel over the room manager's
// connection and the match controller, handed to the match screen. The other phone may announce itself
// before this one opens its match screen, and that announcement must find the match listening, so both are
// made when the scene starts, not when a match opens.
//
// It sits before the RoomManager in the scene, so that it lets go of the connection before the room
// manager closes it.
class MatchHost : public platform::Component {
  public:
    IngameMatch* Match() const { return match.get(); }

  protected:
    void OnStart() override;
    void OnDestroy() override;

  private:
    std::unique_ptr<RoomChannel> channel;
    std::unique_ptr<IngameMatch> match;
};
