/*
 * Opens a screen in a fixed order: the one-time hook on the first opening, the main music, then
 * OnOpenFinish when set.
 */
#include "shell/View.h"

#include <spdlog/spdlog.h>

#include "shell/AudioManager.h"

void View::OnCreate() {
    if (_viewType == Const::View::None) spdlog::warn("_viewTypeがNoneです ({})", GetNode().Path());
}

void View::Open() {
    if (openFirstTime) {
        openFirstTime = false;
        OpenFirstTime();
    }
    AudioManager::PlayBGM(Const::BGM::Main);
    if (OnOpenFinish) OnOpenFinish();
}

void View::Close() {
    if (OnCloseFinish) OnCloseFinish();
}
