#pragma once

#include <functional>

#include "platform/Component.h"
#include "platform/Node.h"
#include "shell/Const.h"

namespace platform {
class Button;
}

// The contract of a full screen. The screen manager shows one screen at a time by its root node.
class IView {
  public:
    virtual ~IView() = default;

    // The screen's identifier.
    virtual Const::View viewType() const = 0;
    // The node that is shown or hidden as a whole.
    virtual platform::Node& origin() = 0;
    // Called right after the screen has been made visible.
    virtual void Open() = 0;
    // Called right after the screen has been hidden.
    virtual void Close() = 0;
    // The screen's own way back, which Escape and a phone's back key press; null when it has none.
    virtual platform::Button* BackControl() { return nullptr; }

    // Hooks for other code: a screen that has finished opening or closing calls them when set.
    std::function<void()> OnOpenFinish;
    std::function<void()> OnCloseFinish;
};

// The usual screen: its identifier comes from the scene, opening starts the main music.
class View : public platform::Component, public IView {
  public:
    Const::View viewType() const override { return _viewType; }
    platform::Node& origin() override { return GetNode(); }
    void Open() override;
    void Close() override;
    platform::Button* BackControl() override { return backControl; }

    Const::View _viewType = Const::View::None;
    platform::Button* backControl = nullptr;
    bool openFirstTime = true;

  protected:
    void OnCreate() override;
    // Runs during the first Open of each app start.
    virtual void OpenFirstTime() {}
};

// A screen that keeps the plain screen behaviour.
class TutorialView : public View {};
