#pragma once

#include <functional>

#include "base/AppContext.h"
#include "base/UserRate.h"
#include "platform/Component.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Text.h"
#include "shell/Const.h"
#include "shell/View.h"

// The starting-layout screen as the title sees it: it takes the mode of the match being prepared.
class IPutPieceView {
  public:
    virtual ~IPutPieceView() = default;
    virtual void SetGameMode(Const::GameMode mode) = 0;
};

// The in-game screen as its surrender control sees it.
class IIngameView {
  public:
    virtual ~IIngameView() = default;
    // Ends a running match as a loss for this player.
    virtual void Surrender() = 0;
};

// The home of the app: starts random and friend matches, opens the history, the profile, the help and the
// configuration. Its first opening after each start settles a rated match the previous run left unfinished.
class TitleView : public platform::Component, public IView {
  public:
    Const::View viewType() const override { return Const::View::Title; }
    platform::Node& origin() override { return GetNode(); }
    void Open() override;
    void Close() override;

    // Leaves for the starting-layout screen in the given mode; a Japanese player who has not played yet is
    // first offered the rules video.
    void ChangePutPieceView(Const::GameMode mode);

    // "{band}  {rating}" with the rating's thousands grouped: "10級  800", "3級  1,500".
    static std::string RateLabelText(const UserRate& rate);

    platform::Button* _toPutPieceView = nullptr;
    platform::Button* _toSelectComputerView = nullptr;
    platform::Button* _toFriendMatchMakeView = nullptr;
    platform::Button* _configButton = nullptr;
    platform::Button* _historyButton = nullptr;
    platform::Button* _statsButton = nullptr;
    platform::Button* _helpButton = nullptr;
    platform::Text* userRate = nullptr;
    bool openFirstTime = true;
    // Starts the version check (set by the scene: the web client lives above the shell).
    static inline base::AppField<std::function<void()>> startVersionCheck;

  protected:
    void OnCreate() override;

  private:
    void OpenFirstTime();
    void GoToPutPiece(Const::GameMode mode);
};

// A spare screen with a way back to the title (no flow leads to it).
class MainView : public platform::Component, public IView {
  public:
    Const::View viewType() const override { return Const::View::Main; }
    platform::Node& origin() override { return GetNode(); }
    void Open() override;
    void Close() override;
    platform::Button* BackControl() override { return _toTitleViewButton; }

    platform::Button* _toTitleViewButton = nullptr;
    bool openFirstTime = true;

  protected:
    void OnCreate() override;
};

// A waiting screen with a button on to matching (no flow leads to it).
class LoadingView : public View {
  public:
    float timeOutSec = 10;
    platform::Button* _toStartMatchButton = nullptr;

  protected:
    void OnCreate() override;
};

// The in-game surrender control: asks first, then ends the match as a loss.
class ToTitleSceneButton : public platform::Component {
  public:
    platform::Button* button = nullptr;

  protected:
    void OnCreate() override;
};
