// The match screen of one app scene against a second controller without a screen, over the in-process
// channel pair: what the board, the marks, the tints and the hands show, and what taps and drags do. The
// shared clock moves only when the test moves it.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "AppHarness.h"
#include "ScreenTests.h"
#include "ingame/IngameView.h"
#include "ingame/LocalChannelPair.h"
#include "ingame/QuietOverlays.h"
#include "platform/Audio.h"
#include "platform/Services.h"
#include "rules/Const.h"
#include "shell/DataManagerComponent.h"

namespace {

using screentests::Played;
using screentests::Saved;

const std::string Ingame = AppHarness::Screen("Ingame");
const char* const StartingLayout = "0,0\n1,4\n2,5\n3,3\n4,1\n5,2";

// The seed of the match on the screen decides the first hand: with 2 the local player moves first, with 1
// second.
class IngameViewTest : public ::testing::TestWithParam<uint64_t> {
  protected:
    IngameViewTest()
        : app(AppHarnessOptions{.savedBefore = [](Prefs& prefs) {
              Saved({}, Played("はるか", 5))(prefs);
              prefs.SetString(Const::SaveKeys::PieceLayout(), StartingLayout);
          }}) {
        app->Frames(1);
        view = IngameView::I;
        mine = std::make_unique<IngameMatch>(pair.First(), *view, *view, GetParam());
        theirs = std::make_unique<IngameMatch>(pair.Second(), quietScreen, quietOverlays, GetParam() + 1);
        PlayerStats other = Played("たける", 9);
        pair.First().SetProperty("userData1", Played("はるか", 5).ToJsonText());
        pair.First().SetProperty("MINETimer", 120000);
        pair.First().SetProperty("OPPONENTTimer", 120000);
        pair.Second().SetProperty("userData2", other.ToJsonText());
        pair.Deliver();
        view->match = mine.get();
        ViewManager::ChangeView(Const::View::Ingame);
        theirs->Open({{0, 0}, {1, 4}, {2, 5}, {3, 3}, {4, 1}, {5, 2}});
        pair.Deliver();
        app->Advance(1.5f);  // the start overlay's wait
        pair.Deliver();
    }

    ~IngameViewTest() override { view->match = nullptr; }

    bool MyTurn() const { return mine->IsMyTurn(mine->GetMyType()); }
    std::string Cell(int32_t cell, const char* part) const {
        return Ingame + "/Board/Cell" + std::to_string(cell) + "/" + part;
    }
    PieceView& ViewOf(int32_t cell) { return *view->pieceViews[static_cast<size_t>(cell)]; }
    // A step of `side` on the board from `from` that lands on an empty cell.
    Step EmptyStep(IngameMatch& match) {
        for (const Step& step : match.Board()->GetLegalSteps(match.GetMyType()))
            if (match.Board()->GetCellByIndex(step.to).IsEmpty()) return step;
        ADD_FAILURE() << "no quiet step";
        return {};
    }
    void TheyStep(const Step& step) {
        ASSERT_FALSE(MyTurn());
        theirs->HighlightSelectables(step.from);
        ASSERT_TRUE(theirs->SendMove(step.to));
        pair.Deliver();
        app->Frames(2);
    }
    void ITap(const Step& step) {
        app->Tap(Cell(step.from, "Piece"));
        app->Tap(Cell(step.to, "Highlight"));
        pair.Deliver();
        app->Frames(2);
    }
    // Brings the match to the local player's turn with the opponent having moved once.
    void ToMyTurnHolding(size_t count, bool theyTake = true);
    // Plays (the local side by taps) until `done`: the local side takes what it can, the opponent too
    // when `theyTake`, but never a King.
    void PlayUntil(const std::function<bool()>& done, bool theyTake, uint32_t seed);
    void ToMyTurnHoldingAPiece() { ToMyTurnHolding(1); }
    Step ToMyTurnAfterTheirs() {
        if (MyTurn()) ITap(EmptyStep(*mine));
        const Step theirStep = EmptyStep(*theirs);
        TheyStep(theirStep);
        return theirStep;
    }

