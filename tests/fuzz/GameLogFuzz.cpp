// The saved games' readers on any text: read as one game (GameLog) and as the saved history of games
// (MatchResult). What either accepts writes text that reads back the same.

#include "Fuzz.h"
#include "RecordRoundTrip.h"
#include "records/data/MatchResult.h"
#include "rules/GameLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto json = JsonRecord::Parse(fuzz::Text(data, size));
    if (!json) return 0;
    if (const auto game = GameLog::FromJson(json.Value())) {
        fuzz::CheckRoundTrip(game.Value(), GameLog::FromJsonText);
    } else {
        FUZZ_CHECK(!game.Error().empty());
    }
    if (const auto history = MatchResult::FromJson(json.Value())) {
        fuzz::CheckRoundTrip(history.Value(), MatchResult::FromJsonText);
    } else {
        FUZZ_CHECK(!history.Error().empty());
    }
    return 0;
}
