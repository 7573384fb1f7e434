#pragma once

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
