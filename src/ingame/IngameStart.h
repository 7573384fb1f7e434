#pragma once

#include <functional>
#include <string>

#include "base/PlayerStats.h"
#include "platform/Component.h"
#include "platform/widgets/Text.h"
#include "shell/UserIcon.h"

// The start overlay: the two players, their bands and ratings, over the board until the first turn begins.
// It is switched on when the match screen closes, so it is up when the next match's screen opens, and it
// hides itself once per match.
class IngameStart : public platform::Component {
  public:
    // A rank label: the band name and the rating, thousands grouped ("<b>5級</b> 1,320").
    static std::string RankText(std::string_view format, const std::string& bandName, int32_t rate);

    // Icons, names and rank labels of the local player and of `opponent`. The opponent's band is looked up in
    // the local player's band table.
    void Initialize(const PlayerStats& opponent);
    void Enable(bool value);
    // After waitTime seconds hides the overlay, then runs `callback`. The wait is kept as pendingHide.
    void Hide(std::function<void()> callback);
    // Cancels the pending hide wait, if any: the match then never starts (the connection was lost).
    void Stop();
    // A wait of `time` seconds that then runs `action`.
    platform::WaitHandle Delay(float time, std::function<void()> action);

    UserIcon* selfIcon = nullptr;
    UserIcon* opponentIcon = nullptr;
    platform::Text* selfNameLabel = nullptr;
    platform::Text* opponentNameLabel = nullptr;
    platform::Text* selfRankLabel = nullptr;
    platform::Text* opponentRankLabel = nullptr;
    float waitTime = 1.2f;
    std::string baseText = "<b>{0}</b> {1:#,0}";
    platform::WaitHandle pendingHide;
};
