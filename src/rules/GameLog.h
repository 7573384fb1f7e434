#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/AppContext.h"
#include "base/JsonRecord.h"
#include "base/PlayerStats.h"
#include "base/Result.h"
#include "rules/Log.h"

// One match: every board change in order, who moved first, who won and the opponent's record.
class GameLog {
  public:
    // GameLog::Save hands a finished game to the saved history; the saved-data layer sets this.
    static inline base::AppField<std::function<void(const GameLog&)>> OnSave;

    GameLog() = default;
    GameLog(bool isFirstHand, PlayerStats stats);

    void AddLog(::Log log) { logs.push_back(std::move(log)); }
    void SetWin(bool win) { isWin = win; }

    bool IsFirstHand() const { return isFirstHand; }
    bool IsWin() const { return isWin; }
    const PlayerStats& Opponent() const { return opponentStats; }
    // The entries, read-only; always up to date with `logs`.
    std::span<const ::Log> Log() const { return logs; }

    static void Save(const GameLog& log) {
        if (OnSave) OnSave(log);
    }

    // {"logs":[…],"isFirstHand":…,"isWin":…,"opponentStats":{…},"myName":…}, "myName" only when known.
    JsonRecord::Json ToJson() const;
    std::string ToJsonText() const { return JsonRecord::Dump(ToJson()); }
    static Result<GameLog> FromJson(const JsonRecord::Json& json, const std::string& context = "GameLog");
    static Result<GameLog> FromJsonText(std::string_view text);

    std::vector<::Log> logs;
    bool isFirstHand = false;
    bool isWin = false;
    PlayerStats opponentStats;
    // The local player's name as he played under it; empty in games stored before it was kept (the replay
    // then shows his current name). A field added last, which earlier readers pass over.
    std::string myName;
};
