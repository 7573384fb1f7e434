/*
 * Turns the record of a match into JSON and reads it back, leaving each entry to Log and the
 * opponent's record to PlayerStats. Reading fills a local GameLog field by field and hands it out
 * only if nothing failed, so a caller gets either a whole game or an error.
 */
#include "rules/GameLog.h"

#include <utility>

GameLog::GameLog(bool isFirstHand_, PlayerStats stats)
    : isFirstHand(isFirstHand_), opponentStats(std::move(stats)) {}

JsonRecord::Json GameLog::ToJson() const {
    JsonRecord::Json json = JsonRecord::Json::object();
    JsonRecord::Json entries = JsonRecord::Json::array();
    for (const ::Log& log : logs) entries.push_back(log.ToJson());
    json["logs"] = std::move(entries);
    json["isFirstHand"] = isFirstHand;
    json["isWin"] = isWin;
    json["opponentStats"] = opponentStats.ToJson();
    if (!myName.empty()) json["myName"] = myName;
    return json;
}

Result<GameLog> GameLog::FromJson(const JsonRecord::Json& json, const std::string& context) {
    GameLog game;
    JsonRecord::FieldReader reader(json, context);
    if (const auto* entries = reader.Find("logs")) {
        if (!entries->is_array()) {
            // Only noted in the reader: the remaining fields are still read, and the check at the
            // end turns it into the failure.
            reader.Fail("logs", std::string("must be a list, found ") + entries->type_name());
        } else {
            game.logs.reserve(entries->size());
            for (size_t i = 0; i < entries->size(); ++i) {
                auto entry = ::Log::FromJson((*entries)[i], context + ".logs[" + std::to_string(i) + "]");
                // A bad entry ends the read at once. Its error needs no wrapping, since the
                // context passed down already names the place: under the default context the third
                // entry is read as "GameLog.logs[2]".
                if (!entry) return Result<GameLog>::Failure(entry.Error());
                game.logs.push_back(std::move(entry).Value());
            }
        }
    }
    reader.Read("isFirstHand", game.isFirstHand);
    reader.Read("isWin", game.isWin);
    if (const auto* stats = reader.Find("opponentStats")) {
        auto read = PlayerStats::FromJson(*stats, context + ".opponentStats");
        if (!read) return Result<GameLog>::Failure(read.Error());
        game.opponentStats = std::move(read).Value();
    }
    reader.Read("myName", game.myName);
    if (reader.Failed()) return Result<GameLog>::Failure(reader.Error());
    return Result<GameLog>::Success(std::move(game));
}

Result<GameLog> GameLog::FromJsonText(std::string_view text) {
    return JsonRecord::ReadText<GameLog>(text, [](const JsonRecord::Json& json) { return FromJson(json); });
}
