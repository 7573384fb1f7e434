#pragma once

#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Pictures.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/Image.h"

// A player's icon picture with an outline (the history rows, the settings screen, the match overlays).
// The image and the outline sit on the same node.
class UserIcon : public platform::Component {
  public:
    void SetIcon(const platform::Picture* userIcon);

    platform::Image* icon = nullptr;
    platform::Outline* outline = nullptr;
    platform::Vec2 distance{6, -6};

  protected:
    void OnCreate() override;
};
