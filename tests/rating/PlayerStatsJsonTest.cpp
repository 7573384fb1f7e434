/*
 * Pins down the JSON form of a player's record in both directions. Writing is compared byte for
 * byte, so key order, spacing and escapes are part of the contract. Reading has two entrances:
 * FromJsonText keeps the values it can parse, even a rating of -40, while FromPublishedJsonText
 * also forces rating, icon and name into what can be shown and rated against. Both return a result
 * that must be tested before it is dereferenced, and that carries an error text when reading
 * fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/PlayerStats.h"

namespace {

// The adjacent literals join into one line of JSON without spaces. The band table is absent from
// it: a record stores only currentRate, and the bands come from the defaults.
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
    // Three things at once: a present key replaces its default, a missing one keeps it, and an
    // unknown key is skipped whatever its value.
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
    // Reading a userRate object must fill in the existing one rather than replace it with an empty
    // one, or the band lookup below would have no table.
    EXPECT_EQ(rated->userRate.rateTables.size(), 21u);
    EXPECT_EQ(rated->userRate.GetCurrentRateTable().name, "6級");
}

TEST(PlayerStatsJson, BadTextIsAnErrorNamingTheProblem) {
    struct Case {
        const char* text;
        // A piece of text that the error must contain, so the rest of the wording is free to
        // change.
        const char* mentions;
    };
    // First broken text, then valid JSON whose root is no object, then single fields of the wrong
    // type. Nothing is converted: "3" is not a number, 1 is not a boolean, null does not count as
    // missing, and 3000000000 exceeds the 32-bit maximum of 2147483647.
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

TEST(PlayerStatsJson, APublishedRecordIsMadeSafeToShowAndRateAgainst) {
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "あ";
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "あ";
    // Twelve characters as a reader counts them, each a family emoji of several joined code points.
    std::string family13, family12;
    // Each emoji is five code points (three people, two joiners), so twelve of them make 60.
    // Cutting by code points or bytes would split a family. The loop puts the first twelve in
    // family12 and the thirteenth in family13, which is then joined behind them.
    for (int i = 0; i < 13; ++i)
        (i < 12 ? family12 : family13) += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    family13 = family12 + family13;
    struct Case {
        std::string text;
        int32_t rate;
        int32_t icon;
        std::string name;
    };
    // Ratings are held within 800 to 99999, an icon outside 0 to 5 becomes 0, and a name is cut to
    // twelve characters. A missing name gets the default but an empty one stays empty. In the row
    // of thirteen line breaks, cutting before removing them would leave nothing of the name.
    const Case cases[] = {
        {R"({"name":"太郎","iconIndex":5,"userRate":{"currentRate":1234}})", 1234, 5, "太郎"},
        {R"({"userRate":{"currentRate":2147483647}})", 99999, 0, "ななし"},
        {R"({"userRate":{"currentRate":100000}})", 99999, 0, "ななし"},
        {R"({"userRate":{"currentRate":-2147483648}})", 800, 0, "ななし"},
        {R"({"userRate":{"currentRate":799}})", 800, 0, "ななし"},
        {R"({"iconIndex":6})", 800, 0, "ななし"},
        {R"({"iconIndex":-1})", 800, 0, "ななし"},
        {R"({"iconIndex":2147483647})", 800, 0, "ななし"},
        {R"({"name":")" + forty + R"("})", 800, 0, twelve},
        {R"({"name":")" + twelve + R"("})", 800, 0, twelve},
        {R"({"name":")" + family13 + R"("})", 800, 0, family12},
        {R"({"name":""})", 800, 0, ""},
        // Control characters go before the cut (a line break would draw the name on two lines); markup is
        // only text and stays (the labels draw names as plain text).
        {R"({"name":"a\nb\r\tc\u0000d\u007fe\u0085f"})", 800, 0, "abcdef"},
        {R"({"name":"\n\n\n\n\n\n\n\n\n\n\n\n\n太郎"})", 800, 0, "太郎"},
        {R"({"name":"<size=300>Ken"})", 800, 0, "<size=300>Ke"},
    };
    for (const Case& c : cases) {
        auto stats = PlayerStats::FromPublishedJsonText(c.text);
        ASSERT_TRUE(stats) << c.text << ": " << stats.Error();
        EXPECT_EQ(stats->userRate.currentRate, c.rate) << c.text;
        EXPECT_EQ(stats->iconIndex, c.icon) << c.text;
        EXPECT_EQ(stats->name, c.name) << c.text;
    }
    // What cannot be read at all is refused as by FromJsonText.
    for (const char* bad : {"", "[1]", R"({"name":5})", R"({"userRate":{"currentRate":1e30}})"}) {
        // 1e30 is refused while 100000 above is only lowered: a number must first fit the integer
        // type before it can be held within the range.
        EXPECT_FALSE(PlayerStats::FromPublishedJsonText(bad)) << bad;
    }
}

// The counterpart to the test above: with every value already in range, the corrections must leave
// the text identical.
TEST(PlayerStatsJson, ASaneRecordIsReadAsItWasPublished) {
    const std::string text =
        R"({"name":"Taro","comment":"hi","iconIndex":3,"_battleCount":10,"_winCount":4,)"
        R"("maxWinningStreakCount":0,"currentWinningStreakCount":0,"isLastBattleWon":true,)"
        R"("userRate":{"currentRate":2150}})";
    auto stats = PlayerStats::FromPublishedJsonText(text);
    ASSERT_TRUE(stats) << stats.Error();
    EXPECT_EQ(stats->ToJsonText(), text);
}

}  // namespace