    AppHarness app;
    IngameView* view = nullptr;
    LocalChannelPair pair;
    IIngameScreen quietScreen;
    QuietOverlays quietOverlays;
    std::unique_ptr<IngameMatch> mine;
    std::unique_ptr<IngameMatch> theirs;
};

INSTANTIATE_TEST_SUITE_P(FirstHand, IngameViewTest, ::testing::Values(uint64_t{2}, uint64_t{1}),
                         [](const ::testing::TestParamInfo<uint64_t>& param) {
                             return param.param == 2 ? std::string("MovesFirst") : std::string("MovesSecond");
                         });

// The local player's pieces stand upright face up; the opponent's are backs turned towards him; the board
// (and each cell, so that the pieces stay upright) is turned for the player who moves second.
TEST_P(IngameViewTest, OwnPiecesShowTheirFacesAndTheOpponentsAreBacksTurnedTowardsThePlayer) {
    ASSERT_TRUE(mine->isPlaying());
    const bool second = mine->GetMyType() == Cell::PIECE_TYPE::OPPONENT;
    EXPECT_EQ(GetParam() == 1, second);
    EXPECT_EQ(view->gameBoardObject->Rotation(), second ? 180 : 0);
    const platform::Picture* back = ViewOf(0).defaultSprite;
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
        const ::Cell& c = mine->Board()->GetCellByIndex(cell);
        PieceView& shown = ViewOf(cell);
        EXPECT_EQ(shown.GetNode().Rotation(), second ? 180 : 0) << cell;
        EXPECT_EQ(shown.pieceImage->IsEnabled(), !c.IsEmpty()) << cell;
        if (c.IsEmpty()) continue;
        const bool own = c.currentType == mine->GetMyType();
        EXPECT_EQ(shown.pieceImage->GetPicture() == back, !own) << cell;
        EXPECT_EQ(shown.pieceImage->GetNode().Rotation(), own ? 0 : 180) << cell;
        EXPECT_EQ(shown.pieceButton->Interactable(), own) << cell;
    }
}

// The opponent's last step marks the cell it came from and greys the piece that made it; the local
// player's own step leaves that mark and his moved piece white.
TEST_P(IngameViewTest, TheOpponentsLastStepIsMarkedAndItsPieceGreyed) {
    const Step theirStep = ToMyTurnAfterTheirs();
    ASSERT_TRUE(MyTurn());
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
        EXPECT_EQ(app->IsShown(Cell(cell, "LastMoved")), cell == theirStep.from) << cell;
        EXPECT_EQ(ViewOf(cell).pieceImage->GetColor(),
                  cell == theirStep.to ? IngameView::LastMovedTint : IngameView::White)
            << cell;
    }
    const Step myStep = EmptyStep(*mine);
    ITap(myStep);
    EXPECT_TRUE(app->IsShown(Cell(theirStep.from, "LastMoved")));
    EXPECT_EQ(ViewOf(myStep.to).pieceImage->GetColor(), IngameView::White);
    EXPECT_EQ(ViewOf(theirStep.to).pieceImage->GetColor(), IngameView::LastMovedTint);
}

// A tap on a piece of the local player offers exactly the targets the rules allow; nothing is offered for
// an opponent's piece or while the opponent is to move.
TEST_P(IngameViewTest, APieceTapOffersItsTargetsOnlyOnTheOwnTurn) {
    if (!MyTurn()) {
        const int32_t own = EmptyStep(*mine).from;
        app->Tap(Cell(own, "Piece"));
        for (int32_t cell = 0; cell < GameBoard::countCell; ++cell)
            EXPECT_FALSE(app->IsShown(Cell(cell, "Highlight"))) << "the opponent is to move";
        EXPECT_FALSE(app->IsShown(Cell(own, "Selected")));
        TheyStep(EmptyStep(*theirs));
    }
    ASSERT_TRUE(MyTurn());
    for (int32_t from = 0; from < GameBoard::countCell; ++from) {
        if (mine->Board()->GetCellByIndex(from).currentType != mine->GetMyType()) continue;
        app->Tap(Cell(from, "Piece"));
        std::vector<int32_t> offered;
        for (int32_t cell = 0; cell < GameBoard::countCell; ++cell)
            if (app->IsShown(Cell(cell, "Highlight"))) offered.push_back(cell);
        std::vector<int32_t> legal = mine->Board()->GetLegalSteps(from);
        std::sort(legal.begin(), legal.end());
        EXPECT_EQ(offered, legal) << "from " << from;
        EXPECT_TRUE(app->IsShown(Cell(from, "Selected")));
    }
}

