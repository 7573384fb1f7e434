#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/AppContext.h"
#include "base/JsonRecord.h"
#include "base/Result.h"
#include "rules/GameLog.h"

// The saved history: the last ten finished games, oldest first, under Const::SaveKeys::MatchResult.
class MatchResult {
  public:
    static constexpr int32_t maxLogCount = 10;

    // Reads the stored history (an empty one when nothing, or nothing readable, is stored) and makes
    // GameLog::Save hand finished games to it.
    static void Initialize();
    // Appends a finished game, dropping the oldest beyond maxLogCount. Not saved by itself.
    static void Add(GameLog log);
    // Writes the whole history under its key.
    static void Save();
    // The games, oldest first, read-only; what the history screen lists.
    static std::span<const GameLog> Logs() { return _i->logs; }

    // {"logs":[…]}
    JsonRecord::Json ToJson() const;
    std::string ToJsonText() const { return JsonRecord::Dump(ToJson()); }
    static Result<MatchResult> FromJson(const JsonRecord::Json& json);
    static Result<MatchResult> FromJsonText(std::string_view text);

    std::vector<GameLog> logs;

  private:
    // The running app's history (base::AppField).
    static base::AppField<MatchResult> _i;
};
