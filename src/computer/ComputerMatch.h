#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/AppContext.h"
#include "base/PlayerStats.h"
#include "computer/ComputerLevel.h"
#include "computer/ComputerOpponent.h"
#include "ingame/IngameMatch.h"
#include "ingame/LocalChannelPair.h"
#include "platform/Component.h"
#include "rules/Strategy.h"

class IngameView;

// A match against the computer on the match screen. The player's match controller and the computer's
// (ComputerOpponent) are the two ends of an in-process channel pair, whose shared clock is the scene's own
// clock; every frame the pair carries what each sent, in order. For the match's length the match screen
// is wired to the player's controller, as it is to the room's for an online match, and back afterwards.
// The match is not rated and counts no battle; the history keeps it (under the computer's name and level),
// and the player's record against the level counts it.
//
// Unlike a match against a person, whose shared clock runs on for both, the match stands still while a
// dialog is open over it (the surrender question, the rules): neither clock runs and the computer waits.
//
// It belongs with the managers, before the screens, so that each frame the computer has moved before the
// match screen reads the clocks.
class ComputerMatch : public platform::Component {
  public:
    static inline base::AppField<ComputerMatch*> I{nullptr};

    // The strategy for a level (tests put their own players in); unset: rules::MakeStrategy of its name.
    std::function<std::unique_ptr<rules::Strategy>(Computer::Level)> makeStrategy;

    // The computer's record as the match screen shows it: its name and level; the rating is only a label
    // (no match against the computer is rated).
    static PlayerStats ComputerStats(Computer::Level level);
    static ComputerOpponent::Style StyleOf(Computer::Level level);

    // Starts a match against Computer::ChosenLevel with the stored layout and shows the match screen.
    void Start();
    // A match against the computer is on the match screen.
    bool IsRunning() const { return running; }
    Computer::Level Level() const { return level; }
    // The current (or last) match's two sides; null before the first.
    IngameMatch* PlayerMatch() const { return playerMatch.get(); }
    const ComputerOpponent* Opponent() const { return opponent.get(); }
    LocalChannelPair* Pair() const { return pair.get(); }

  protected:
    void OnCreate() override;
    void OnUpdate(float dt) override;
    void OnDestroy() override;

  private:
    // Gives the match screen back to the room's match, once the player has left the match.
    void Finish();
    // The scene's clock without the time the match stood still, in seconds and as the shared clock.
    double MatchTime() const;
    int32_t ClockNow() const;

    // The pair first: the controllers on it go before it.
    std::unique_ptr<LocalChannelPair> pair;
    std::unique_ptr<IngameMatch> playerMatch;
    std::unique_ptr<ComputerOpponent> opponent;
    Computer::Level level = Computer::Level::Normal;
    bool running = false;
    bool recorded = false;
    // Seconds of this match spent with a dialog open over it.
    double stoodStill = 0;

    // The match screen's wiring before the match, put back by Finish.
    IngameView* view = nullptr;
    IngameMatch* roomMatch = nullptr;
    std::function<bool()> roomIsRandom;
    std::function<void()> roomLeave;
    std::string roomUnratedText;
};