// A piece dragged onto an offered cell moves there on both phones; dropped elsewhere it goes back and
// nothing is sent.
TEST_P(IngameViewTest, APieceDraggedOntoAnOfferedCellMoves) {
    if (!MyTurn()) TheyStep(EmptyStep(*theirs));
    ASSERT_TRUE(MyTurn());
    const Step step = EmptyStep(*mine);
    const int32_t turn = mine->Board()->turnCount;
    // Dropped on the piece's own cell: not a target.
    app->Drag(Cell(step.from, "Piece"), {0, 40});
    app->Frames(2);
    EXPECT_EQ(mine->Board()->turnCount, turn);
    EXPECT_TRUE(ViewOf(step.from).pieceImage->IsEnabled());
    const platform::Vec2 by =
        app->Find(Cell(step.to, "Piece")).CanvasCenter() - app->Find(Cell(step.from, "Piece")).CanvasCenter();
    app->Drag(Cell(step.from, "Piece"), by);
    pair.Deliver();
    app->Frames(2);
    EXPECT_EQ(mine->Board()->turnCount, turn + 1);
    EXPECT_EQ(mine->Board()->GetCellByIndex(step.to).currentType, mine->GetMyType());
    EXPECT_EQ(theirs->Board()->GetCellByIndex(step.to), mine->Board()->GetCellByIndex(step.to));
    EXPECT_FALSE(app->IsShown(Ingame + "/DragGhost"));
}

// Plays (the local side by taps) until it is the local player's turn with `count` pieces in his hand: he
// takes what he can, the opponent too when `theyTake`, but never a King.
void IngameViewTest::ToMyTurnHolding(size_t count, bool theyTake) {
    PlayUntil([&] { return mine->Board()->myHands.size() >= count && MyTurn(); }, theyTake,
              GetParam() * 11 + count);
    ASSERT_TRUE(MyTurn());
    ASSERT_GE(mine->Board()->myHands.size(), count);
}

void IngameViewTest::PlayUntil(const std::function<bool()>& done, bool theyTake, uint32_t seed) {
    std::mt19937 random(seed);
    for (int moves = 0; moves < 160 && !done(); ++moves) {
        ASSERT_TRUE(mine->isPlaying()) << "the match ended first";
        IngameMatch& mover = MyTurn() ? *mine : *theirs;
        std::vector<Step> steps = mover.Board()->GetLegalSteps(mover.GetMyType());
        std::shuffle(steps.begin(), steps.end(), random);
        auto takes = [&](const Step& step) {
            const ::Cell& target = mover.Board()->GetCellByIndex(step.to);
            return target.currentType == OtherSide(mover.GetMyType()) &&
                   target.id != static_cast<int32_t>(Const::Piece::King);
        };
        if (&mover == mine.get() || theyTake) {
            std::stable_partition(steps.begin(), steps.end(), takes);
        } else {
            std::stable_partition(steps.begin(), steps.end(), [&](const Step& step) { return !takes(step); });
        }
        auto quiet = std::find_if(steps.begin(), steps.end(), [&](const Step& step) {
            return mover.Board()->GetCellByIndex(step.to).id != static_cast<int32_t>(Const::Piece::King);
        });
        ASSERT_NE(quiet, steps.end());
        if (&mover == mine.get()) {
            ITap(*quiet);
        } else {
            TheyStep(*quiet);
        }
    }
    ASSERT_TRUE(done());
}

// A piece taken goes to the local hand row; a tap on it offers every empty cell and a tap on one puts it
// there, out of the hands on both phones. The opponent's row shows as many backs as he holds.
TEST_P(IngameViewTest, AHandPieceIsPutOnAnEmptyCellByTaps) {
    const std::string hands = Ingame + "/MyHands/Viewport/Content/Slot";
    ASSERT_NO_FATAL_FAILURE(ToMyTurnHoldingAPiece());
    ASSERT_TRUE(MyTurn());
    const size_t held = mine->Board()->myHands.size();
    ASSERT_GT(held, 0u);
    for (size_t b = 0; b < 4; ++b) EXPECT_EQ(app->IsShown(hands + std::to_string(b)), b < held) << b;
    const std::string theirHands = Ingame + "/OtherHands/Viewport/Slot";
    for (size_t b = 0; b < 6; ++b) {
        EXPECT_EQ(app->IsShown(theirHands + std::to_string(b)), b < mine->Board()->otherHands.size()) << b;
        if (b < mine->Board()->otherHands.size()) {
            EXPECT_EQ(app->Find(theirHands + std::to_string(b) + "/Frame/Piece")
                          .GetComponent<platform::Image>()
                          ->GetPicture(),
                      ViewOf(0).defaultSprite);
        }
    }
    EXPECT_EQ(app->IsShown(Ingame + "/MyHands/ScrollRight"), held > 4);

    app->Tap(hands + "0/Frame/Piece");
    EXPECT_TRUE(app->IsShown(hands + "0/Frame/Selected"));
    int32_t target = -1;
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
        const bool empty = mine->Board()->GetCellByIndex(cell).IsEmpty();
        EXPECT_EQ(app->IsShown(Cell(cell, "Highlight")), empty) << cell;
        if (empty && target < 0) target = cell;
    }
    const int32_t kind = mine->Board()->myHands.front()->id;
    app->Tap(Cell(target, "Highlight"));
    pair.Deliver();
    app->Frames(2);
    EXPECT_EQ(mine->Board()->myHands.size(), held - 1);
    EXPECT_EQ(theirs->Board()->otherHands.size(), held - 1);
    EXPECT_EQ(mine->Board()->GetCellByIndex(target).id, kind);
    EXPECT_EQ(mine->Board()->GetCellByIndex(target), theirs->Board()->GetCellByIndex(target));
    EXPECT_EQ(ViewOf(target).pieceImage->GetPicture(), ViewOf(target).pieceSprite[static_cast<size_t>(kind)]);
}

