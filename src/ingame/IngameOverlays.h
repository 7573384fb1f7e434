#pragma once

#include <string>

#include "ingame/BattleEndAnimationController.h"
#include "ingame/IngameResult.h"
#include "ingame/IngameStart.h"
#include "ingame/SerifText.h"
#include "ingame/TurnTickAnimationController.h"
#include "platform/Node.h"
#include "platform/Scene.h"

// The overlays of the match screen, with their art and motion, laid out on the 750 x 1334 portrait canvas.
// The match screen builds them on its root after the board, in this order: the bubbles and the turn banner,
// the end animation, the start overlay and the result overlay (the later ones draw above).
namespace IngameOverlays {

// Keeps every line of its label unbroken within the node's width: a caption too wide for the size it was
// given
// ("Werewolf" on the end seal) is drawn smaller, down to half the size, instead of breaking inside a word.
class FitEachLine : public platform::Component {
  public:
    explicit FitEachLine(float size) : fontSize(size) {}
    float fontSize;  // the size the text has when it fits

  protected:
    void OnLayout() override;

  private:
    std::string measuredText;
    float measuredWidth = -1;
};

struct Overlays {
    SerifText* mySerif = nullptr;
    SerifText* opponentSerif = nullptr;
    TurnTickAnimationController* turnTick = nullptr;
    BattleEndAnimationController* endAnimation = nullptr;
    IngameStart* start = nullptr;
    IngameResult* result = nullptr;
};
// Every overlay, in the order above.
Overlays BuildAll(platform::Node& screen);

// The speech bubbles: the opponent's above his name bar at the top, the player's below his own at the bottom.
SerifText& BuildSerif(platform::Node& screen, bool mine);
TurnTickAnimationController& BuildTurnBanner(platform::Node& screen);
BattleEndAnimationController& BuildEndAnimation(platform::Node& screen);
IngameStart& BuildStart(platform::Node& screen);
IngameResult& BuildResult(platform::Node& screen);

// The short effects a board cell plays (its hitEffect and moveEffect): a copy made as a child of the cell
// plays once and removes itself.
platform::NodeTemplate HitEffectTemplate();
platform::NodeTemplate MoveEffectTemplate();

// The result overlay's label formats sized for this canvas (the fields' defaults are sized for a smaller
// one), in the device language.
std::string ResultBaseText();
std::string ResultMeijinText();
std::string ResultFriendMatchText();

}  // namespace IngameOverlays
