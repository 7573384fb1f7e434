/*
 * Checks the player's record from its defaults, through saving, to reading it back from the store.
 * Constructing a DataManager reads the record and the game history for the current environment, so
 * a test prepares the store and the environment first and constructs afterwards. Static calls such
 * as Save and SetIcon then act on the live instance, and the tests compare either that instance or
 * the stored text. The key tests at the end run without the fixture and restore the global
 * environment themselves.
 */
#include <gmock/gmock.h>

#include "SavedDataFixture.h"
#include "StoreTestSupport.h"
#include "platform/store/DataFolder.h"

namespace {

using DataManagerTest = SavedData;

TEST_F(DataManagerTest, FirstStartHasTheDefaultsAndWritesNothing) {
    DataManager data;
    EXPECT_EQ(DataManager::I, &data);
    EXPECT_EQ(data.playerStats.name, "ななし");
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 800);
    EXPECT_EQ(data.playerStats.battleCount(), 0);
    EXPECT_TRUE(MatchResult::Logs().empty());
    EXPECT_TRUE(Store().Entries().empty());
}

TEST_F(DataManagerTest, SaveWritesTheRecordUnderTheStatsKey) {
    DataManager data;
    DataManager::Save();
    EXPECT_EQ(Store().GetString("Develop-Stats"), NewPlayerStats);
}

// A stored record may be partial: a field missing from the text keeps its default, so the first
// case still has rate 800 and the second still has 0 battles.
TEST_F(DataManagerTest, LoadReadsTheStoredRecordOverTheDefaults) {
    struct Case {
        const char* stored;
        int32_t rate;
        int32_t battles;
    };
    const Case cases[] = {
        {R"({"name":"太郎","_battleCount":4})", 800, 4},
        {R"({"userRate":{"currentRate":1234}})", 1234, 0},
        {NewPlayerStats, 800, 0},
    };
    for (const Case& c : cases) {
        Store().SetString("Develop-Stats", c.stored);
        DataManager data;
        EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), c.rate) << c.stored;
        // The stored texts hold no rate tables, so reading userRate must leave the 21 built-in
        // entries in place.
        EXPECT_EQ(data.playerStats.userRate.rateTables.size(), 21u) << c.stored;
        EXPECT_EQ(data.playerStats.battleCount(), c.battles) << c.stored;
    }
}

TEST_F(DataManagerTest, CalcRateSavesTheRecord) {
    DataManager data;
    // No DataManager::Save follows: CalcRate itself has to get the new rating into the store. A
    // win over an 800 player takes 800 to 844.
    data.playerStats.userRate.CalcRate(800, true);
    auto stored = PlayerStats::FromJsonText(Store().GetString("Develop-Stats"));
    ASSERT_TRUE(stored) << stored.Error();
    EXPECT_EQ(stored->userRate.currentRate, 844);
}

TEST_F(DataManagerTest, SetIconStoresTheIndexAndReportsIt) {
    std::vector<int32_t> reported;
    // The hook is set before the first DataManager exists because construction reports the icon
    // too. It refers to the local vector, and the fixture's TearDown clears it after the test.
    DataManager::OnIconChanged = [&](int32_t index) { reported.push_back(index); };
    {
        DataManager data;
        DataManager::SetIcon(3);
        EXPECT_EQ(data.playerStats.iconIndex, 3);
    }
    DataManager again;
    EXPECT_EQ(again.playerStats.iconIndex, 3);
    // 0 comes from constructing the first instance, 3 from SetIcon, and the second 3 from
    // constructing again over the stored record.
    EXPECT_THAT(reported, testing::ElementsAre(0, 3, 3));
    EXPECT_EQ(DataManager::IconPath(3), "UserIcon/icon3");
}

TEST_F(DataManagerTest, KeepsTheRecordInTheDataFolderAcrossRuns) {
    storetest::TempFolder folder;
    Prefs::SetShared(DataFolder::OpenPrefs(folder.path));
    {
        DataManager data;
        data.playerStats.name = "花子";
        data.playerStats.battleCount(data.playerStats.battleCount() + 1);
        DataManager::Save();
    }
    // Opening the folder a second time stands for a new run: the values checked below have to come
    // from the files, not from the first Prefs object.
    Prefs::SetShared(DataFolder::OpenPrefs(folder.path));
    DataManager data;
    EXPECT_EQ(data.playerStats.name, "花子");
    EXPECT_EQ(data.playerStats.battleCount(), 1);
}

TEST_F(DataManagerTest, EnvironmentsDoNotSeeEachOthersData) {
    {
        DataManager data;
        data.playerStats.name = "開発者";
        DataManager::Save();
        GameLog::Save(Game("develop game"));
    }
    // The store stays the same and only the key prefix changes. The new DataManager must therefore
    // find neither the record nor the history, and must also drop the game still held in memory.
    Const::SetCurrentEnvironment(Const::Environment::Production);
    DataManager data;
    EXPECT_EQ(data.playerStats.name, "ななし");
    EXPECT_TRUE(MatchResult::Logs().empty());
    DataManager::Save();
    EXPECT_TRUE(Store().HasKey("Production-Stats"));
    EXPECT_THAT(Store().GetString("Develop-Stats"), testing::HasSubstr("開発者"));
}

TEST(SaveKeys, AreTheEnvironmentNameAndTheSuffix) {
    struct Case {
        Const::Environment environment;
        const char* stats;
        const char* matchComplete;
    };
    const Case cases[] = {
        {Const::Environment::Develop, "Develop-Stats", "Develop-MatchComplete"},
        {Const::Environment::Staging, "Staging-Stats", "Staging-MatchComplete"},
        {Const::Environment::Production, "Production-Stats", "Production-MatchComplete"},
    };
    for (const Case& c : cases) {
        Const::SetCurrentEnvironment(c.environment);
        EXPECT_EQ(Const::SaveKeys::Stats(), c.stats);
        EXPECT_EQ(Const::SaveKeys::MatchComplete(), c.matchComplete);
    }
    Const::SetCurrentEnvironment(Const::Environment::Production);
    EXPECT_EQ(Const::SaveKeys::MatchResult(), "Production-MatchResult");
    EXPECT_EQ(Const::SaveKeys::PieceLayout(), "Production-PieceLayout");
    EXPECT_EQ(Const::SaveKeys::LastMatchUser(), "Production-LastMatchUser");
    EXPECT_EQ(Const::SaveKeys::AudioVolume(), "Production-AudioVolume");
    EXPECT_EQ(Const::SaveKeys::IsReviewed(), "Production-IsReviewed");
    EXPECT_EQ(Const::SaveKeys::CurrentVersion(), "Production-CurrentVersion");
    // The environment is global and this test has no fixture to reset it, so later tests depend on
    // this line.
    Const::SetCurrentEnvironment(Const::BuildEnvironment());
}

TEST(SaveKeys, EnvironmentNamesReadBack) {
    EXPECT_EQ(static_cast<int>(Const::Environment::Develop), 0);
    EXPECT_EQ(static_cast<int>(Const::Environment::Staging), 1);
    EXPECT_EQ(static_cast<int>(Const::Environment::Production), 2);
    for (auto environment :
         {Const::Environment::Develop, Const::Environment::Staging, Const::Environment::Production})
        EXPECT_EQ(Const::ParseEnvironment(Const::EnvironmentName(environment)), environment);
    // Names are matched with their exact case, and an unknown name gives nullopt rather than a
    // default environment.
    EXPECT_EQ(Const::ParseEnvironment("production"), std::nullopt);
}

}  // namespace
