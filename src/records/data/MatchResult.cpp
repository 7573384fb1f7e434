/*
 * Keeps the finished games in one list and converts it to and from JSON in the store. Initialize
 * reads the list and hooks GameLog::OnSave, so a finished game goes through Add and then Save.
 * Add, Save and Logs work on the shared _i, which Initialize replaces, so a game added earlier and
 * not saved would be lost.
 */
#include "records/data/MatchResult.h"

#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "records/data/SavedValue.h"

base::AppField<MatchResult> MatchResult::_i;

void MatchResult::Initialize() {
    _i = SavedValue::Read<MatchResult>(Prefs::Shared(), Const::SaveKeys::MatchResult(), FromJsonText)
             .value_or(MatchResult());
    GameLog::OnSave = [](const GameLog& log) {
        // Added first, so that the text written includes the new game.
        Add(log);
        Save();
    };
}

void MatchResult::Add(GameLog log) {
    std::vector<GameLog>& logs = _i->logs;
    logs.push_back(std::move(log));
    // A loop rather than one removal, so that a history stored longer than the limit shrinks too.
    while (logs.size() > static_cast<size_t>(maxLogCount)) logs.erase(logs.begin());
}

void MatchResult::Save() {
    Prefs::Shared().SetString(Const::SaveKeys::MatchResult(), _i->ToJsonText());
}

JsonRecord::Json MatchResult::ToJson() const {
    JsonRecord::Json games = JsonRecord::Json::array();
    for (const GameLog& log : logs) games.push_back(log.ToJson());
    JsonRecord::Json json = JsonRecord::Json::object();
    json["logs"] = std::move(games);
    return json;
}

Result<MatchResult> MatchResult::FromJson(const JsonRecord::Json& json) {
    MatchResult result;
    JsonRecord::FieldReader reader(json, "MatchResult");
    if (const auto* games = reader.Find("logs")) {
        if (!games->is_array()) {
            reader.Fail("logs", std::string("must be a list, found ") + games->type_name());
        } else {
            for (size_t i = 0; i < games->size(); ++i) {
                // The path names the entry in an error: the third game is "MatchResult.logs[2]".
                auto game = GameLog::FromJson((*games)[i], "MatchResult.logs[" + std::to_string(i) + "]");
                // One unreadable game fails the whole list, and Initialize then starts with an
                // empty history rather than a partial one.
                if (!game) return Result<MatchResult>::Failure(game.Error());
                result.logs.push_back(std::move(game).Value());
            }
        }
    }
    if (reader.Failed()) return Result<MatchResult>::Failure(reader.Error());
    return Result<MatchResult>::Success(std::move(result));
}

Result<MatchResult> MatchResult::FromJsonText(std::string_view text) {
    return JsonRecord::ReadText<MatchResult>(text,
                                             [](const JsonRecord::Json& json) { return FromJson(json); });
}
