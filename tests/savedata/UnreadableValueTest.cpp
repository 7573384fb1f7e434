/*
 * Feeds damaged values to the loaders of the saved keys and checks that nothing is lost. A table
 * pairs each bad value with its key and a function that loads it and expects the defaults. The
 * parameterized test puts the value alone in the store, runs the function, and expects the value
 * to have moved unchanged to the recovery key with a single log line. The last tests cover what
 * happens afterwards, when a new record is saved, and a layout text that is empty but not damaged.
 */
#include <gmock/gmock.h>

#include <functional>

#include "SavedDataFixture.h"
#include "records/data/PieceLayout.h"
#include "records/data/RatedMatchGuard.h"

namespace {

// The explicit length is needed because the text begins with a zero byte, where a plain C string
// would end.
const std::string Binary("\x00\xff\xfe{\"\x01", 6);
// This is well-formed JSON with a known field, so its size alone can make it unreadable.
const std::string Oversized = R"({"name":")" + std::string(9 * 1024 * 1024, 'x') + R"("})";

struct Unreadable {
    // Becomes part of the test's name, so it must be unique in the table and free of characters
    // such as '-'.
    std::string name;
    std::string suffix;  // the key, after the environment
    Prefs::Value value;
    // Reads the key the way the app does and checks that the defaults came out.
    std::function<void()> loadAndExpectDefaults;
};

void ExpectDefaultRecord() {
    // ASSERT leaves only this function, which is enough to keep the lines below from following a
    // null pointer.
    ASSERT_NE(DataManager::I, nullptr);
    EXPECT_EQ(DataManager::I->playerStats.name, "ななし");
    EXPECT_EQ(DataManager::I->playerStats.userRate.GetCurrentRate(), 800);
}

// The record can be checked only while data exists, so the check runs inside this function.
void LoadStats() {
    DataManager data;
    ExpectDefaultRecord();
}

void LoadHistory() {
    MatchResult::Initialize();
    EXPECT_TRUE(MatchResult::Logs().empty());
}

void LoadLastOpponent() {
    EXPECT_EQ(RatedMatchGuard::LastOpponent().userRate.GetCurrentRate(), 800);
}

void LoadLayout() {
    EXPECT_TRUE(PieceLayout::Load().empty());
}

std::vector<Unreadable> Cases() {
    std::vector<Unreadable> cases;
    // With UTF-8 source text, the 60 bytes end inside the comment, two bytes into its last
    // three-byte character. Both the JSON and the text encoding are cut off.
    const std::string truncatedStats = std::string(NewPlayerStats).substr(0, 60);
    // Both keys hold a player record, so the same damaged forms apply to each; only the way of
    // loading differs.
    for (const auto& [suffix, load] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"-Stats", LoadStats}, {"-LastMatchUser", LoadLastOpponent}}) {
        const std::string tag = suffix.substr(1);
        cases.push_back({tag + "Empty", suffix, std::string(), load});
        cases.push_back({tag + "Truncated", suffix, truncatedStats, load});
        cases.push_back({tag + "Binary", suffix, Binary, load});
        cases.push_back({tag + "Oversized", suffix, Oversized, load});
        cases.push_back({tag + "WrongType", suffix, std::string(R"({"_battleCount":"many"})"), load});
        cases.push_back({tag + "NotAnObject", suffix, std::string("[]"), load});
        // A value of another type than text must be kept as that type, not converted.
        cases.push_back({tag + "Integer", suffix, std::int64_t{7}, load});
    }
    const std::string game = SavedData::Game("opponent").ToJsonText();
    cases.push_back({"HistoryEmpty", "-MatchResult", std::string(), LoadHistory});
    cases.push_back(
        {"HistoryTruncated", "-MatchResult", R"({"logs":[)" + game.substr(0, game.size() / 2), LoadHistory});
    cases.push_back({"HistoryBinary", "-MatchResult", Binary, LoadHistory});
    // JSON allows spaces between elements, so both games are valid here and only the size is
    // wrong.
    cases.push_back({"HistoryOversized", "-MatchResult",
                     R"({"logs":[)" + game + "," + std::string(9 * 1024 * 1024, ' ') + game + "]}",
                     LoadHistory});
    cases.push_back({"HistoryWrongType", "-MatchResult", std::string(R"({"logs":{}})"), LoadHistory});
    // One bad game makes the whole history unreadable. The good game before it is not loaded
    // alone, but it survives in the text under the recovery key.
    cases.push_back(
        {"HistoryBadGame", "-MatchResult", R"({"logs":[)" + game + R"(,{"isWin":"yes"}]})", LoadHistory});
    cases.push_back({"HistoryInteger", "-MatchResult", std::int64_t{1}, LoadHistory});
    cases.push_back({"LayoutTruncated", "-PieceLayout", std::string("0,1\n1,"), LoadLayout});
    cases.push_back({"LayoutBinary", "-PieceLayout", Binary, LoadLayout});
    std::string longLayout;
    while (longLayout.size() <= 9 * 1024 * 1024) longLayout += "0,1\n";
    cases.push_back({"LayoutOversized", "-PieceLayout", longLayout + "0,1", LoadLayout});
    cases.push_back({"LayoutSlotTwice", "-PieceLayout", std::string("0,1\n0,2"), LoadLayout});
    cases.push_back({"LayoutSlotOutOfRange", "-PieceLayout", std::string("6,1"), LoadLayout});
    cases.push_back({"LayoutTrailingLineFeed", "-PieceLayout", std::string("0,1\n"), LoadLayout});
    cases.push_back({"LayoutInteger", "-PieceLayout", std::int64_t{3}, LoadLayout});
    return cases;
}

