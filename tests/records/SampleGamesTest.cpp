/*
 * Checks the generated sample games in two ways: directly, by playing forty seeds and examining
 * their logs and clocks, and through the command-line tool, by running it on a temporary data
 * folder and reading the saved history back. Both rely on Play giving the same game for the same
 * seed, which lets a saved game be recognised by comparing its JSON text with a freshly played
 * one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "SampleGames.h"
#include "StoreTestSupport.h"
#include "platform/store/DataFolder.h"
#include "records/GameRecord.h"
#include "records/data/MatchResult.h"

namespace {

using Side = Cell::PIECE_TYPE;

// Returns the tool's exit code, or -1 when it did not exit normally. The output is discarded, so a
// test sees only the code and the files left behind.
int RunTool(const std::string& arguments) {
    const std::string command = std::string(MOONFOLD_DATA_TOOL) + " " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SampleGames, AreGamesTheReplayOpensWithAClockLikeAMatchs) {
    int secondHand = 0, wins = 0, countDownMoves = 0;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const GameLog log = SampleGames::Play(seed);
        ASSERT_TRUE(GameRecord::Open(log).IsOk()) << "seed " << seed;
        ASSERT_GT(log.logs.size(), 12u);
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(log.logs[i].type, Log::LogType::New);
            EXPECT_EQ(log.logs[i].remainingTime, 120.0f);
        }
        std::array<float, 2> last = {120, 120};
        for (size_t i = 12; i < log.logs.size(); ++i) {
            const Log& entry = log.logs[i];
            // Each side has a clock of its own, so an entry is compared with the previous one of
            // the same side.
            float& clock = last[entry.currentType == Side::MINE ? 0 : 1];
            EXPECT_GT(entry.remainingTime, -10.0f);
            if (entry.remainingTime >= 0) {
                EXPECT_LT(entry.remainingTime, clock) << "main time only runs down";
            } else {
                ++countDownMoves;
            }
            // A count-down value is stored as 0. A later entry of that side at or above zero would
            // then fail the check for being below 0, so main time cannot come back.
            clock = std::max(0.0f, entry.remainingTime);
        }
        secondHand += log.isFirstHand ? 0 : 1;
        wins += log.isWin ? 1 : 0;
        EXPECT_EQ(SampleGames::Play(seed).ToJsonText(), log.ToJsonText()) << "the same seed, the same game";
    }
    // The seeds are fixed, so these wide bounds do not vary between runs; they make sure that both
    // seats and both results turn up often enough.
    EXPECT_GT(secondHand, 5);
    EXPECT_LT(secondHand, 35);
    EXPECT_GT(wins, 5);
    EXPECT_LT(wins, 35);
    EXPECT_GT(countDownMoves, 0);
}

TEST(SampleGames, TheToolAddsThemToTheHistoryWhichKeepsTheTenNewest) {
    storetest::TempFolder folder;
    const std::string dataDir = "--data-dir '" + (folder.path / "data").string() + "'";
    ASSERT_EQ(RunTool(dataDir + " add-sample-games 4 --seed 100"), 0);
    ASSERT_EQ(RunTool(dataDir + " add-sample-games 7 --seed 200"), 0);

    // Opened only after both runs, because the tool is a separate process and this one has to read
    // what it wrote.
    Prefs::SetShared(DataFolder::OpenPrefs(folder.path / "data"));
    MatchResult::Initialize();
    const auto logs = MatchResult::Logs();
    ASSERT_EQ(logs.size(), 10u);
    // The runs use seeds 100 to 103 and 200 to 206, eleven games in all. Keeping ten drops seed
    // 100, so the list runs from 101 to 206, oldest first.
    EXPECT_EQ(logs.front().ToJsonText(), SampleGames::Play(101).ToJsonText()) << "the oldest game is gone";
    EXPECT_EQ(logs.back().ToJsonText(), SampleGames::Play(206).ToJsonText());
    // The shared preferences and the save hook are global, so they are cleared for the tests that
    // follow.
    Prefs::SetShared(nullptr);
    GameLog::OnSave = nullptr;
}

TEST(SampleGames, TheToolRefusesACountBelowOne) {
    storetest::TempFolder folder;
    EXPECT_NE(RunTool("--data-dir '" + (folder.path / "data").string() + "' add-sample-games 0"), 0);
    // The refusal has to come before anything is written: not even the data folder may exist.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "data"));
}

}  // namespace
