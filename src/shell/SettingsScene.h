#pragma once

#include "platform/Node.h"
#include "platform/Scene.h"
#include "shell/SettingView.h"

// The settings screen and the configuration dialog, laid out on the 750 x 1334 portrait canvas.
namespace SettingsScene {

SettingView& BuildSetting(platform::Node& screens);
// The configuration dialog's template (ModalManager::_configModal).
platform::NodeTemplate ConfigTemplate();

}  // namespace SettingsScene
