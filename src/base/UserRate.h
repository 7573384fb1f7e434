#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "base/JsonRecord.h"
#include "base/RateTable.h"
#include "base/Result.h"

// A player's rating and the 21 rank bands it falls into, from "10級" (800) to "名人" (3000 and above).
class UserRate {
  public:
    static constexpr int32_t maxRate = 99999;
    // The floor of the lowest band ("10級"): a result never takes a rating below it.
    static constexpr int32_t minRate = 800;

    // Step 5 of CalcRate: saves the local player's record. The saved-data layer sets it; unset, nothing
    // is saved.
    static inline base::AppField<std::function<void()>> OnSave;

    UserRate();

    // The band of a rating (clamped to maxRate first): the last band of the table that holds it. A rating
    // below the lowest band (800) answers the lowest band, so that every band lookup has an answer.
    const RateTable& GetRateTable(int32_t rate) const;
    const RateTable& GetCurrentRateTable() const { return GetRateTable(currentRate); }
    // The band above the current one; "名人" answers itself.
    const RateTable& GetNextRateTable() const { return GetRateTable(GetCurrentRateTable().maxRate + 1); }
    int32_t GetCurrentRate() const { return currentRate; }
    bool IsMaxRateTable() const;

    // Applies the result of one rated match against an opponent of the given rating, then saves. The
    // opponent's rating counts within 0-maxRate, and the new rating stays within minRate-maxRate.
    void CalcRate(int32_t opponentRate, bool isWon);

    void AddRateDirectly(int32_t toAdd) { currentRate += toAdd; }
    void SetRateDirectly(int32_t toSet) { currentRate = toSet; }

    JsonRecord::Json ToJson() const;
    // A new UserRate with the fields present in `json` (only currentRate is stored).
    static Result<UserRate> FromJson(const JsonRecord::Json& json, const std::string& context = "UserRate");

    int32_t currentRate = 800;
    std::vector<RateTable> rateTables;

  private:
    // The band that holds `rate` without clamping, or null.
    const RateTable* FindRateTable(int32_t rate) const;
};
