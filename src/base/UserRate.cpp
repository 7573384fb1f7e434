#include "base/UserRate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/Diagnostics.h"

UserRate::UserRate() {
    // name, minRate, maxRate, winBasePoint, loseBasePoint, bonus, plusPercent, minusPercent
    struct Row {
        const char* name;
        int32_t minRate, maxRate, winBasePoint, loseBasePoint, bonus, plusPercent, minusPercent;
    };
    static constexpr Row rows[] = {
        {"10級", 800, 899, 12, 0, 12, 4, 0},    {"9級", 900, 999, 12, 0, 12, 4, 0},
        {"8級", 1000, 1099, 12, 0, 12, 4, 0},   {"7級", 1100, 1199, 12, 0, 12, 4, 0},
        {"6級", 1200, 1299, 12, 0, 12, 4, 0},   {"5級", 1300, 1399, 12, 0, 12, 4, 1},
        {"4級", 1400, 1499, 12, 0, 12, 4, 1},   {"3級", 1500, 1599, 12, 0, 12, 4, 1},
        {"2級", 1600, 1699, 12, 0, 12, 4, 1},   {"1級", 1700, 1799, 12, 0, 12, 4, 1},
        {"初段", 1800, 1899, 12, 12, 12, 4, 2}, {"2段", 1900, 1999, 12, 12, 12, 4, 2},
        {"3段", 2000, 2099, 12, 12, 12, 4, 2},  {"4段", 2100, 2149, 12, 12, 12, 4, 2},
        {"5段", 2150, 2199, 12, 12, 0, 4, 2},   {"6段", 2200, 2249, 12, 12, 0, 4, 4},
        {"7段", 2250, 2299, 12, 12, 0, 4, 4},   {"8段", 2300, 2349, 12, 12, 0, 4, 4},
        {"9段", 2350, 2399, 12, 12, 0, 4, 4},   {"10段", 2400, 2999, 12, 12, 0, 4, 4},
        {"名人", 3000, 99999, 12, 12, 0, 4, 4},
    };
    rateTables.reserve(std::size(rows));
    for (const Row& r : rows) {
        rateTables.emplace_back(0, 4, r.name, r.minRate, r.maxRate, r.winBasePoint, r.loseBasePoint, r.bonus,
                                r.plusPercent, r.minusPercent);
    }
}

const RateTable* UserRate::FindRateTable(int32_t rate) const {
    const RateTable* found = nullptr;
    for (const RateTable& table : rateTables) {
        if (table.IsRange(rate)) found = &table;
    }
    return found;
}

const RateTable& UserRate::GetRateTable(int32_t rate) const {
    const RateTable* found = FindRateTable(std::min(rate, maxRate));
    return found ? *found : rateTables.front();
}

bool UserRate::IsMaxRateTable() const {
    return GetCurrentRateTable().name == "名人";
}

void UserRate::CalcRate(int32_t opponentRate, bool isWon) {
    // 1. The band of the current rating, without the upper clamp.
    const RateTable* table = FindRateTable(currentRate);
    if (!table) {
        Diagnostics::Write("レートが見つかりません");
        return;
    }
    // 2. The percentage of the opponent's rating, in 32-bit float and truncated towards zero. The
    // opponent's rating comes from the other phone: whatever it says counts within 0-maxRate, so a share
    // is at most 4 % of 99999 and no sum can overflow.
    const int32_t opponent = std::clamp(opponentRate, 0, maxRate);
    auto share = [opponent](int32_t percent) {
        return static_cast<int64_t>(
            std::trunc(static_cast<float>(percent) / 100.0f * static_cast<float>(opponent)));
    };
    const int64_t next = isWon ? int64_t{currentRate} + table->winBasePoint + share(table->plusPercent)
                               : int64_t{currentRate} - table->loseBasePoint - share(table->minusPercent);
    // 3. At most maxRate, and never below the lowest band: a rating under it would belong to no band, and
    // no later match could move it again (step 1 would find nothing).
    currentRate = static_cast<int32_t>(std::clamp<int64_t>(next, minRate, maxRate));
    // 4. The diagnostic line: band and new rating.
    if (Diagnostics::Enabled()) Diagnostics::Write(table->name + " : " + std::to_string(currentRate));
    // 5. The local player's record is saved.
    if (OnSave) OnSave();
}

JsonRecord::Json UserRate::ToJson() const {
    JsonRecord::Json json = JsonRecord::Json::object();
    json["currentRate"] = currentRate;
    return json;
}

Result<UserRate> UserRate::FromJson(const JsonRecord::Json& json, const std::string& context) {
    UserRate rate;
    JsonRecord::FieldReader reader(json, context);
    reader.Read("currentRate", rate.currentRate);
    if (reader.Failed()) return Result<UserRate>::Failure(reader.Error());
    return Result<UserRate>::Success(std::move(rate));
}
