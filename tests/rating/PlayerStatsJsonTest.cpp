#include <gtest/gtest.h>

#include <string>

#include "base/PlayerStats.h"

namespace {

constexpr const char* newPlayerStats =
    R"({"name":"ななし","comment":"よろしくお願いします","iconIndex":0,"_battleCount":0,"_winCount":0,)"
    R"("maxWinningStreakCount":0,"currentWinningStreakCount":0,"isLastBattleWon":false,)"
    R"("userRate":{"currentRate":800}})";

TEST(PlayerStatsJson, NewPlayerIsWrittenExactlyAsStored) {
    EXPECT_EQ(PlayerStats().ToJsonText(), newPlayerStats);
}

TEST(PlayerStatsJson, StoredTextRoundTripsByteForByte) {
    const std::string texts[] = {
        newPlayerStats,
        R"({"name":"Taro \"T\"","comment":"hi\nthere","iconIndex":5,"_battleCount":999999,"_winCount":12,)"
        R"("maxWinningStreakCount":3,"currentWinningStreakCount":1,"isLastBattleWon":true,)"
        R"("userRate":{"currentRate":-40}})",
    };
    for (const std::string& text : texts) {
        auto stats = PlayerStats::FromJsonText(text);
        ASSERT_TRUE(stats) << stats.Error();
        EXPECT_EQ(stats->ToJsonText(), text);
    }
}

TEST(PlayerStatsJson, ReadingStartsFromTheDefaultsAndOverwritesWhatIsPresent) {
    auto stats = PlayerStats::FromJsonText(R"({"name":"太郎","_winCount":7,"unknown":[1,2]})");
    ASSERT_TRUE(stats) << stats.Error();
    EXPECT_EQ(stats->name, "太郎");
    EXPECT_EQ(stats->comment, "よろしくお願いします");
    EXPECT_EQ(stats->winCount(), 7);
    EXPECT_EQ(stats->userRate.currentRate, 800);
    EXPECT_EQ(stats->userRate.rateTables.size(), 21u);

    auto rated = PlayerStats::FromJsonText(R"({"userRate":{"currentRate":1234}})");
    ASSERT_TRUE(rated) << rated.Error();
    EXPECT_EQ(rated->userRate.currentRate, 1234);
    EXPECT_EQ(rated->userRate.rateTables.size(), 21u);
    EXPECT_EQ(rated->userRate.GetCurrentRateTable().name, "6級");
}

TEST(PlayerStatsJson, BadTextIsAnErrorNamingTheProblem) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    const Case cases[] = {
        {"", "not valid JSON"},
        {R"({"name":"ななし",)", "not valid JSON"},
        {"[1,2]", "object"},
        {R"("ななし")", "object"},
        {R"({"name":5})", "name"},
        {R"({"iconIndex":1.5})", "iconIndex"},
        {R"({"iconIndex":"3"})", "iconIndex"},
        {R"({"_battleCount":3000000000})", "_battleCount"},
        {R"({"isLastBattleWon":1})", "isLastBattleWon"},
        {R"({"userRate":800})", "userRate"},
        {R"({"userRate":{"currentRate":null}})", "currentRate"},
    };
    for (const Case& c : cases) {
        auto stats = PlayerStats::FromJsonText(c.text);
        ASSERT_FALSE(stats) << c.text;
        EXPECT_NE(stats.Error().find(c.mentions), std::string::npos) << c.text << " -> " << stats.Error();
    }
}

}  // namespace
