/*
 * Converts a player's record to JSON and back. Reading runs in layers: FromJsonText parses text
 * and hands it to FromJson, which overwrites a default record, and FromPublishedJsonText then
 * forces the rating, name and icon into bounds. The key strings in ToJson and FromJson must stay
 * identical, or a saved field comes back as its default.
 */
#include "base/PlayerStats.h"

#include <algorithm>
#include <utility>

#include "base/Utf8.h"

JsonRecord::Json PlayerStats::ToJson() const {
    JsonRecord::Json json = JsonRecord::Json::object();
    json["name"] = name;
    json["comment"] = comment;
    json["iconIndex"] = iconIndex;
    json["_battleCount"] = _battleCount;
    json["_winCount"] = _winCount;
    json["maxWinningStreakCount"] = maxWinningStreakCount;
    json["currentWinningStreakCount"] = currentWinningStreakCount;
    json["isLastBattleWon"] = isLastBattleWon;
    json["userRate"] = userRate.ToJson();
    return json;
}

Result<PlayerStats> PlayerStats::FromJson(const JsonRecord::Json& json, const std::string& context) {
    PlayerStats stats;
    JsonRecord::FieldReader reader(json, context);
    reader.Read("name", stats.name);
    reader.Read("comment", stats.comment);
    reader.Read("iconIndex", stats.iconIndex);
    reader.Read("_battleCount", stats._battleCount);
    reader.Read("_winCount", stats._winCount);
    reader.Read("maxWinningStreakCount", stats.maxWinningStreakCount);
    reader.Read("currentWinningStreakCount", stats.currentWinningStreakCount);
    reader.Read("isLastBattleWon", stats.isLastBattleWon);
    // Without this key the default rating of 800 stays. A failure inside it returns at once, ahead
    // of any error the reader holds from the fields above.
    if (const auto* rate = reader.Find("userRate")) {
        auto read = UserRate::FromJson(*rate, context + ".userRate");
        if (!read) return Result<PlayerStats>::Failure(read.Error());
        stats.userRate = std::move(read).Value();
    }
    // One check after the reads covers them all, so a new Read must go above it.
    if (reader.Failed()) return Result<PlayerStats>::Failure(reader.Error());
    return Result<PlayerStats>::Success(std::move(stats));
}

Result<PlayerStats> PlayerStats::FromJsonText(std::string_view text) {
    return JsonRecord::ReadText<PlayerStats>(text,
                                             [](const JsonRecord::Json& json) { return FromJson(json); });
}

Result<PlayerStats> PlayerStats::FromPublishedJsonText(std::string_view text) {
    Result<PlayerStats> read = FromJsonText(text);
    if (!read) return read;
    PlayerStats stats = std::move(read).Value();
    // For example, 500 becomes 800 and 120000 becomes 99999.
    stats.userRate.currentRate = std::clamp(stats.userRate.currentRate, UserRate::minRate, UserRate::maxRate);
    // Controls go first so they use up none of the 12 characters. FirstGraphemes returns a view
    // into the temporary string, so it is copied within this statement.
    stats.name = std::string(Utf8::FirstGraphemes(Utf8::WithoutControls(stats.name), maxNameLength));
    if (stats.iconIndex < 0 || stats.iconIndex >= iconCount) stats.iconIndex = 0;
    return Result<PlayerStats>::Success(std::move(stats));
}
