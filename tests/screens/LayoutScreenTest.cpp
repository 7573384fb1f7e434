#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ScreenTests.h"
#include "online/PutPieceView.h"
#include "online/RoomManager.h"
#include "platform/widgets/Group.h"
#include "records/data/PieceLayout.h"

namespace {

using namespace screentests;

const std::string Layout = Screen("PutPiece");

struct LayoutScreen {
    // Matching connects at once: to a port where nothing listens, not to a room service that may be running
    // here.
    explicit LayoutScreen(std::function<void(Prefs&)> saved = Saved({}, Played()))
        : app({.savedBefore = std::move(saved),
               .configure = [] { RoomManager::serverUrl = "ws://127.0.0.1:1"; }}) {}

    // From the title, as the random-match button leads here (a player who has played sees no video offer).
    void Open() {
        app->Tap(AppHarness::Title + std::string("/RandomMatchButton"));
        app->Frames(2);
    }
    PutPieceView& View() { return *app->Find(Layout).GetComponent<PutPieceView>(); }
    void Pick(int id) { app->Tap(Layout + "/Tray/Piece" + std::to_string(id)); }
    void Offered(int slot) { app->Tap(Layout + "/Board/Cell" + std::to_string(slot) + "/Highlight"); }
    void Cell(int slot) { app->Tap(Layout + "/Board/Cell" + std::to_string(slot)); }
    // Picks piece id and puts it on the slot of the same position in `ids`.
    void Place(const std::vector<int>& ids) {
        for (size_t slot = 0; slot < ids.size(); ++slot) {
            Pick(ids[slot]);
            Offered(static_cast<int>(slot));
        }
    }
    std::vector<int32_t> Cells() {
        std::vector<int32_t> ids;
        for (const PutPieceBoard* cell : View().boards) ids.push_back(cell->pieceID());
        return ids;
    }
    std::string Stored() { return Prefs::Shared().GetString(Const::SaveKeys::PieceLayout(), "<none>"); }
    platform::Group& MatchGroup() {
        return *app->Find(Layout + "/MatchButton").GetComponent<platform::Group>();
    }