// A hand piece dragged up onto an empty cell is put there.
TEST_P(IngameViewTest, AHandPieceDraggedOntoAnEmptyCellIsPut) {
    ASSERT_NO_FATAL_FAILURE(ToMyTurnHoldingAPiece());
    const size_t held = mine->Board()->myHands.size();
    int32_t target = -1;
    for (int32_t cell = GameBoard::countCell - 1; cell >= 0 && target < 0; --cell)
        if (mine->Board()->GetCellByIndex(cell).IsEmpty()) target = cell;
    ASSERT_GE(target, 0);
    const std::string slot = Ingame + "/MyHands/Viewport/Content/Slot0/Frame/Piece";
    const platform::Vec2 by =
        app->Find(Cell(target, "Piece")).CanvasCenter() - app->Find(slot).CanvasCenter();
    app->Drag(slot, by);
    pair.Deliver();
    app->Frames(2);
    EXPECT_EQ(mine->Board()->myHands.size(), held - 1);
    EXPECT_EQ(mine->Board()->GetCellByIndex(target).currentType, mine->GetMyType());
    EXPECT_EQ(mine->Board()->GetCellByIndex(target), theirs->Board()->GetCellByIndex(target));
}

// The local hand row hints that it scrolls while it holds more than four pieces, and scrolls sideways to
// its last one.
TEST_P(IngameViewTest, TheHandRowHintsThatItScrollsWithMoreThanFourPieces) {
    const std::string hint = Ingame + "/MyHands/ScrollRight";
    EXPECT_FALSE(app->IsShown(hint));
    ASSERT_NO_FATAL_FAILURE(ToMyTurnHolding(5, false));
    const size_t held = mine->Board()->myHands.size();
    EXPECT_TRUE(app->IsShown(hint)) << held << " pieces";
    EXPECT_TRUE(app->IsShown(Ingame + "/MyHands/ScrollLeft"));
    platform::ScrollView& scroll = *view->myHands->scroll;
    EXPECT_GT(scroll.ScrollRange().x, 0);
    app->Drag(Ingame + "/MyHands/Viewport", {-600, 0});
    app->Advance(1);
    EXPECT_GT(scroll.HorizontalValue(), 0.5f) << "scrolled towards the last piece";
    EXPECT_EQ(mine->Board()->turnCount % 2 == 0, mine->GetMyType() == Cell::PIECE_TYPE::MINE)
        << "a sideways drag puts nothing";
}

