/*
 * Kills a process again and again while it saves, and checks that the files on disk hold whole
 * values afterwards. The child plays on from whatever is stored, saves the record and then the
 * history, and reports a number after each save has returned. The parent kills it after a random
 * delay, reopens the folder and compares the stored numbers with the reported ones. The stored
 * numbers then become the starting point for the next child, so all the kills work on the same
 * folder.
 */
#include <gtest/gtest.h>

#include <random>

#include "SavedDataFixture.h"
#include "StoreTestSupport.h"
#include "platform/store/DataFolder.h"

namespace {

using SavedDataCrash = SavedData;

// A game whose opponent name carries its number, with enough moves to make the history a few KB.
GameLog NumberedGame(long n) {
    PlayerStats opponent;
    opponent.name = "game " + std::to_string(n);
    // The rating repeats the game number, which lets the parent check that name and rating still
    // belong to the same game.
    opponent.userRate.currentRate = static_cast<int32_t>(800 + n);
    GameLog game(n % 2 == 0, opponent);
    for (int32_t cell = 0; cell < 6; ++cell)
        game.AddLog(Log::New(cell, cell, Cell::PIECE_TYPE::OPPONENT, 120.0f));
    for (int32_t cell = 9; cell < 15; ++cell)
        game.AddLog(Log::New(cell - 9, cell, Cell::PIECE_TYPE::MINE, 120.0f));
    // With the 6 + 6 placements above, these 40 moves make the 52 entries the test expects in a
    // stored game.
    for (int32_t move = 0; move < 40; ++move)
        game.AddLog(
            Log::Move(move % 6, -1, 9 + move % 6, 6 + move % 6, 0, Cell::PIECE_TYPE::MINE, 100.0f - move));
    game.SetWin(n % 3 == 0);
    return game;
}

long GameNumber(const GameLog& game) {
    // Skips the five characters of "game ". A name without a number after them makes stol throw.
    return std::stol(game.Opponent().name.substr(5));
}

// Plays on from the stored record: every round counts a battle (and saves the record), then saves a game
// to the history, and reports each save once it has returned.
int Player(const std::filesystem::path& folder, int reportFd) {
    Prefs::SetShared(DataFolder::OpenPrefs(folder));
    // An in-memory store would not outlive the process. Returning ends the child by itself, which
    // the parent reports as a failure.
    if (Prefs::Shared().IsInMemory()) return 2;
    DataManager data;
    // Constructing DataManager has loaded the history, so numbering continues after the last
    // stored game, or starts at 1 when there is none.
    long games = MatchResult::Logs().empty() ? 0 : GameNumber(MatchResult::Logs().back());
    for (int round = 0; round < 100'000; ++round) {
        data.playerStats.battleCount(data.playerStats.battleCount() + 1);
        DataManager::Save();
        // The report must follow the save. The parent treats a reported number as certainly
        // stored, which holds only in this order.
        storetest::ReportLine(reportFd, "stats " + std::to_string(data.playerStats.battleCount()));
        GameLog::Save(NumberedGame(++games));
        storetest::ReportLine(reportFd, "game " + std::to_string(games));
    }
    return 0;
}

TEST_F(SavedDataCrash, RecordAndHistoryHoldTheirPreviousOrNewValueAfterAKill) {
    storetest::TempFolder folder;
    const unsigned seed = std::random_device{}();
    // The seed appears in failure messages, so the same sequence of delays can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delayMicros(0, 30'000);

    long battles = 0, games = 0;  // the newest values known to be stored
    int killsAfterWrites = 0;
    // The odd values of kill below 55 number 27, and 55 / 2 is also 27, so the check at the end
    // needs no luck with the other kills.
    constexpr int Kills = 55;
    for (int kill = 0; kill < Kills; ++kill) {
        const auto child = storetest::KillAfter([&](int fd) { return Player(folder.path, fd); },
                                                delayMicros(random), kill % 2 == 1);
        ASSERT_TRUE(child.killedBySigkill) << "the player ended by itself before kill " << kill;
        for (const auto& line : child.lines) {
            // Reports arrive in rising order, so the last one of each kind is what remains.
            const long value = std::stol(line.substr(line.find(' ') + 1));
            (line.starts_with("stats") ? battles : games) = value;
        }
        if (!child.lines.empty()) ++killsAfterWrites;

        auto prefs = DataFolder::OpenPrefs(folder.path);
        ASSERT_FALSE(prefs->IsInMemory()) << "kill " << kill << ": " << prefs->Problem();
        // A kill before the very first save may leave no key. Once a save has been reported, a
        // missing key is a failure.
        if (battles > 0 || prefs->HasKey("Develop-Stats")) {
            auto stats = PlayerStats::FromJsonText(prefs->GetString("Develop-Stats"));
            ASSERT_TRUE(stats) << "kill " << kill << ": " << stats.Error();
            const long stored = stats->battleCount();
            // The kill can fall between a finished save and its report, so the store may be one
            // ahead of the reports, but never behind them.
            ASSERT_TRUE(stored == battles || stored == battles + 1)
                << "kill " << kill << ": " << stored << " battles stored, " << battles << " reported";
            battles = stored;
        }
        if (games > 0 || prefs->HasKey("Develop-MatchResult")) {
            auto history = MatchResult::FromJsonText(prefs->GetString("Develop-MatchResult"));
            ASSERT_TRUE(history) << "kill " << kill << ": " << history.Error();
            ASSERT_FALSE(history->logs.empty());
            const long newest = GameNumber(history->logs.back());
            ASSERT_TRUE(newest == games || newest == games + 1)
                << "kill " << kill << ": game " << newest << " stored last, " << games << " reported";
            ASSERT_EQ(history->logs.size(), static_cast<size_t>(std::min(newest, 10L)));
            for (size_t i = 0; i < history->logs.size(); ++i) {
                const GameLog& game = history->logs[i];
                // With newest 12 and ten games stored, index 0 must be game 3 and index 9 game 12.
                const long n = newest - static_cast<long>(history->logs.size() - 1 - i);
                ASSERT_EQ(GameNumber(game), n)
                    << "kill " << kill << ": the history is not the newest games in order";
                ASSERT_EQ(game.Log().size(), 52u);
                ASSERT_EQ(game.Opponent().userRate.currentRate, 800 + n);
            }
            games = newest;
        }
        // The child sets unreadable text aside when it starts, so a torn value from an earlier
        // kill would show up here.
        EXPECT_FALSE(prefs->HasKey("Develop-Stats-Unreadable"));
        EXPECT_FALSE(prefs->HasKey("Develop-MatchResult-Unreadable"));
    }
    // Every second kill waits for the first save, so at least half of them land among saves.
    EXPECT_GE(killsAfterWrites, Kills / 2);
}

}  // namespace
