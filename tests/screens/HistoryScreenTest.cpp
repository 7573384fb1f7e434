/*
 * Drives the whole app through its history screen and checks what the player sees. A test starts
 * an AppHarness with games already saved, oldest first, opens the screen from the title, and reads
 * the rows from the node tree, where the newest game comes first. The rows must show the opponent
 * data kept in each game, survive reopening, and lead to the replay of the right game. Names come
 * from other players, so long names and names with markup are covered too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleGames.h"
#include "ScreenTests.h"
#include "records/GameRecordView.h"
#include "records/ResultView.h"
#include "shell/DataManagerComponent.h"

namespace {

using namespace screentests;

const std::string History = Screen("Result");

// A game against `name`, who had `rate` when it started.
GameLog GameAgainst(std::string name, int32_t rate, bool won, int32_t icon = 2) {
    // The moves come from a sample game. The fields set below replace its opponent and result, so
    // a row can be checked against known values.
    GameLog game = SampleGames::Play(static_cast<uint64_t>(rate));
    game.opponentStats.name = std::move(name);
    game.opponentStats.userRate.currentRate = rate;
    game.opponentStats.iconIndex = icon;
    game.isWin = won;
    return game;
}

// The rows now listed, top first.
std::vector<platform::Node*> Rows(AppHarness& app) {
    std::vector<platform::Node*> rows;
    for (platform::Node* row : app->Find(History + "/List/Content").Children()) {
        // A destroyed row can still be listed among the children, as when the screen is reopened
        // before a frame has run. Counting it would show games twice.
        if (!row->IsDestroyed()) rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> RowNames(AppHarness& app) {
    std::vector<std::string> names;
    for (platform::Node* row : Rows(app))
        names.push_back(row->GetComponent<ResultCell>()->nameLabel->GetText());
    return names;
}

void OpenHistory(AppHarness& app) {
    app->Tap(AppHarness::Title + std::string("/HistoryButton"));
    // Gives the app frames to react to the tap before the rows are read.
    app->Frames(2);
}

TEST(HistoryScreen, WithNoSavedGamesTheListIsEmptyAndSaysSo) {
    AppHarness app;
    OpenHistory(app);
    EXPECT_TRUE(app->IsShown(History));
    EXPECT_TRUE(Rows(app).empty());
    EXPECT_FALSE(app->IsShown(History + "/Scrollbar")) << "nothing to scroll";
    EXPECT_TRUE(app->IsShown(History + "/EmptyLabel"));
    EXPECT_EQ(app->Label(History + "/EmptyLabel"), "まだ対戦がありません。");
}

TEST(HistoryScreen, ALongNameIsDrawnSmallerThenCutWithAnEllipsisWithinItsBox) {
    const std::string wide = "ＷＷＷＷＷＷＷＷＷＷＷＷ";  // twelve full-width letters
    // Bob's game is the newer, so his row comes first.
    AppHarness app({.savedBefore = Saved({GameAgainst(wide, 900, true), GameAgainst("Bob", 900, true)})});
    OpenHistory(app);
    app->Frames(2);
    const std::vector<platform::Node*> rows = Rows(app);
    ASSERT_EQ(rows.size(), 2u);
    platform::Text& longName = *rows[1]->GetComponent<ResultCell>()->nameLabel;
    platform::Text& shortName = *rows[0]->GetComponent<ResultCell>()->nameLabel;
    EXPECT_EQ(shortName.GetText(), "Bob");
    EXPECT_EQ(shortName.FontSize(), 32);
    EXPECT_LT(longName.FontSize(), 32);
    // Measured with the font size now in use, so this holds whether the name was only shrunk or
    // also cut.
    EXPECT_LE(longName.MeasureLine(longName.GetText()), longName.GetNode().Size().x);
    // Cutting is the second resort. If the smaller size was enough, the full name stays and there
    // is no ellipsis to look for.
    if (longName.GetText() != wide) {
        EXPECT_TRUE(longName.GetText().ends_with("…")) << longName.GetText();
    }
}

// A name is text, never markup: a peer named "<size=300>Bob" neither grows his row nor the replay's bar.
TEST(HistoryScreen, ANameWithMarkupIsDrawnAsTyped) {
    const std::string name = "<size=300>Bo";
    AppHarness app({.savedBefore = Saved({GameAgainst(name, 900, true)})});
    OpenHistory(app);
    app->Frames(2);
    const std::vector<platform::Node*> rows = Rows(app);
    ASSERT_EQ(rows.size(), 1u);
    platform::Text& row = *rows[0]->GetComponent<ResultCell>()->nameLabel;
    // The two would differ if a tag had been taken as formatting, because the tag would then be
    // missing from the plain text.
    EXPECT_EQ(row.PlainText(), row.GetText());
    EXPECT_TRUE(row.GetText().starts_with("<size")) << row.GetText();
    // The path names the row by its node name, which is enough because the list holds a single
    // game.
    app->Tap(Screen("Result") + "/List/Content/ResultCell");
    app->Frames(2);
    platform::Text& bar =
        *app->Find(Screen("GameRecord") + "/OpponentBar/Name/Label").GetComponent<platform::Text>();
    EXPECT_EQ(bar.PlainText(), bar.GetText());
    EXPECT_TRUE(bar.GetText().starts_with("<size")) << bar.GetText();
}

TEST(HistoryScreen, WithGamesTheEmptyNoticeIsHidden) {
    AppHarness app({.savedBefore = Saved({GameAgainst("たけし", 1850, true)})});
    OpenHistory(app);
    EXPECT_EQ(Rows(app).size(), 1u);
    EXPECT_FALSE(app->IsShown(History + "/EmptyLabel"));
}

TEST(HistoryScreen, ARowShowsTheOpponentAsHeWasWhenTheGameStarted) {
    AppHarness app(
        {.savedBefore = Saved({GameAgainst("たけし", 1850, true, 4), GameAgainst("みどり", 800, false, 1)})});
    OpenHistory(app);
    const std::vector<platform::Node*> rows = Rows(app);
    ASSERT_EQ(rows.size(), 2u);
    const ResultCell& newest = *rows[0]->GetComponent<ResultCell>();
    // The game saved last is on top, so the first row is the second entry of the list passed in.
    EXPECT_EQ(newest.nameLabel->GetText(), "みどり");
    // The label joins the rank and the rating: 800 is shown as 10級, while 1850 below is 初段 and
    // gets a thousands separator.
    EXPECT_EQ(newest.rateLabel->GetText(), "[ <b>10級  800</b> ]");
    EXPECT_EQ(newest.winImage->GetPicture(), newest.loseSprite);
    // The icon follows the index stored with the game, 1 here and 4 in the other row, so a mix-up
    // between rows would show.
    EXPECT_EQ(newest.userIcon->icon->GetPicture(), DataManagerComponent::I->GetIcon(1));
    const ResultCell& oldest = *rows[1]->GetComponent<ResultCell>();
    EXPECT_EQ(oldest.rateLabel->GetText(), "[ <b>初段  1,850</b> ]");
    EXPECT_EQ(oldest.winImage->GetPicture(), oldest.winSprite);
    EXPECT_EQ(oldest.userIcon->icon->GetPicture(), DataManagerComponent::I->GetIcon(4));
}

TEST(HistoryScreen, ListsTheTenGamesNewestFirstAndDropsTheOldestAfterAnEleventh) {
    std::vector<GameLog> games;
    for (int i = 1; i <= 10; ++i)
        games.push_back(GameAgainst("game" + std::to_string(i), 800 + 10 * i, i % 2 == 0));
    AppHarness app({.savedBefore = Saved(games)});
    OpenHistory(app);
    std::vector<std::string> expected;
    // The games were saved as 1 to 10, so the expected names run backwards from game10 to game1.
    for (int i = 10; i >= 1; --i) expected.push_back("game" + std::to_string(i));
    EXPECT_EQ(RowNames(app), expected);
    EXPECT_TRUE(app->IsShown(History + "/Scrollbar")) << "ten rows do not fit";

    // An eleventh game finishes; the next visit lists it on top and the first game is gone.
    app->Tap(History + "/TitleButton");
    // The app is still running, so Add changes the list the screen reads on its next visit; no
    // restart is involved.
    MatchResult::Add(GameAgainst("game11", 1000, true));
    MatchResult::Save();
    OpenHistory(app);
    // The expected list changes in the same way: game11 goes to the top and game1 leaves at the
    // bottom, which keeps ten rows.
    expected.insert(expected.begin(), "game11");
    expected.pop_back();
    EXPECT_EQ(RowNames(app), expected);
}

// Opening fills the list anew, so rows from the earlier visit must go. Otherwise the second visit
// would show b, a, b, a.
TEST(HistoryScreen, OpeningTwiceInARowListsEachGameOnce) {
    AppHarness app({.savedBefore = Saved({GameAgainst("a", 900, true), GameAgainst("b", 900, false)})});
    OpenHistory(app);
    app->Tap(History + "/TitleButton");
    OpenHistory(app);
    EXPECT_EQ(RowNames(app), (std::vector<std::string>{"b", "a"}));
    // Reopened without a frame between closing and opening, too.
    ViewManager::ChangeView(Const::View::Result);
    // No frame has run since the view changed, so the new rows must already be there and the old
    // ones already marked as destroyed.
    EXPECT_EQ(RowNames(app), (std::vector<std::string>{"b", "a"}));
}

TEST(HistoryScreen, ARowOpensItsGameInTheReplay) {
    AppHarness app(
        {.savedBefore = Saved({GameAgainst("older", 900, true), GameAgainst("newer", 900, false)})});
    OpenHistory(app);
    // Row 1 is the older game. Tapping the second row shows that the replay gets the game of the
    // tapped row and not just the newest.
    app->TapAt(Rows(app)[1]->CanvasCenter());
    app->Frames(2);
    EXPECT_TRUE(app->IsShown(Screen("GameRecord")));
    EXPECT_EQ(app->Label(Screen("GameRecord") + "/OpponentBar/Name"), "older");
    // The replay records which view it was opened from, here the history.
    EXPECT_EQ(GameRecordView::VIEW_FROM, Const::View::Result);
}

}  // namespace
