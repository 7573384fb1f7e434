#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/JsonRecord.h"
#include "base/Result.h"
#include "base/UserRate.h"

// A player's record: what the local player keeps between runs and what the two players exchange
// through the room.
class PlayerStats {
  public:
    static constexpr int32_t maxCount = 999999;
    // The icon pictures are numbered 0 to iconCount - 1.
    static constexpr int32_t iconCount = 6;
    // The longest name in characters (Utf8::CountGraphemes): what the name field takes, and what is kept
    // of a name in a record another player published.
    static constexpr std::size_t maxNameLength = 12;

    // Rated matches started and won; writing stores at most maxCount.
    int32_t battleCount() const { return _battleCount; }
    void battleCount(int32_t value) { _battleCount = value < maxCount ? value : maxCount; }
    int32_t winCount() const { return _winCount; }
    void winCount(int32_t value) { _winCount = value < maxCount ? value : maxCount; }

    // {"name":…,"comment":…,"iconIndex":…,"_battleCount":…,"_winCount":…,"maxWinningStreakCount":…,
    //  "currentWinningStreakCount":…,"isLastBattleWon":…,"userRate":{"currentRate":…}}
    JsonRecord::Json ToJson() const;
    std::string ToJsonText() const { return JsonRecord::Dump(ToJson()); }
    // A new record (the defaults, a full band table) with the fields present in `json` written over it.
    static Result<PlayerStats> FromJson(const JsonRecord::Json& json,
                                        const std::string& context = "PlayerStats");
    static Result<PlayerStats> FromJsonText(std::string_view text);
    // The record another player published in the room ("userData1", "userData2"), read as FromJsonText
    // reads it and then made safe to show and to rate against: the rating brought within the band table
    // (UserRate::minRate-maxRate), the name without control characters (a line break would put it on two
    // lines) and cut to maxNameLength characters, an icon index outside the icons replaced by icon 0.
    static Result<PlayerStats> FromPublishedJsonText(std::string_view text);

    std::string name = "ななし";
    std::string comment = "よろしくお願いします";
    int32_t iconIndex = 0;
    int32_t _battleCount = 0;
    int32_t _winCount = 0;
    int32_t maxWinningStreakCount = 0;
    int32_t currentWinningStreakCount = 0;
    bool isLastBattleWon = false;
    UserRate userRate;
};