    AppHarness app;
};

TEST(LayoutScreen, FirstUseIsAnEmptyBoardWithADimmedMatchButtonAndTheHelpHalfASecondLater) {
    LayoutScreen screen(Saved({}));  // a new player: no battles, no stored layout
    ViewManager::ChangeView(Const::View::PutPiece);
    screen.app->Frames(1);
    EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(screen.app->Label(Layout + "/CountText"), "<size=40>0</size> / 6");
    EXPECT_FALSE(screen.MatchGroup().Interactable());
    EXPECT_FLOAT_EQ(screen.MatchGroup().Alpha(), 0.5f);
    EXPECT_TRUE(screen.app.Dialogs().empty());
    screen.app->Advance(0.4f);
    EXPECT_TRUE(screen.app.Dialogs().empty());
    screen.app->Advance(0.2f);
    EXPECT_EQ(DialogNames(screen.app), std::vector<std::string>{"HelpModal"});
}

TEST(LayoutScreen, APlayerWhoHasPlayedGetsNoHelp) {
    LayoutScreen screen;
    screen.Open();
    screen.app->Advance(1.0f);
    EXPECT_TRUE(screen.app.Dialogs().empty());
}

// Matches against friends or the computer leave the battle count at 0: once the player has seen the help
// here, by itself or through the help button, it no longer opens by itself, in this run or the next.
TEST(LayoutScreen, AfterTheHelpWasShownHereItNoLongerOpensByItselfThoughTheBattleCountStaysZero) {
    struct Case {
        const char* name;
        std::function<void(LayoutScreen&)> meetTheHelp;
    };
    const Case cases[] = {
        {"by itself", [](LayoutScreen& screen) { screen.app->Advance(0.6f); }},
        {"through the help button",
         [](LayoutScreen& screen) {
             screen.app->Tap(Layout + "/HelpButton");
             screen.app->Advance(0.6f);  // and the half-second wait opens no second copy
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t stored = 0;
        {
            LayoutScreen screen(Saved({}));
            ViewManager::ChangeView(Const::View::PutPiece);
            screen.app->Frames(1);
            c.meetTheHelp(screen);
            EXPECT_EQ(DialogNames(screen.app), std::vector<std::string>{"HelpModal"});
            screen.app->PressKey(platform::Input::Key::Escape);
            screen.app.Settle();
            ASSERT_TRUE(screen.app.Dialogs().empty());
            ViewManager::ChangeView(Const::View::Title);
            screen.app->Frames(2);
            ViewManager::ChangeView(Const::View::PutPiece);
            screen.app->Advance(1.0f);
            EXPECT_TRUE(screen.app.Dialogs().empty()) << "the next visit";
            EXPECT_EQ(DataManager::I->playerStats.battleCount(), 0);
            stored = Prefs::Shared().GetInt(Const::SaveKeys::LayoutHelpShown(), 0);
        }
        // The next run of the app, on what this one stored.
        LayoutScreen next([stored](Prefs& prefs) {
            Saved({})(prefs);
            prefs.SetInt(Const::SaveKeys::LayoutHelpShown(), stored);
        });
        ViewManager::ChangeView(Const::View::PutPiece);
        next.app->Advance(1.0f);
        EXPECT_TRUE(next.app.Dialogs().empty()) << "the next run";
    }
}

TEST(LayoutScreen, PickingOffersTheEmptyCellsAndSixPlacedPiecesEnableTheMatchButton) {
    LayoutScreen screen;
    screen.Open();
    screen.Place({1, 0});
    screen.Pick(4);
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(screen.View().boards[static_cast<size_t>(slot)]->isHighlight(), slot >= 2) << slot;
    EXPECT_FALSE(screen.View().GetPieceByID(1)->Interactive()) << "a placed piece leaves the tray";
    EXPECT_EQ(screen.View().selectedID(), 4);
    screen.app->Frames(3);
    EXPECT_EQ(screen.View().piecesAnim[4]->CurrentState(), "Selected");
    EXPECT_EQ(screen.View().piecesAnim[0]->CurrentState(), "UnSelected");
    screen.Offered(5);
    EXPECT_EQ(screen.View().selectedID(), -1);
    screen.app->Frames(3);
    EXPECT_EQ(screen.View().piecesAnim[4]->CurrentState(), "UnSelected");
    for (const PutPieceBoard* cell : screen.View().boards) EXPECT_FALSE(cell->isHighlight());
    EXPECT_EQ(screen.app->Label(Layout + "/CountText"), "<size=40>3</size> / 6");

    screen.Pick(2);
    screen.Offered(2);
    screen.Pick(3);
    screen.Offered(3);
    EXPECT_FALSE(screen.MatchGroup().Interactable());
    screen.Pick(5);
    screen.Offered(4);
    screen.app->Frames(1);
    EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{1, 0, 2, 3, 5, 4}));
    EXPECT_EQ(screen.app->Label(Layout + "/CountText"), "<size=40>6</size> / 6");
    EXPECT_TRUE(screen.MatchGroup().Interactable());
    EXPECT_FLOAT_EQ(screen.MatchGroup().Alpha(), 1.0f);
}

TEST(LayoutScreen, TouchingAPlacedPieceWhilePickingAnotherSwapsThem) {
    LayoutScreen screen;
    screen.Open();
    screen.Place({0, 1, 2, 3, 4});
    screen.Pick(5);
    screen.Cell(1);  // the King goes back to the tray, the Teller takes his cell
    EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{0, 5, 2, 3, 4, -1}));
    EXPECT_TRUE(screen.View().GetPieceByID(1)->Interactive());
    EXPECT_FALSE(screen.View().GetPieceByID(5)->Interactive());
    EXPECT_EQ(screen.View().selectedID(), -1);
    // Without a pick, a touch only takes the piece back.
    screen.Cell(0);
    EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{-1, 5, 2, 3, 4, -1}));
}

