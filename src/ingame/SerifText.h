#pragma once

#include <string>
#include <vector>

#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/widgets/Text.h"

// A speech bubble; the match screen has one for each player. The phrases are addressed by index, also
// between the two phones, so both hold the same list.
class SerifText : public platform::Component {
  public:
    // The stock phrases, by index (see Serifs).
    static std::vector<std::string> DefaultSerifs();

    // Shows phrase `serifIndex` (trigger "Show"). An index outside the list (a broken peer's) shows nothing.
    void SetSerif(int serifIndex);

    platform::Text* text = nullptr;
    platform::Animator* anim = nullptr;
    std::vector<std::string> Serifs = DefaultSerifs();
};