class UnreadableValue : public SavedData, public testing::WithParamInterface<Unreadable> {};

TEST_P(UnreadableValue, IsKeptUnderTheRecoveryKeyAndTheDefaultsAreUsed) {
    const Unreadable& c = GetParam();
    const std::string key = "Develop" + c.suffix;
    // SetEntries leaves the damaged value as the only content, so the check for the recovery key
    // cannot find something older.
    Store().SetEntries({{key, c.value}});

    c.loadAndExpectDefaults();

    EXPECT_FALSE(Store().HasKey(key));
    const auto kept = Store().Get(key + "-Unreadable");
    ASSERT_TRUE(kept.has_value());
    // Comparing inside EXPECT_TRUE keeps values of 9 MiB out of the failure message.
    EXPECT_TRUE(*kept == c.value) << "the recovered value must be the stored one, byte for byte";
    const std::string log = LogText();
    // The fixture logs the bare message, so one line feed means one message: the problem is
    // reported, and reported once.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_THAT(log, testing::HasSubstr(key + "-Unreadable"));
}

INSTANTIATE_TEST_SUITE_P(Keys, UnreadableValue, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Unreadable>& param) { return param.param.name; });

using Recovery = SavedData;

// Loading moves the broken text away and frees the normal key. The next save writes there, and the
// next start reads it without touching the recovered copy.
TEST_F(Recovery, ALaterSaveLeavesTheRecoveredTextAlone) {
    Store().SetString("Develop-Stats", "{broken");
    {
        DataManager data;
        data.playerStats.name = "新しい";
        DataManager::Save();
    }
    EXPECT_EQ(Store().GetString("Develop-Stats-Unreadable"), "{broken");
    DataManager again;
    EXPECT_EQ(again.playerStats.name, "新しい");
}

TEST_F(Recovery, AnEmptyLayoutIsNoLayoutNotAnUnreadableOne) {
    Store().SetString("Develop-PieceLayout", "");
    EXPECT_TRUE(PieceLayout::Load().empty());
    EXPECT_FALSE(Store().HasKey("Develop-PieceLayout-Unreadable"));
    EXPECT_EQ(LogText(), "");
}

}  // namespace
