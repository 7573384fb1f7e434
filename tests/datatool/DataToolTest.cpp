/*
 * Runs the data tool as a separate process on temporary folders and checks its exit status, its
 * output and the files it leaves. PlayOneGame fills a store inside the test process and lets go of
 * it before the tool starts. The tests then read the dump as JSON, or open the stores themselves
 * to compare what the tool wrote.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "StoreTestSupport.h"
#include "platform/store/DataFolder.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"

namespace {

using storetest::TempFolder;
using testing::HasSubstr;

// `status` is the tool's exit code, or -1 when it did not exit normally, for example when a signal
// ended it.
struct ToolRun {
    int status;
    std::string output;
};

// Runs the tool with arguments (already quoted) and collects its standard output.
ToolRun Tool(const std::string& arguments) {
    const std::string command = std::string(MOONFOLD_DATA_TOOL) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    // Reads until the pipe is at its end, which comes when the tool has closed its output.
    // Appending by count keeps zero bytes, and draining before pclose keeps the tool from being
    // cut off while it still writes.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Single quotes keep the shell from splitting or expanding the path; the path itself must not
// contain one.
std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// A data folder with a player who has a record and one game in his history.
void PlayOneGame(const std::filesystem::path& folder) {
    Prefs::SetShared(DataFolder::OpenPrefs(folder));
    {
        // The inner block destroys `data` while the shared store is still set; the store is
        // dropped only further down.
        DataManager data;
        data.playerStats.name = "花子";
        data.playerStats.userRate.CalcRate(800, true);
        PlayerStats opponent;
        opponent.name = "相手";
        GameLog game(true, opponent);
        game.AddLog(Log::New(1, 13, Cell::PIECE_TYPE::MINE, 120.0f));
        game.SetWin(true);
        GameLog::Save(game);
    }
    Prefs::Shared().SetInt("Develop-MatchComplete", 1);
    // The length is given because the first byte is zero. The two bytes are not valid UTF-8, so
    // dump and export also have to cope with a value that JSON text cannot hold as it is.
    Prefs::Shared().SetString("Develop-Stats-Unreadable", std::string("\x00\xff", 2));
    Prefs::SetShared(nullptr);
    // These hooks are static and outlive the block above, so they are cleared to keep anything set
    // there from reaching a later test.
    UserRate::OnSave = nullptr;
    GameLog::OnSave = nullptr;
}

TEST(DataTool, DumpShowsTheRecordAndTheHistory) {
    TempFolder folder;
    PlayOneGame(folder.path / "data");
    const ToolRun run = Tool("--data-dir " + Quoted(folder.path / "data") + " dump");
    EXPECT_EQ(run.status, 0);
    const auto dump = nlohmann::json::parse(run.output);
    EXPECT_EQ(dump["values"]["Develop-Stats"]["name"], "花子");
    // 844 is the rating after the one win against an opponent rated 800 in PlayOneGame.
    EXPECT_EQ(dump["values"]["Develop-Stats"]["userRate"]["currentRate"], 844);
    EXPECT_EQ(dump["values"]["Develop-MatchResult"]["logs"][0]["opponentStats"]["name"], "相手");
    EXPECT_EQ(dump["values"]["Develop-MatchComplete"], 1);
}

TEST(DataTool, DumpOfAnEmptyFolderChangesNothing) {
    TempFolder folder;
    const ToolRun run = Tool("--data-dir " + Quoted(folder.path / "none") + " dump");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.output, HasSubstr(R"("values": {})"));
    // Looking at a folder that does not exist must not create it.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "none"));
}

TEST(DataTool, ExportThenImportMovesEveryValueToAnotherProfile) {
    TempFolder folder;
    PlayOneGame(folder.path / "data");
    const auto backup = folder.path / "backup.json";
    ASSERT_EQ(Tool("--data-dir " + Quoted(folder.path / "data") + " export " + Quoted(backup)).status, 0);
    // The same data folder with another profile: the values must land under profiles/2, beside the
    // original store, which is opened below for comparison.
    ASSERT_EQ(
        Tool("--data-dir " + Quoted(folder.path / "data") + " --profile 2 import " + Quoted(backup)).status,
        0);

    auto original = Prefs::Open(folder.path / "data" / Prefs::FileName);
    auto restored = Prefs::Open(folder.path / "data" / "profiles" / "2" / Prefs::FileName);
    const auto expected = original->Entries();
    const auto actual = restored->Entries();
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].key, expected[i].key);
        EXPECT_TRUE(actual[i].value == expected[i].value) << expected[i].key;
    }
}

TEST(DataTool, ABadBackupImportsNothing) {
    TempFolder folder;
    PlayOneGame(folder.path / "data");
    const std::string before = storetest::ReadFile(folder.path / "data" / Prefs::FileName);
    // The first entry is valid and would replace the player's stats with "{}"; the second has no
    // value. An import that wrote entry by entry would have lost the name before it met the error,
    // so finding 花子 afterwards shows that the whole file is checked first.
    storetest::WriteFile(
        folder.path / "bad.json",
        R"({"format":"moonfold-data","version":1,"values":[{"key":"Develop-Stats","text":"{}"},)"
        R"({"key":"Develop-MatchResult"}]})");
    EXPECT_EQ(
        Tool("--data-dir " + Quoted(folder.path / "data") + " import " + Quoted(folder.path / "bad.json"))
            .status,
        1);
    auto prefs = Prefs::Open(folder.path / "data" / Prefs::FileName);
    EXPECT_THAT(prefs->GetString("Develop-Stats"), HasSubstr("花子"));
}

TEST(DataTool, ExportOfAFolderWithoutDataFails) {
    TempFolder folder;
    EXPECT_EQ(Tool("--data-dir " + Quoted(folder.path) + " export " + Quoted(folder.path / "b.json")).status,
              1);
    // A failed export must not leave a file behind that could be taken for a backup.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "b.json"));
}

}  // namespace