TEST(LayoutScreen, TheMatchButtonStoresSixLinesInSlotOrderAndTheNextVisitShowsThem) {
    LayoutScreen screen;
    screen.Open();
    screen.Place({3, 1, 4, 0, 5, 2});
    screen.app->Frames(1);
    screen.app->Tap(Layout + "/MatchButton");
    EXPECT_EQ(screen.Stored(), "0,3\n1,1\n2,4\n3,0\n4,5\n5,2");
    // A random match goes on to matching. No service answers there: declining its offer to reconnect leads
    // to the title, and the next visit shows the stored layout.
    EXPECT_EQ(screen.app.Views().CurrentView()->viewType(), Const::View::StartMatching);
    const std::string offer = "Modals/ConfirmModal/Panel";
    ASSERT_TRUE(screen.app->AdvanceUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return screen.app->IsShown(offer);
        },
        600));
    screen.app.Settle();
    screen.app->Tap(offer + "/DenyButton");
    screen.app.Settle();
    EXPECT_TRUE(screen.app->IsShown(AppHarness::Title));
    screen.Open();
    EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{3, 1, 4, 0, 5, 2}));

    // Rearranged and left by the back button: the stored layout is kept and shown again.
    screen.Pick(0);  // nothing to pick: every piece is placed
    screen.Cell(0);
    screen.Cell(1);
    screen.app->Tap(Layout + "/ToTitleButton");
    EXPECT_EQ(screen.Stored(), "0,3\n1,1\n2,4\n3,0\n4,5\n5,2");
    screen.Open();
    EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{3, 1, 4, 0, 5, 2}));
    screen.app->Frames(1);
    EXPECT_EQ(screen.app->Label(Layout + "/CountText"), "<size=40>6</size> / 6");
    EXPECT_TRUE(screen.MatchGroup().Interactable());
}

TEST(LayoutScreen, AStoredLayoutThatCannotBeReadLeavesTheBoardEmpty) {
    for (const char* stored : {"0,1\n0,2", "6,1", "0,9", "x", "0,1\n1,1", "0,1\n"}) {
        SCOPED_TRACE(stored);
        LayoutScreen screen([stored](Prefs& prefs) {
            Saved({}, Played())(prefs);
            prefs.SetString(Const::SaveKeys::PieceLayout(), stored);
        });
        screen.Open();
        EXPECT_TRUE(screen.app->IsShown(Layout));
        EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1}));
        screen.app->Frames(1);
        EXPECT_EQ(screen.app->Label(Layout + "/CountText"), "<size=40>0</size> / 6");
    }
}

TEST(LayoutScreen, AStoredPartialLayoutIsShownAsStored) {
    LayoutScreen screen([](Prefs& prefs) {
        Saved({}, Played())(prefs);
        prefs.SetString(Const::SaveKeys::PieceLayout(), "1,4\n5,0");
    });
    screen.Open();
    EXPECT_EQ(screen.Cells(), (std::vector<int32_t>{-1, 4, -1, -1, -1, 0}));
    EXPECT_FALSE(screen.MatchGroup().Interactable());
}

TEST(LayoutScreen, DescriptionsAreTheSixEntriesInTheirOrder) {
    LayoutScreen screen;
    const std::vector<PutPieceDescription>& entries = screen.View().putPieceDescriptions;
    ASSERT_EQ(entries.size(), 6u);
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {0, "村人"}, {1, "王様"}, {2, "騎士"}, {3, "狩人"}, {4, "人狼"}, {-1, "Moonfold"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].id, expected[i].first);
        EXPECT_EQ(entries[i].title, expected[i].second);
    }
    EXPECT_EQ(entries[4].description,
              "人狼は少し特殊な動きをします。\n正体がばれていない場合、自分から相手の駒をとりにいけません。\n"
              "しかし、相手から"
              "とりに来た場合、その駒が自分のものになります。\n一度正体がバレてしまうと普通の駒ように振る舞い"
              "ます。");
    screen.View().UpdateTitleAndDescription(5);
    EXPECT_EQ(screen.app->Label(Layout + "/Title"), "Moonfold");
}

}  // namespace
