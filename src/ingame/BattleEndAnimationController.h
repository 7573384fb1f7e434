#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/PlayerStats.h"
#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/Pictures.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "rules/GameLog.h"
#include "shell/AnimationRelays.h"
#include "shell/LocalizeData.h"

// The end-of-match animation: a big caption (the move that won and its piece, or why the match ended), the
// two players with their win and lose marks. Its animation's event fires animationAction, where the match
// screen puts what follows the animation.
class BattleEndAnimationController : public platform::Component {
  public:
    // The board's initial placements that the log opens with (six a side).
    static constexpr int PlacementEntries = 12;

    // The caption after a King capture: the move count (the log's entries after the placements), "手番目", a
    // line break and the winning piece's name. The winner is the last entry's piece, except when a King
    // stepped onto a Wolf: the hidden Wolf took the attacking King.
    static std::string MoveCaption(const GameLog& log, const LocalizeData& texts);
    // The winning piece kind of a King capture, as above.
    static int32_t WinningPiece(const GameLog& log);
    // The fixed captions of the other ends.
    static std::string RepetitionText();
    static std::string TimeUpText();

    // Caption from the log (none: no caption), images, shows.
    void UpdateComponent(const GameLog* log = nullptr, bool isWon = true);
    // The same with a fixed caption.
    void UpdateComponent(const GameLog* log, bool isWon, std::string_view text);
    // Names and caption; a non-empty overrideText is the caption.
    void SetText(const GameLog* log, std::string_view overrideText = {});
    // Icons (each only if it exists) and the win or lose marks.
    void SetImages(bool isWon);
    // Whether the animation's layer catches touches.
    void BlockRaycasterEnable(bool value);

    platform::Animator* anim = nullptr;  // taken from its own node when not set
    platform::Text* text = nullptr;
    platform::Image* myPiece = nullptr;
    platform::Image* opponentPiece = nullptr;
    platform::Image* myResult = nullptr;
    platform::Image* opponentResult = nullptr;
    platform::Text* myName = nullptr;
    platform::Text* opponentName = nullptr;
    std::vector<const platform::Picture*> winLoseImage;  // [0] the win mark, [1] the lose mark
    AnimationAction* animationAction = nullptr;
    // The layer that catches touches while the animation shows.
    platform::TouchBlocker* raycaster = nullptr;
    // The match's opponent (the match screen's opponentStats).
    PlayerStats opponentStats;

  protected:
    void OnCreate() override;
};
