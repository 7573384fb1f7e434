#pragma once

#include <string>

#include "base/UserRate.h"
#include "platform/Component.h"
#include "platform/Pictures.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Text.h"
#include "platform/widgets/TextInput.h"
#include "shell/UserIcon.h"
#include "shell/View.h"

// The player's profile: rank band and rating, battle and win counts, the displayed name and one of six
// icons. A new icon is saved at once; the name only by the select button (the title button discards it).
class SettingView : public platform::Component, public IView {
  public:
    static constexpr int iconCount = 6;

    Const::View viewType() const override { return Const::View::Setting; }
    platform::Node& origin() override { return GetNode(); }
    void Open() override;
    void Close() override {}
    platform::Button* BackControl() override { return titleButton; }

    // "<b>{band}</b>  {rating}" with the rating's thousands grouped: "<b>10級</b>  800".
    static std::string RateLabelText(const UserRate& rate);
    // The icon `step` places away from `iconIndex`, wrapping round the six (a stored number outside 0-5
    // wraps into them too).
    static int32_t StepIcon(int32_t iconIndex, int32_t step);
    // The caption of a set of piece faces on the button that switches them, in the device language.
    static std::string FacesCaption(platform::PieceFaces faces);

    platform::TextInput* userNameField = nullptr;
    UserIcon* userIcon = nullptr;
    platform::Text* rateLabel = nullptr;
    platform::Text* matchCountLabel = nullptr;
    platform::Text* winCountLabel = nullptr;
    platform::Button* titleButton = nullptr;
    platform::Button* selectButton = nullptr;
    platform::Button* nextButton = nullptr;
    platform::Button* backButton = nullptr;
    // Switches between the kanji and the pictogram piece faces; saved at once, like the icon.
    platform::Button* facesButton = nullptr;
    platform::Text* facesLabel = nullptr;

  protected:
    void OnCreate() override;

  private:
    void ChangeIcon(int32_t step);
    void ShowIcon();
    void ShowFaces();
};
