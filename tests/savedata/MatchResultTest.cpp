/*
 * Checks the history of finished games, which lives in a static list and is stored as one JSON
 * text. Initialize replaces the list with the stored one, Add changes only the list, Save writes
 * it, and GameLog::Save does both steps for one game. The list runs from oldest to newest and is
 * cut to ten when a game is added.
 */
#include <gmock/gmock.h>

#include "SavedDataFixture.h"

namespace {

using MatchResultTest = SavedData;

std::vector<std::string> OpponentNames(std::span<const GameLog> games) {
    std::vector<std::string> names;
    for (const GameLog& game : games) names.push_back(game.Opponent().name);
    return names;
}

TEST_F(MatchResultTest, TheEleventhGamePushesOutTheOldest) {
    MatchResult::Initialize();
    for (int n = 1; n <= 11; ++n) GameLog::Save(Game("game " + std::to_string(n)));
    const std::vector<std::string> newestTen = {"game 2", "game 3", "game 4", "game 5",  "game 6",
                                                "game 7", "game 8", "game 9", "game 10", "game 11"};
    EXPECT_EQ(OpponentNames(MatchResult::Logs()), newestTen);

    // The stored text is parsed separately, since a correct list in memory does not show that the
    // trimmed list was written.
    auto stored = MatchResult::FromJsonText(Store().GetString("Develop-MatchResult"));
    ASSERT_TRUE(stored) << stored.Error();
    EXPECT_EQ(OpponentNames(stored->logs), newestTen);
}

TEST_F(MatchResultTest, InitializeReadsTheStoredHistory) {
    MatchResult::Initialize();
    GameLog::Save(Game("first", true));
    GameLog::Save(Game("second"));
    MatchResult::Add(Game("not saved"));  // gone at the next start
    MatchResult::Initialize();
    ASSERT_EQ(MatchResult::Logs().size(), 2u);
    EXPECT_EQ(MatchResult::Logs()[0].Opponent().name, "first");
    EXPECT_TRUE(MatchResult::Logs()[0].IsWin());
    EXPECT_EQ(MatchResult::Logs()[1].Log().size(), 2u);
    // 97.25 has an exact binary form, so the time can be compared for equality after its trip
    // through JSON.
    EXPECT_EQ(MatchResult::Logs()[1].Log()[1], Log::Move(3, -1, 10, 7, 0, Cell::PIECE_TYPE::MINE, 97.25f));
}

TEST_F(MatchResultTest, AddAloneWritesNothing) {
    MatchResult::Initialize();
    MatchResult::Add(Game("unsaved"));
    EXPECT_EQ(MatchResult::Logs().size(), 1u);
    EXPECT_FALSE(Store().HasKey("Develop-MatchResult"));
    MatchResult::Save();
    EXPECT_TRUE(Store().HasKey("Develop-MatchResult"));
}

TEST_F(MatchResultTest, StoredFormIsTheListOfGamesUnderLogs) {
    MatchResult::Initialize();
    MatchResult::Save();
    EXPECT_EQ(Store().GetString("Develop-MatchResult"), R"({"logs":[]})");
    GameLog::Save(Game("x"));
    const std::string stored = Store().GetString("Develop-MatchResult");
    EXPECT_THAT(stored, testing::StartsWith(R"({"logs":[{"logs":[{"type":0,"pieceID":1,"index":[13],)"));
    // The index array does not follow the argument order of Log::Move: the cells 10 and 7 come
    // first, then the second argument, -1, and then 0.
    EXPECT_THAT(stored, testing::HasSubstr(R"({"type":2,"pieceID":3,"index":[10,7,-1,0],"currentType":0,)"
                                           R"("remainingTime":97.25})"));
}

TEST_F(MatchResultTest, AHistoryStoredLongerThanTheLimitShrinksToTheNewestTen) {
    MatchResult overlong;
    for (int n = 1; n <= 14; ++n) overlong.logs.push_back(Game("old " + std::to_string(n)));
    Store().SetString("Develop-MatchResult", overlong.ToJsonText());
    MatchResult::Initialize();
    // Loading does not trim. Only the following Add does: 14 + 1 games make 15, the five oldest
    // go, and "old 6" becomes the first.
    EXPECT_EQ(MatchResult::Logs().size(), 14u);
    MatchResult::Add(Game("new"));
    ASSERT_EQ(MatchResult::Logs().size(), 10u);
    EXPECT_EQ(MatchResult::Logs().front().Opponent().name, "old 6");
    EXPECT_EQ(MatchResult::Logs().back().Opponent().name, "new");
}

}  // namespace
