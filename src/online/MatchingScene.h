#pragma once

#include "online/FriendMatchMakeView.h"
#include "online/StartMatchingView.h"
#include "platform/Node.h"

// The friend screen and the matching screen, laid out on the 750 x 1334 portrait canvas.
namespace MatchingScene {

FriendMatchMakeView& BuildFriendMatchMake(platform::Node& screens);
StartMatchingView& BuildStartMatching(platform::Node& screens);

}  // namespace MatchingScene
