#pragma once

#include "platform/Node.h"
#include "shell/ModalManager.h"

// The player's own screens: the starting layout, the history and its replay, the profile, and the
// configuration dialog.
namespace AppScene {

void BuildPlayerScreens(platform::Node& frame);
void SetPlayerDialogs(ModalManager& modals);

}  // namespace AppScene
