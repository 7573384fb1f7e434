#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>

#include "platform/store/Prefs.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"
#include "records/data/SaveKeys.h"
#include "rules/GameLog.h"

// The statistics of a new player as the store holds them.
inline constexpr const char* NewPlayerStats =
    R"({"name":"ななし","comment":"よろしくお願いします","iconIndex":0,"_battleCount":0,"_winCount":0,)"
    R"("maxWinningStreakCount":0,"currentWinningStreakCount":0,"isLastBattleWon":false,)"
    R"("userRate":{"currentRate":800}})";

// Every test starts with an empty in-memory store in the Develop environment, no hooks set, and the
// diagnostic log captured.
class SavedData : public testing::Test {
  public:
    // A short finished game against an opponent whose name tells the games apart.
    static GameLog Game(const std::string& opponentName, bool won = false) {
        PlayerStats opponent;
        opponent.name = opponentName;
        GameLog game(true, opponent);
        game.AddLog(Log::New(1, 13, Cell::PIECE_TYPE::MINE, 120.0f));
        game.AddLog(Log::Move(3, -1, 10, 7, 0, Cell::PIECE_TYPE::MINE, 97.25f));
        game.SetWin(won);
        return game;
    }

  protected:
    void SetUp() override {
        Prefs::SetShared(Prefs::InMemory());
        Const::SetCurrentEnvironment(Const::Environment::Develop);
        previousLogger = spdlog::default_logger();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logLines);
        sink->set_pattern("%v");
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
    }
    void TearDown() override {
        spdlog::set_default_logger(previousLogger);
        UserRate::OnSave = nullptr;
        GameLog::OnSave = nullptr;
        DataManager::OnIconChanged = nullptr;
        Prefs::SetShared(nullptr);
        Const::SetCurrentEnvironment(Const::BuildEnvironment());
    }

    Prefs& Store() { return Prefs::Shared(); }
    std::string LogText() const { return logLines.str(); }

  private:
    std::ostringstream logLines;
    std::shared_ptr<spdlog::logger> previousLogger;
};