// The clock of the side to move counts down on the shared clock: minutes and seconds, then in its last ten
// seconds (and in the count-down after the main time) a bare number with the count-down animation; the
// panels of the side to move are lit.
TEST_P(IngameViewTest, TheMoversClockCountsDownOnTheSharedClock) {
    if (!MyTurn()) TheyStep(EmptyStep(*theirs));
    ASSERT_TRUE(MyTurn());
    EXPECT_EQ(view->myNameImage->GetColor(), view->highlightColor);
    EXPECT_EQ(view->opponentNameImage->GetColor(), view->unHighlightColor);
    EXPECT_EQ(view->myTimerLabel->GetColor(), platform::Color::Black());
    const struct {
        int32_t elapsedMs;
        const char* label;
        const char* state;
    } cases[] = {
        {0, "02:00", "Idle"},  {500, "01:59", "Idle"},     {109600, "10", "CountDown"},
        {119600, "0", "Idle"}, {120500, "9", "CountDown"},
    };
    int32_t elapsed = 0;
    for (const auto& c : cases) {
        pair.AdvanceClock(c.elapsedMs - elapsed);
        elapsed = c.elapsedMs;
        app->Frames(1);
        EXPECT_EQ(app->PlainLabel(Ingame + "/MyBar/TimerPanel/Timer"), c.label) << c.elapsedMs << " ms";
        EXPECT_EQ(view->myTimerAnim->CurrentState(), c.state) << c.elapsedMs << " ms";
        EXPECT_EQ(app->PlainLabel(Ingame + "/OpponentBar/TimerPanel/Timer"), "02:00")
            << "the waiting clock stays";
    }
    // The step passes the turn: the panels change sides, and the waiting side in count-down shows the ten
    // seconds its next turn starts with.
    ITap(EmptyStep(*mine));
    EXPECT_EQ(view->myNameImage->GetColor(), view->unHighlightColor);
    EXPECT_EQ(view->opponentNameImage->GetColor(), view->highlightColor);
    EXPECT_EQ(app->PlainLabel(Ingame + "/MyBar/TimerPanel/Timer"), "10");
    EXPECT_EQ(view->myTimerAnim->CurrentState(), "Idle");
}

// Against a person the shared clock runs on for both players: the surrender question stops no clock of an
// online match (a match against the computer stands still instead).
TEST_P(IngameViewTest, TheSurrenderQuestionStopsNoClockOfAnOnlineMatch) {
    if (!MyTurn()) TheyStep(EmptyStep(*theirs));
    ASSERT_TRUE(MyTurn());
    app->Tap(Ingame + "/SurrenderButton");
    app.Settle();
    ASSERT_TRUE(app->IsShown("Modals/SurrenderModal/Panel/DenyButton"));
    const float before = mine->MyTimer().time();
    pair.AdvanceClock(5000);
    app->Frames(1);
    EXPECT_NEAR(before - mine->MyTimer().time(), 5.f, 1e-3f);
    app->Tap("Modals/SurrenderModal/Panel/DenyButton");
    app.Settle();
    EXPECT_TRUE(mine->isPlaying());
}

// A window left alone still runs its frames while the match plays (its clocks move, a time-up is found);
// once the match is over it may sleep until the next input again.
TEST_P(IngameViewTest, TheFrameLoopKeepsRunningWhileTheMatchPlaysAndOnlyThen) {
    app->Advance(3);  // the start and turn banners have finished
    ASSERT_TRUE(mine->isPlaying());
    EXPECT_TRUE(app->GetScene().IsBusy()) << "no input, yet frames are needed";
    mine->Surrender();
    pair.Deliver();
    app->Advance(6);  // the result has settled
    ASSERT_FALSE(mine->isPlaying());
    EXPECT_FALSE(view->IsKeptAwake());
}

// An opponent's Wolf revealed by an attack shows its revealed face, turned towards the local player.
TEST_P(IngameViewTest, ARevealedWolfOfTheOpponentShowsItsFaceTurnedTowardsThePlayer) {
    auto revealed = [&]() -> int32_t {
        for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
            const ::Cell& c = mine->Board()->GetCellByIndex(cell);
            if (c.currentType != mine->GetOpponentType() || c.id != static_cast<int32_t>(Const::Piece::Wolf))
                continue;
            if (mine->Board()->GetPieceByCellsIndex(cell)->isShowing) return cell;
        }
        return -1;
    };
    ASSERT_NO_FATAL_FAILURE(PlayUntil([&] { return revealed() >= 0; }, false, GetParam() * 17));
    const int32_t cell = revealed();
    PieceView& shown = ViewOf(cell);
    EXPECT_EQ(shown.pieceImage->GetPicture(), shown.wolfShowing);
    EXPECT_EQ(shown.pieceImage->GetNode().Rotation(), 180);
}

// The match screen's sounds: the opening, a step, the turn banner at each turn start while the match is
// played, and the beats of the count-down.
TEST_P(IngameViewTest, TheScreenSoundsItsMoments) {
    const std::vector<std::string>& played = app->GetServices().GetAudio().Effects().History();
    auto count = [&](const char* clip) { return std::count(played.begin(), played.end(), clip); };
    EXPECT_GE(count("SE/Start"), 1);
    if (!MyTurn()) TheyStep(EmptyStep(*theirs));
    const auto moves = count("SE/PieceMove"), ticks = count("SE/TurnTick");
    ITap(EmptyStep(*mine));
    app->Advance(0.5f);
    EXPECT_EQ(count("SE/PieceMove"), moves + 1);
    EXPECT_EQ(count("SE/TurnTick"), ticks + 1) << "the banner of the opponent's turn";
    TheyStep(EmptyStep(*theirs));
    ASSERT_TRUE(MyTurn());
    const auto beats = count("SE/TimerTick");
    pair.AdvanceClock(112000);
    app->Advance(2.2f);
    EXPECT_GE(count("SE/TimerTick"), beats + 2) << "a beat each second of the count-down";
}

