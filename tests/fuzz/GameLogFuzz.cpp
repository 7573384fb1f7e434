// The saved games' readers on any text: read as one game (GameLog) and as the saved history of games
// (MatchResult). What either accepts writes text that reads back the same, and opens in the replay only
// when both buttons can then run through the whole game and back to where it began.

#include <string>
#include <vector>

#include "Fuzz.h"
#include "RecordRoundTrip.h"
#include "records/GameRecord.h"
#include "records/data/MatchResult.h"
#include "rules/GameLog.h"

namespace {

std::string Position(const GameRecord& record) {
    const GameBoard& board = *record.gameBoard;
    return CellsText(board.cells) + " hands " + std::to_string(board.myHands.size()) + "/" +
           std::to_string(board.otherHands.size());
}

// What the history screen does with a saved game.
void CheckReplay(const GameLog& game) {
    auto opened = GameRecord::Open(game);
    if (!opened) return;
    GameRecord& record = opened.Value();
    const std::string opening = Position(record);
    FUZZ_CHECK(record.gameBoard->myHands.empty() && record.gameBoard->otherHands.empty());
    std::vector<std::string> seen;
    while (record.CanForward()) {
        record.Forward();
        seen.push_back(Position(record));
    }
    FUZZ_CHECK(record.index == record.EntryCount() - 1);
    for (size_t i = seen.size(); i-- > 0;) {
        FUZZ_CHECK(record.CanBack() && Position(record) == seen[i]);
        record.Back();
    }
    FUZZ_CHECK(!record.CanBack() && Position(record) == opening);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto json = JsonRecord::Parse(fuzz::Text(data, size));
    if (!json) return 0;
    if (const auto game = GameLog::FromJson(json.Value())) {
        fuzz::CheckRoundTrip(game.Value(), GameLog::FromJsonText);
        CheckReplay(game.Value());
    } else {
        FUZZ_CHECK(!game.Error().empty());
    }
    if (const auto history = MatchResult::FromJson(json.Value())) {
        fuzz::CheckRoundTrip(history.Value(), MatchResult::FromJsonText);
        for (const GameLog& game : history->logs) CheckReplay(game);
    } else {
        FUZZ_CHECK(!history.Error().empty());
    }
    return 0;
}
