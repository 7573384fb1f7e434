#pragma once

#include "platform/Component.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Group.h"

// Steps the user volume on each press and shows the level: the body and up to three marks light up.
class SoundButton : public platform::Component {
  public:
    static constexpr float TRANSLUCENT = 0.4f;

    // Lights the pictures for the current level: all dimmed at 0, body and marks 1..v lit at v.
    void UpdateImage();

    platform::Group* _bodyImage = nullptr;
    platform::Group* _image1 = nullptr;
    platform::Group* _image2 = nullptr;
    platform::Group* _image3 = nullptr;
    platform::Button* _self = nullptr;

  protected:
    void OnStart() override;
};
