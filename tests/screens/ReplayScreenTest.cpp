/*
 * Plays saved games back on the replay screen and compares what it draws with text diagrams.
 * ReplayOf stores one game as the whole history, starts the app on it and walks from the title
 * through the history to the replay; the tests then press forward and back. ScreenDiagram reads
 * the board and both hands from the widgets, through PictureLetter, so a position is judged by
 * what is drawn and not by the game's data. Diagrams list cells by index, whichever way the board
 * is turned on the screen. The app starts inside ReplayOf's constructor, so a game has to be
 * altered before it is handed over.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ReplayGames.h"
#include "SampleGames.h"
#include "ScreenTests.h"
#include "platform/widgets/Image.h"
#include "records/GameRecordView.h"
#include "records/RecordCellView.h"

namespace {

using namespace replaygames;
using namespace screentests;

const std::string Replay = Screen("GameRecord");

// The letter a picture shows: the kind, "?" for the back of a hidden piece, "W*" for a revealed Wolf.
std::string PictureLetter(const platform::Image& image) {
    // An image without a picture gives an empty path, matches none of the names below and comes
    // out as "<>".
    const std::string path = image.GetPicture() ? image.GetPicture()->path : "";
    if (path == "Piece/Back") return "?";
    if (path == "Piece/WolfShowing") return "W*";
    static const std::vector<std::string> kinds = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
    for (size_t k = 0; k < kinds.size(); ++k) {
        // The letters stand in the order of `kinds`, so the two lists have to change together:
        // "Piece/Night" is found at k = 2 and gives N.
        if (path == "Piece/" + kinds[k]) return std::string(1, "VKNHWT"[k]);
    }
    // An unexpected picture keeps its path in the diagram, so that a failed comparison names it.
    return "<" + path + ">";
}

// What the replay screen shows: the cells by index in rows of three (lower case for a picture turned
// towards the opponent, "." for an empty cell), then the shown slots of the two hands.
std::string ScreenDiagram(AppHarness& app) {
    std::string text;
    for (int i = 0; i < 15; ++i) {
        auto* cell = app->Find(Replay + "/Board/Cell" + std::to_string(i)).GetComponent<RecordCellView>();
        const platform::Image& image = *cell->pieceImage;
        if (!image.IsEnabled()) {
            text += '.';
        } else {
            std::string letter = PictureLetter(image);
            // The rotation is the one seen on the screen, so on a turned board the player's own
            // upright pieces stay in capitals. Lowering the first character turns "W*" into "w*"
            // and leaves "?" as it is: a face-down piece reads the same whichever way it points.
            if (cell->ScreenRotation() == 180.f) letter[0] = static_cast<char>(std::tolower(letter[0]));
            text += letter;
        }
        // Cells 2, 5, 8, 11 and 14 end a row.
        text += i % 3 == 2 ? '\n' : ' ';
    }
    for (const char* hand : {"MyHands", "OtherHands"}) {
        text += hand == std::string("MyHands") ? "my hand:" : "other hand:";
        for (platform::Node* slot : app->Find(Replay + "/" + hand).Children()) {
            // Slots not in use are inactive and are skipped, so an empty hand leaves just its
            // caption. Rotation is not looked at here: pieces in the opponent's hand read in
            // capitals too.
            if (slot->ActiveSelf())
                text += " " + PictureLetter(*slot->GetComponent<RecordCellView>()->pieceImage);
        }
        text += '\n';
    }
    return text;
}

// The history holds `game` alone; the replay is opened from its row.
struct ReplayOf {
    // The game is stored before the app starts. With a single game in the history, the path of its
    // row needs no index.
    explicit ReplayOf(GameLog game, std::string language = "ja")
        : app({.language = std::move(language), .savedBefore = Saved({std::move(game)}, Played())}) {
        app->Tap(AppHarness::Screen("Title") + "/HistoryButton");
        app->Tap(Screen("Result") + "/List/Content/ResultCell");
        app->Frames(2);
    }
    void Forward(int times = 1) {
        for (int i = 0; i < times; ++i) app->Tap(Replay + "/ForwardButton");
    }
    void Back(int times = 1) {
        for (int i = 0; i < times; ++i) app->Tap(Replay + "/BackButton");
    }
    // Both move counters in one string, the moves made and then the next one: "0手目 1手目" at the
    // opening.
    std::string Counters() {
        return app->Label(Replay + "/BackHandLabel") + " " + app->Label(Replay + "/NextHandLabel");
    }
    AppHarness app;
};

// The opponent's six pieces lie face down on cells 0-5, cells 6-8 are empty, and the player's six
// stand on cells 9-14.
const char* const WolfGameOpening =
    "? ? ?\n"
    "? ? ?\n"
    ". . .\n"
    "V K N\n"
    "H W T\n"
    "my hand:\nother hand:\n";

TEST(ReplayScreen, OpensWithTheTwelveLayoutPiecesTheOpponentsFaceDownAndTheCountersAtZeroAndOne) {
    ReplayOf replay(WolfGame());
    ASSERT_TRUE(replay.app->IsShown(Replay));
    EXPECT_EQ(ScreenDiagram(replay.app), WolfGameOpening);
    EXPECT_EQ(replay.Counters(), "0手目 1手目");
    EXPECT_EQ(replay.app->Label(Replay + "/MyBar/Timer"), "02:00");
    EXPECT_EQ(replay.app->Label(Replay + "/OpponentBar/Timer"), "02:00");
    EXPECT_EQ(replay.app->Label(Replay + "/MyBar/Name"), "はるか");
}

// The player was "はるか" then and is "ゆき" now: a game that kept his name shows it; one stored before games
// kept it shows his current name; the default name reads in the device language.
TEST(ReplayScreen, ThePlayersNameIsTheOneTheGameWasPlayedUnder) {
    struct Case {
        const char* kept;
        const char* language;
        const char* shown;
    };
    const Case cases[] = {
        {"はるか", "ja", "はるか"},
        {"", "ja", "ゆき"},
        {"ななし", "en", "Nameless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        GameLog game = WolfGame();
        game.myName = c.kept;
        // ReplayOf would store the record under Played()'s default name, the same as the name kept
        // in the first case. This app is built by hand so that the current name differs from it.
        AppHarness app({.language = c.language, .savedBefore = Saved({game}, Played("ゆき"))});
        app->Tap(AppHarness::Screen("Title") + "/HistoryButton");
        app->Tap(Screen("Result") + "/List/Content/ResultCell");
        app->Frames(2);
        EXPECT_EQ(app->Label(Replay + "/MyBar/Name"), c.shown);
    }
}

TEST(ReplayScreen, AWholeGameForwardsToItsEndAndBackToTheOpeningWithBothHandsEmpty) {
    const GameLog game = SampleGames::Play(7);
    // The first twelve log entries are the layout, six pieces a side; each one after them is a
    // move and takes one press of the forward button.
    const int moves = static_cast<int>(game.logs.size()) - 12;
    ReplayOf replay(game);
    const std::string opening = ScreenDiagram(replay.app);
    // seen[i] is the diagram after i moves, so it ends up with moves + 1 entries, the opening at
    // index 0.
    std::vector<std::string> seen{opening};
    for (int i = 0; i < moves; ++i) {
        replay.Forward();
        seen.push_back(ScreenDiagram(replay.app));
    }
    EXPECT_EQ(replay.Counters(), std::to_string(moves) + "手目 " + std::to_string(moves + 1) + "手目");
    replay.Forward();  // past the end: nothing moves
    EXPECT_EQ(ScreenDiagram(replay.app), seen.back());
    EXPECT_EQ(replay.Counters(), std::to_string(moves) + "手目 " + std::to_string(moves + 1) + "手目");

    for (int i = moves; i > 0; --i) {
        // Going back from move i has to give the diagram recorded on the way forward at i - 1. The
        // check stops at the first difference, since later steps would repeat it.
        replay.Back();
        ASSERT_EQ(ScreenDiagram(replay.app), seen[static_cast<size_t>(i - 1)]) << "back to move " << i - 1;
    }
    replay.Back();  // before the opening: nothing moves
    EXPECT_EQ(ScreenDiagram(replay.app), opening);
    EXPECT_EQ(replay.Counters(), "0手目 1手目");
    // The way back was compared with `opening` itself, so this check on `opening` is what shows
    // that both hands are empty at the end.
    EXPECT_NE(opening.find("my hand:\nother hand:\n"), std::string::npos) << opening;
}

TEST(ReplayScreen, TheLastMoveDimsTheForwardButtonAndShowsHowTheGameEnded) {
    for (uint64_t seed : {3u, 7u, 11u}) {
        const GameLog game = SampleGames::Play(seed);
        const int moves = static_cast<int>(game.logs.size()) - 12;
        ReplayOf replay(game);
        auto* forward = replay.app->Find(Replay + "/ForwardButton").GetComponent<platform::Button>();
        auto* back = replay.app->Find(Replay + "/BackButton").GetComponent<platform::Button>();
        EXPECT_FALSE(back->Interactable()) << "nothing before the opening";
        EXPECT_FALSE(replay.app->IsShown(Replay + "/Ending"));
        // Stops one move short of the end, to show that the button and the caption change with the
        // last move and not before it.
        replay.Forward(moves - 1);
        EXPECT_TRUE(forward->Interactable());
        EXPECT_FALSE(replay.app->IsShown(Replay + "/Ending"));
        replay.Forward();
        EXPECT_FALSE(forward->Interactable()) << seed;
        EXPECT_TRUE(back->Interactable());
        ASSERT_TRUE(replay.app->IsShown(Replay + "/Ending")) << seed;
        const std::string ending = replay.app->Label(Replay + "/Ending/Label");
        EXPECT_NE(ending.find(game.isWin ? "勝利！" : "敗北…"), std::string::npos) << ending;
        // A sample game ends by a King taken or by repetition: the match screen's caption comes first.
        const bool matchCaption =
            ending.starts_with(std::to_string(moves) + "手番目\n") || ending.starts_with("千日手\n");
        EXPECT_TRUE(matchCaption) << ending;
        replay.Back();
        EXPECT_FALSE(replay.app->IsShown(Replay + "/Ending"));
    }
}

TEST(ReplayScreen, BeforeTheFirstMoveNeitherPlayerIsHighlighted) {
    ReplayOf replay(WolfGame());
    auto* view = replay.app->Find(Replay).GetComponent<GameRecordView>();
    EXPECT_EQ(view->myNameImage->GetColor(), view->unHighlightColor);
    EXPECT_EQ(view->opponentNameImage->GetColor(), view->unHighlightColor);
    replay.Forward();
    // Compares two yes-or-no answers, so it holds when exactly one of the players is highlighted,
    // whoever moves first; both or neither would fail.
    EXPECT_NE(view->myNameImage->GetColor() == view->highlightColor,
              view->opponentNameImage->GetColor() == view->highlightColor)
        << "the mover of the first move, alone";
    replay.Back();
    EXPECT_EQ(view->myNameImage->GetColor(), view->unHighlightColor);
    EXPECT_EQ(view->opponentNameImage->GetColor(), view->unHighlightColor);
}

TEST(ReplayScreen, SteppingBackRestoresWhatEachStepChanged) {
    struct Case {
        const char* what;
        GameLog game;
        int forward;
        const char* before;  // after `forward` presses
        const char* after;   // after one press of back
    };
    // The first case, traced: with the third move the player's Night goes from cell 8 to cell 5,
    // where a hidden Wolf stands. The Wolf wins, shows itself as "w*", and the Night enters the
    // opponent's hand face down. One step back has to undo three things: the Night is on cell 8
    // again, cell 5 shows "?", and the hand is empty. In the second case the Wolf was already
    // revealed before its capture, so there it has to come back as "w*" and not as "?".
    const Case cases[] = {
        {"a Wolf's defence: the Night returns, the Wolf hides again", WolfGame(), 3,
         "? ? ?\n? . w*\n. ? .\nV K .\nH W T\nmy hand:\nother hand: ?\n",
         "? ? ?\n? . ?\n. ? N\nV K .\nH W T\nmy hand:\nother hand:\n"},
        {"the capture of a revealed Wolf: it returns revealed with the toggle off", WolfGame(), 7,
         "? ? ?\n? ? .\n. ? K\nV . .\nH W T\nmy hand: W\nother hand:\n",
         "? ? ?\n? ? .\n. ? w*\nV . K\nH W T\nmy hand:\nother hand:\n"},
        {"a drop: the Wolf goes back to the front of the hand", WolfGame(), 11,
         "? ? .\n? K ?\n. W .\nV ? .\nH W T\nmy hand: N\nother hand:\n",
         "? ? .\n? K ?\n. . .\nV ? .\nH W T\nmy hand: W N\nother hand:\n"},
        {"a Teller's unmasking: the Wolf returns hidden", TellerGame(), 4,
         "H K N\n. V W\n. ? .\nT ? .\n? ? ?\nmy hand: W\nother hand:\n",
         "H K N\n. V W\nT ? .\n? ? .\n? ? ?\nmy hand:\nother hand:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplayOf replay(c.game);
        replay.Forward(c.forward);
        EXPECT_EQ(ScreenDiagram(replay.app), c.before);
        replay.Back();
        EXPECT_EQ(ScreenDiagram(replay.app), c.after);
        // After three presses forward and one back the counters read "2手目 3手目".
        EXPECT_EQ(replay.Counters(),
                  std::to_string(c.forward - 1) + "手目 " + std::to_string(c.forward) + "手目");
    }
}

// The position after three moves, shown both ways. The revealed Wolf on cell 5 reads "w*" with the
// toggle on or off, while the Night in the opponent's hand changes between "N" and "?". The second
// press has to bring back exactly the face-down view.
TEST(ReplayScreen, TheToggleShowsTheOpponentsPiecesFaceUpTurnedTowardsHim) {
    ReplayOf replay(WolfGame());
    replay.Forward(3);
    replay.app->Tap(Replay + "/ToggleButton");
    EXPECT_EQ(ScreenDiagram(replay.app), "h k t\nn . w*\n. v .\nV K .\nH W T\nmy hand:\nother hand: N\n");
    replay.app->Tap(Replay + "/ToggleButton");
    EXPECT_EQ(ScreenDiagram(replay.app), "? ? ?\n? . w*\n. ? .\nV K .\nH W T\nmy hand:\nother hand: ?\n");
}

TEST(ReplayScreen, ASecondHandPlayersBoardIsTurnedSoThatHisPiecesStandAtTheBottom) {
    ReplayOf replay(TellerGame());
    const platform::Node& board = replay.app->Find(Replay + "/Board");
    EXPECT_FLOAT_EQ(board.Rotation(), 180.f);
    // His pieces stand on cells 0-5, which are now below cells 9-14, upright and face up.
    const float cell0 = replay.app->Find(Replay + "/Board/Cell0").CanvasCenter().y;
    // A smaller y is lower on the screen. A half turn reverses both axes, whereas flipping top and
    // bottom would leave x as it was; that is why x is compared as well.
    const float cell14 = replay.app->Find(Replay + "/Board/Cell14").CanvasCenter().y;
    EXPECT_LT(cell0, cell14);
    EXPECT_GT(replay.app->Find(Replay + "/Board/Cell0").CanvasCenter().x,
              replay.app->Find(Replay + "/Board/Cell14").CanvasCenter().x)
        << "turned, not mirrored: cell 0 is on the right";
    // The diagram goes by cell index, so his pieces fill its first two rows although they stand at
    // the bottom of the screen. The capitals show that they are upright there.
    EXPECT_EQ(ScreenDiagram(replay.app), "H K N\nT V W\n. . .\n? ? ?\n? ? ?\nmy hand:\nother hand:\n");
}

TEST(ReplayScreen, ClocksShowTheMoversTimeWithTheCountDownAsTimePlusTenAndHighlightTheMover) {
    ReplayOf replay(WolfGame());
    GameRecordView* view = replay.app->Find(Replay).GetComponent<GameRecordView>();
    replay.Forward(3);  // the player's Night at 97.25 s
    // 97.25 seconds are one minute and 37 seconds; the fraction is dropped.
    EXPECT_EQ(replay.app->Label(Replay + "/MyBar/Timer"), "01:37");
    EXPECT_EQ(replay.app->Label(Replay + "/OpponentBar/Timer"), "01:40") << "his last entry's value";
    EXPECT_EQ(view->myTimerImage->GetColor(), view->highlightColor);
    EXPECT_EQ(view->opponentTimerImage->GetColor(), view->unHighlightColor);
    EXPECT_EQ(view->myTimerLabel->GetColor(), platform::Color::Black());

    // Three moves were made above, so this reaches the tenth. In the count-down the label shows
    // the stored time plus ten: -3.5 + 10 = 6.5, shown as "00:06".
    replay.Forward(7);  // the opponent's Teller in the count-down, at -3.5 s
    EXPECT_EQ(replay.app->Label(Replay + "/OpponentBar/Timer"), "00:06");
    EXPECT_EQ(view->opponentNameImage->GetColor(), view->highlightColor);
    EXPECT_EQ(view->myNameImage->GetColor(), view->unHighlightColor);
    EXPECT_EQ(view->opponentNameLabel->GetColor(), platform::Color::Black());
    EXPECT_EQ(view->myNameLabel->GetColor(), platform::Color::White());
}

TEST(ReplayScreen, TheTitleButtonReturnsToTheHistoryOrToTheTitle) {
    ReplayOf replay(WolfGame());
    replay.app->Tap(Replay + "/TitleButton");
    EXPECT_TRUE(replay.app->IsShown(Screen("Result")));
    // VIEW_FROM is static and outlives the visit. If it were not cleared on leaving, the second
    // opening below would still find the history there and return to it instead of the title.
    EXPECT_EQ(GameRecordView::VIEW_FROM, Const::View::None);

    // As the result overlay opens it: the game just saved, the screen to return to left alone.
    GameRecordView::SetGameLog(WolfGame());
    ViewManager::ChangeView(Const::View::GameRecord);
    replay.app->Frames(2);
    replay.app->Tap(Replay + "/TitleButton");
    EXPECT_TRUE(replay.app->IsShown(AppHarness::Title));
}

TEST(ReplayScreen, ASavedGameTheBoardCannotReplayIsRefusedWithAMessage) {
    GameLog shortGame = WolfGame();
    // Five entries do not even cover the twelve layout pieces, so there is no opening to show.
    shortGame.logs.resize(5);
    GameLog misfit = WolfGame();
    misfit.logs[12] = M(MINE, 2, 6, 3);  // a step from an empty cell
    // One game fails in its layout and the other at its first move after a complete layout. Both
    // have to end the same way: a message, an empty board, and the history once the message is
    // closed.
    for (const GameLog& game : {shortGame, misfit}) {
        ReplayOf replay(game);
        EXPECT_EQ(DialogNames(replay.app), std::vector<std::string>{"MessageModal"});
        EXPECT_EQ(ScreenDiagram(replay.app), ". . .\n. . .\n. . .\n. . .\n. . .\nmy hand:\nother hand:\n");
        replay.app.Settle();
        replay.app->Tap("Modals/MessageModal/Panel/CloseButton");
        replay.app.Settle();
        EXPECT_TRUE(replay.app->IsShown(Screen("Result")));
        EXPECT_TRUE(replay.app.Dialogs().empty());
    }
}

}  // namespace
