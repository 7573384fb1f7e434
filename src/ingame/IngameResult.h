#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/UserRate.h"
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "rules/GameLog.h"
#include "shell/UserIcon.h"

// The result overlay: win or loss, the rating gauge counting up to the new rating, and the three ways out
// of the match (its replay, another match, the title). Only the first result of a match counts: it rates
// a rated match, stores the game in the history and may ask for a store review.
class IngameResult : public platform::Component {
  public:
    // Seconds between two points of the gauge's count.
    static constexpr float GaugeStepSeconds = 0.02f;

    // The gauge's label and fill for one state of the count (shared by the steps and the tests).
    struct GaugeState {
        std::string label;
        float fill = 0;
    };
    // How far a rating has come through its band, 0 at the band's bottom; the top band, which has no band
    // above it, is full. Every state of the gauge shows this one measure, so that the count and its end
    // agree.
    static float BandShare(const UserRate& rate);
    // The final state: the top band's text with the rating, else the points to the next band.
    GaugeState FinalGauge(const UserRate& current) const;
    // A counting state: `shown` is the rating the gauge has reached, `next` the band above the new rating's.
    GaugeState CountingGauge(const UserRate& shown, const RateTable& next) const;

    void Enable(bool value);
    bool IsShown() const;
    // Records the match and shows its result (myRate is not used).
    void EnableAndUpdateText(bool isWon, bool isFriendMatch, int32_t myRate, int32_t opponentRate);
    // The gauge animation: one point every GaugeStepSeconds from temp's rating to current's after a win,
    // with a vibration each; straight to the final state after a loss or in the top band. The first step
    // runs at once.
    void GaugeUp(bool isWon, int32_t countUpCount, UserRate temp, UserRate current);
    // Raises AdEvent::ShowInterstitial.
    void ShowAds();

    platform::Button* gameRecordButton = nullptr;
    platform::Button* reMatchButton = nullptr;
    platform::Button* titleButton = nullptr;
    platform::Color winColor{0.949f, 0.820f, 0.420f};
    platform::Color loseColor{0.478f, 0.557f, 0.702f};
    UserIcon* icon = nullptr;
    platform::Image* gaugeImage = nullptr;
    platform::Node* winContents = nullptr;
    platform::Node* loseContents = nullptr;
    platform::Node* gaugeContents = nullptr;
    platform::Node* winParticle = nullptr;
    platform::Text* rateLabel = nullptr;
    std::string baseText = "<b>{0}</b><size=10> まで残り </size><b>{1:#,0}</b><size=10> POINTS </size>";
    std::string meijinText =
        "<size=10>あなたは </size><b>名人</b><size=10> です。</size><b>{0:#,0}</b><size=10> POINTS </size>";
    std::string firendMatchText = "<size=10>フレンドマッチではレートは増減しません。</size>";

    // What the match screen fills in for each match.
    // The match's log: the overlay sets its win flag and stores it in the history.
    GameLog* gameLog = nullptr;
    // The match screen's full-screen touch catcher, switched off when the result shows.
    platform::Graphic* raycastBlocker = nullptr;
    // Leaves the room service; every way out of a finished match disconnects.
    std::function<void()> leaveRoom;

  protected:
    void OnCreate() override;

  private:
    void Leave();
    void GaugeStep(bool isWon, int32_t countUpCount, int32_t count, UserRate temp, UserRate current,
                   RateTable next);
    void ShowGauge(const GaugeState& state);
};