// The local King steps onto the opponent's hidden Wolf: the Wolf takes it, the match is lost here, and the
// end caption names the Wolf as the winning piece.
TEST_P(IngameViewTest, AKingSteppingOntoAHiddenWolfLosesTheMatch) {
    auto kingOntoWolf = [&]() -> std::optional<Step> {
        if (!MyTurn()) return std::nullopt;
        for (const Step& step : mine->Board()->GetLegalSteps(mine->GetMyType())) {
            const ::Cell& from = mine->Board()->GetCellByIndex(step.from);
            const ::Cell& to = mine->Board()->GetCellByIndex(step.to);
            if (from.id != static_cast<int32_t>(Const::Piece::King) ||
                to.id != static_cast<int32_t>(Const::Piece::Wolf) ||
                to.currentType != mine->GetOpponentType())
                continue;
            if (!mine->Board()->GetPieceByCellsIndex(step.to)->isShowing) return step;
        }
        return std::nullopt;
    };
    ASSERT_NO_FATAL_FAILURE(PlayUntil([&] { return kingOntoWolf().has_value(); }, false, GetParam() * 23));
    ITap(*kingOntoWolf());
    app->Advance(3);
    EXPECT_EQ(mine->ShownResult(), false);
    EXPECT_TRUE(app->IsShown(Ingame + "/IngameResult/Panel/LoseContents"));
    const std::string caption = view->overlays.endAnimation->text->GetText();
    EXPECT_NE(
        caption.find(DataManagerComponent::Texts().GetPieceName(static_cast<int32_t>(Const::Piece::Wolf))),
        std::string::npos)
        << caption;
}

}  // namespace

namespace {

// Where the speech bubbles show on each screen shape: over no cell of the board, no hand row, no clock and
// no button, so that a phrase never hides what the player needs to see.
class SpeechBubbleLayout : public ::testing::TestWithParam<const char*> {};

// Canvas units between a bubble and the screen's edge, at the least.
constexpr float BubbleEdgeMargin = 16;

bool Overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

TEST_P(SpeechBubbleLayout, TheBubblesCoverNoCellHandRowClockOrButton) {
    AppHarnessOptions options;
    options.device = GetParam();
    AppHarness app(std::move(options));
    app->Frames(1);
    app.Run([] {
        ViewManager::ChangeView(Const::View::Ingame);
        IngameView::I->overlays.mySerif->SetSerif(0);
        IngameView::I->overlays.opponentSerif->SetSerif(6);
    });
    app->Advance(0.5f);  // grown to full size
    std::vector<std::string> covered = {"MyHands",          "OtherHands",
                                        "MyBar/TimerPanel", "OpponentBar/TimerPanel",
                                        "HelpButton",       "SurrenderButton"};
    for (int32_t cell = 0; cell < 15; ++cell) covered.push_back("Board/Cell" + std::to_string(cell));
    for (const char* bubble : {"MySerif", "OpponentSerif"}) {
        ASSERT_TRUE(app->IsShown(Ingame + "/" + bubble)) << bubble;
        const platform::Rect shown = app->Find(Ingame + "/" + bubble).CanvasBounds();
        for (const std::string& part : covered) {
            EXPECT_FALSE(Overlap(shown, app->Find(Ingame + "/" + part).CanvasBounds()))
                << bubble << " covers " << part;
        }
        EXPECT_TRUE(app->Find(Ingame).CanvasBounds().Contains(shown.min) &&
                    app->Find(Ingame).CanvasBounds().Contains(shown.max))
            << bubble << " is on the screen";
        // Clear of the screen's top and bottom edges, alike on every device.
        const float screenTop = app->Find(Ingame).GetScene().CanvasSize().y;
        EXPECT_GE(shown.min.y, BubbleEdgeMargin) << bubble << " above the bottom edge";
        EXPECT_LE(shown.max.y, screenTop - BubbleEdgeMargin) << bubble << " below the top edge";
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, SpeechBubbleLayout,
                         ::testing::Values("desktop", "iphone-x", "android", "tablet"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
