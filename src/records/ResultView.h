#pragma once

#include <string>

#include "base/UserRate.h"
#include "platform/Component.h"
#include "platform/Node.h"
#include "platform/Pictures.h"
#include "platform/Scene.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/ScrollView.h"
#include "platform/widgets/Text.h"
#include "rules/GameLog.h"
#include "shell/UserIcon.h"
#include "shell/View.h"

// One row of the history: the opponent's icon, name, band and rating, the result mark, and a button that
// opens the game in the replay.
class ResultCell : public platform::Component {
  public:
    // "[ <b>{band}  {rating}</b> ]" with the rating's thousands grouped: "[ <b>初段  1,850</b> ]".
    static std::string RateLabelText(const UserRate& rate);

    // Shows `log` (the band and rating the opponent had when that game started) and makes the button
    // open it.
    void Initialize(const GameLog& log);

    platform::Image* winImage = nullptr;
    const platform::Picture* winSprite = nullptr;
    const platform::Picture* loseSprite = nullptr;
    UserIcon* userIcon = nullptr;
    platform::Button* toRecordButton = nullptr;
    platform::Text* nameLabel = nullptr;
    platform::Text* rateLabel = nullptr;

  private:
    platform::Event<>::Id clickHandler = 0;
};

// The history: the saved games, newest first. The rows are made afresh at every opening and destroyed on
// closing.
class ResultView : public platform::Component, public IView {
  public:
    Const::View viewType() const override { return _viewType; }
    platform::Node& origin() override { return GetNode(); }
    void Open() override;
    void Close() override;
    platform::Button* BackControl() override { return titleButton; }

    Const::View _viewType = Const::View::Result;
    platform::Button* titleButton = nullptr;
    // A row: a node carrying a ResultCell.
    platform::NodeTemplate resultCellTemplate;
    // The list; the rows are its children.
    platform::Node* parent = nullptr;
    platform::ScrollBar* scrollbar = nullptr;
    // Shown only while there are no saved games.
    platform::Text* emptyLabel = nullptr;

  protected:
    void OnCreate() override;
};
