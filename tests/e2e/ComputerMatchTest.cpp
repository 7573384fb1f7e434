// Matches against the computer in one whole app scene, driven by taps from the title through the
// computer-selection and layout screens to the match screen and its result: every way a match ends, the
// player's record against the level (never the rating), the history and the replay, and a computer that
// never runs out of time however slowly it thinks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "AppHarness.h"
#include "ScreenTests.h"
#include "computer/ComputerMatch.h"
#include "computer/ComputerRecord.h"
#include "ingame/IngameView.h"
#include "online/PutPieceView.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"
#include "rules/Observation.h"
#include "rules/Position.h"
#include "rules/Strategy.h"

namespace {

using V = Const::View;
using Computer::Level;

const std::string Title = AppHarness::Title;
const std::string Select = AppHarness::Screen("SelectComputer");
const std::string Layout = AppHarness::Screen("PutPiece");
const std::string Ingame = AppHarness::Screen("Ingame");
const std::string ResultPanel = Ingame + "/IngameResult/Panel";
const std::string Replay = AppHarness::Screen("GameRecord");
const char* const StartingLayout = "0,0\n1,4\n2,5\n3,3\n4,1\n5,2";

// Steps one piece back and forth between two cells and never captures: with two of them a game repeats.
class Shuffler : public rules::Strategy {
  public:
    rules::Move Choose(const rules::Observation& seen, uint64_t, int32_t) override {
        rules::MoveList moves;
        rules::LegalMoves(seen, moves);
        const auto legal = [&](rules::Move move) { return std::ranges::find(moves, move) != moves.end(); };
        // 1. Back where its last step came from.
        for (auto entry = seen.record.rbegin(); entry != seen.record.rend(); ++entry) {
            if (entry->side != seen.self) continue;
            const rules::Move back = rules::Move::Step(entry->move.to, entry->move.from);
            if (!entry->move.IsDrop() && legal(back)) return back;
            break;
        }
        // 2. Else a step onto an empty cell that the piece can step back from.
        const rules::Position position = rules::StandInPosition(seen);
        for (const rules::Move move : moves) {
            if (move.IsDrop() || seen.kinds[static_cast<size_t>(move.to)] != -1) continue;
            rules::Position after = position;
            rules::History history;
            rules::Apply(after, history, move);
            if (rules::Targets(after, move.to) & (1u << move.from)) return move;
        }
        return moves[0];
    }
};

// Thinks four times its budget unless cut short: far longer than the clock allows at half a second a
// frame.
class Stalling : public rules::Strategy {
  public:
    rules::Move Choose(const rules::Observation& seen, uint64_t, int32_t budgetMs) override {
        const double start = Now();
        while (Now() - start < 4.0 * budgetMs) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rules::MoveList moves;
        rules::LegalMoves(seen, moves);
        return moves[0];
    }
};

// What the player does on his turn: a move, or nothing (he waits).
using Policy = std::function<std::optional<rules::Move>(const IngameMatch&)>;

Policy ByStrategy(std::shared_ptr<rules::Strategy> strategy, uint64_t seed) {
    return [strategy, seed](const IngameMatch& match) -> std::optional<rules::Move> {
        Result<rules::Observation> seen = rules::Observation::Of(match.Log().Log(), match.GetMyType());
        if (!seen) return std::nullopt;
        return strategy->Choose(seen.Value(), seed + static_cast<uint64_t>(match.Board()->turnCount), 0);
    };
}

class ComputerMatchTest : public ::testing::Test {
  protected:
    explicit ComputerMatchTest(float frameSeconds = 1.f / 60)
        : app(AppHarnessOptions{.savedBefore =
                                    [](Prefs& prefs) {
                                        screentests::Saved({}, screentests::Played("はるか", 5))(prefs);
                                        prefs.SetString(Const::SaveKeys::PieceLayout(), StartingLayout);
                                        prefs.SetInt(Const::SaveKeys::ComputerWins("strong"), 3);
                                        prefs.SetInt(Const::SaveKeys::ComputerLosses("strong"), 2);
                                    },
                                .frameSeconds = frameSeconds}) {
        app->Frames(1);
        view = IngameView::I;
        computer = ComputerMatch::I;
        const PlayerStats& me = DataManager::I->playerStats;
        rateBefore = me.userRate.GetCurrentRate();
        battlesBefore = me.battleCount();
        winsBefore = me.winCount();
    }

    // Plays `strategy` for every level (unset: the levels' own).
    void ComputerPlays(std::function<std::unique_ptr<rules::Strategy>()> strategy) {
        computer->makeStrategy = [strategy](Level) { return strategy(); };
    }

    // Closes an interstitial the last result left up, as a player would, once it offers its close button.
    void CloseInterstitial() {
        if (!app->IsShown("Ads/Interstitial")) return;
        ASSERT_TRUE(app->AdvanceUntil([&] { return app->IsShown("Ads/Interstitial/CloseButton"); }, 10));
        app->Tap("Ads/Interstitial/CloseButton");
        app.Settle();
    }
    void TapComputerButton() {
        ASSERT_NO_FATAL_FAILURE(CloseInterstitial());
        app->Tap(Title + "/ComputerButton");
    }

    // From the title through the selection and the layout to a running match against `level`.
    void StartFromTitle(Level level, const char* row) {
        TapComputerButton();
        app.Settle();
        ASSERT_EQ(app.Views().CurrentView()->viewType(), V::SelectComputer);
        app->Tap(Select + "/Levels/" + row + "/PlayButton");
        app->Frames(2);
        ASSERT_EQ(app.Views().CurrentView()->viewType(), V::PutPiece);
        EXPECT_EQ(PutPieceView::GameMode, Const::GameMode::Computer);
        EXPECT_EQ(Computer::ChosenLevel, level);
        StartFromLayout();
    }
    void StartFromLayout() {
        ASSERT_NO_FATAL_FAILURE(CloseInterstitial());
        app->Tap(Layout + "/MatchButton");
        app->Frames(1);
        ASSERT_EQ(app.Views().CurrentView()->viewType(), V::Ingame);
        ASSERT_TRUE(app->AdvanceUntil([&] { return Match().isPlaying(); }, 30));
    }

    IngameMatch& Match() { return *computer->PlayerMatch(); }
    const IngameMatch& TheirMatch() { return computer->Opponent()->Match(); }
    bool ResultShown() { return view->overlays.result->IsShown(); }
    bool HeadlineWin() { return app->IsShown(ResultPanel + "/WinContents"); }

    static std::string CellPath(int32_t cell, const char* part) {
        return Ingame + "/Board/Cell" + std::to_string(cell) + "/" + part;
    }

    // The move by taps, as the player plays it.
    void Tap(const rules::Move& move) {
        if (move.IsDrop()) {
            HandView& hand = *view->myHands;
            if (hand.scroll && hand.scroll->ScrollRange().x > 0) {
                const float viewport = hand.scroll->GetNode().Size().x;
                const float offset = hand.slotWidth * (static_cast<float>(move.hand) + 0.5f) - viewport / 2;
                hand.scroll->SetHorizontalValue(std::clamp(offset / hand.scroll->ScrollRange().x, 0.f, 1.f));
                app->Frames(1);
            }
            app->Tap(Ingame + "/MyHands/Viewport/Content/Slot" + std::to_string(move.hand) + "/Frame/Piece");
        } else {
            app->Tap(CellPath(move.from, "Piece"));
        }
        app->Tap(CellPath(move.to, "Highlight"));
    }

    // Plays by `policy` on each of the player's turns until the result shows; every frame, the computer's
    // clock has time left.
    bool PlayToResult(const Policy& policy, int maxFrames = 60000) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (ResultShown()) {
                app->Frames(1);  // the frame in which the record counts it
                return true;
            }
            if (computer->Opponent()) {
                EXPECT_GT(TheirMatch().MyTimer().time(), -IngameMatch::defaultCountDownToSec);
            }
            IngameMatch& match = Match();
            if (policy && match.isPlaying() && match.IsMyTurn(match.GetMyType())) {
                const int32_t turn = match.Board()->turnCount;
                if (const std::optional<rules::Move> move = policy(match)) {
                    Tap(*move);
                    EXPECT_TRUE(match.Board()->turnCount > turn || !match.isPlaying())
                        << "the move was taken";
                    if (::testing::Test::HasFailure()) return false;
                    continue;
                }
            }
            app->Frames(1);
        }
        return false;
    }

    // The side whose King is no longer on the player's board, NONE while both stand.
    Cell::PIECE_TYPE KingTakenSide() {
        for (Cell::PIECE_TYPE side : {Cell::PIECE_TYPE::MINE, Cell::PIECE_TYPE::OPPONENT}) {
            bool standing = false;
            for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
                const Cell& c = Match().Board()->GetCellByIndex(cell);
                standing |= c.currentType == side && c.id == static_cast<int32_t>(Const::Piece::King);
            }
            if (!standing) return side;
        }
        return Cell::PIECE_TYPE::NONE;
    }

    // Neither the rating nor the counted battles and wins moved.
    void ExpectNotRated() {
        const PlayerStats& me = DataManager::I->playerStats;
        EXPECT_EQ(me.userRate.GetCurrentRate(), rateBefore);
        EXPECT_EQ(me.battleCount(), battlesBefore);
        EXPECT_EQ(me.winCount(), winsBefore);
        EXPECT_EQ(Prefs::Shared().GetString(Const::SaveKeys::Stats(), ""),
                  DataManager::I->playerStats.ToJsonText());
    }

    AppHarness app;
    IngameView* view = nullptr;
    ComputerMatch* computer = nullptr;
    int32_t rateBefore = 0;
    int32_t battlesBefore = 0;
    int32_t winsBefore = 0;
};

TEST_F(ComputerMatchTest, TheSelectionShowsEachLevelsRecordAndStartsAMatchThroughTheLayout) {
    TapComputerButton();
    app.Settle();
    EXPECT_EQ(app->PlainLabel(Select + "/Levels/Easy/Name"), "やさしい");
    EXPECT_EQ(app->PlainLabel(Select + "/Levels/Normal/Name"), "ふつう");
    EXPECT_EQ(app->PlainLabel(Select + "/Levels/Strong/Name"), "つよい");
    EXPECT_EQ(app->PlainLabel(Select + "/Levels/Easy/Record"), "0勝 0敗");
    EXPECT_EQ(app->PlainLabel(Select + "/Levels/Strong/Record"), "3勝 2敗");
    app->Tap(Select + "/ToTitleButton");
    app.Settle();
    ComputerPlays([] { return rules::MakeStrategy("random"); });
    ASSERT_NO_FATAL_FAILURE(StartFromTitle(Level::Strong, "Strong"));
    EXPECT_EQ(app->PlainLabel(Ingame + "/OpponentBar/NamePanel/Name"), "COM・つよい");
    EXPECT_EQ(app->PlainLabel(Ingame + "/MyBar/NamePanel/Name"), "はるか");
    EXPECT_NE(Match().GetMyType(), TheirMatch().GetMyType());
    EXPECT_EQ(TheirMatch().Log().Log().size(), Match().Log().Log().size()) << "both layouts placed on both";
}

// Matches against the one-ply player, one after another from the result, until the player has taken the
// computer's King once and lost his own once: each counted against the level, none rated, each in the
// history under the computer's name and level.
TEST_F(ComputerMatchTest, AKingTakenEitherWayCountsAgainstTheLevelAndIsKeptForTheReplay) {
    ComputerPlays([] { return rules::MakeStrategy("greedy"); });
    auto greedy = std::shared_ptr<rules::Strategy>(rules::MakeStrategy("greedy"));
    bool won = false, lost = false;
    ComputerRecord::Tally expected;
    std::set<std::vector<int32_t>> layouts;  // the computer's, kind per slot
    ASSERT_NO_FATAL_FAILURE(StartFromTitle(Level::Normal, "Normal"));
    for (int match = 0; match < 8 && !(won && lost); ++match) {
        if (match > 0) {
            app->Tap(ResultPanel + "/ReMatchButton");
            app->Frames(2);
            ASSERT_EQ(app.Views().CurrentView()->viewType(), V::PutPiece);
            ASSERT_NO_FATAL_FAILURE(StartFromLayout());
        }
        const size_t stored = MatchResult::Logs().size();
        std::vector<int32_t> kinds;
        for (const LayoutPiece& piece : computer->Opponent()->Layout()) kinds.push_back(piece.kind);
        layouts.insert(kinds);
        ASSERT_TRUE(PlayToResult(ByStrategy(greedy, 100 + static_cast<uint64_t>(match))));
        const Cell::PIECE_TYPE taken = KingTakenSide();
        ASSERT_NE(taken, Cell::PIECE_TYPE::NONE) << "the match ended by a King capture";
        const bool win = taken != Match().GetMyType();
        EXPECT_EQ(Match().ShownResult(), win);
        EXPECT_EQ(HeadlineWin(), win);
        ASSERT_TRUE(app->AdvanceUntil([&] { return TheirMatch().ShownResult().has_value(); }, 10));
        EXPECT_EQ(TheirMatch().ShownResult(), !win) << "the computer's side saw the other result";
        (win ? won : lost) = true;
        (win ? expected.wins : expected.losses) += 1;
        EXPECT_EQ(ComputerRecord::Of(Level::Normal), expected);
        EXPECT_EQ(ComputerRecord::Of(Level::Strong), (ComputerRecord::Tally{3, 2})) << "another level's";
        ExpectNotRated();
        ASSERT_EQ(MatchResult::Logs().size(), stored + 1);
        const GameLog& kept = MatchResult::Logs().back();
        EXPECT_EQ(kept.IsWin(), win);
        EXPECT_EQ(kept.Opponent().name, "COM・ふつう");
        EXPECT_EQ(kept.Log().size(), Match().Log().Log().size());
        EXPECT_NE(app->PlainLabel(ResultPanel + "/RateLabel").find("コンピューター対戦"), std::string::npos);
    }
    EXPECT_TRUE(won && lost) << "both ways within eight matches";
    EXPECT_GT(layouts.size(), 1u) << "the computer does not always start alike";

    // The last match from its result in the replay, to its end.
    const size_t entries = Match().Log().Log().size();
    app->Tap(ResultPanel + "/GameRecordButton");
    app.Settle();
    ASSERT_NO_FATAL_FAILURE(CloseInterstitial());
    ASSERT_EQ(app.Views().CurrentView()->viewType(), V::GameRecord);
    EXPECT_FALSE(computer->IsRunning()) << "leaving the result ends the computer match";
    EXPECT_NE(view->match, computer->PlayerMatch()) << "the match screen is the room's again";
    EXPECT_EQ(app->PlainLabel(Replay + "/OpponentBar/Name"), "COM・ふつう");
    for (size_t i = 12; i < entries; ++i) app->Tap(Replay + "/ForwardButton");
    app.Settle();
    EXPECT_TRUE(app->IsShown(Replay + "/Ending"));
    app->Tap(Replay + "/TitleButton");
    app.Settle();
    TapComputerButton();
    app.Settle();
    EXPECT_EQ(app->PlainLabel(Select + "/Levels/Normal/Record"),
              std::to_string(expected.wins) + "勝 " + std::to_string(expected.losses) + "敗");
}

// The computer steps a piece to and fro, and so does the player: the fourth repetition loses for both.
TEST_F(ComputerMatchTest, AFourthRepetitionLosesForBothSides) {
    ComputerPlays([] { return std::make_unique<Shuffler>(); });
    ASSERT_NO_FATAL_FAILURE(StartFromTitle(Level::Easy, "Easy"));
    ASSERT_TRUE(PlayToResult(ByStrategy(std::make_shared<Shuffler>(), 1)));
    EXPECT_EQ(KingTakenSide(), Cell::PIECE_TYPE::NONE);
    EXPECT_EQ(Match().ShownResult(), false);
    ASSERT_TRUE(app->AdvanceUntil([&] { return TheirMatch().ShownResult().has_value(); }, 10));
    EXPECT_EQ(TheirMatch().ShownResult(), false) << "the computer lost as well";
    // The position after the first move stands again after every fourth: for the fourth time after the
    // thirteenth.
    EXPECT_EQ(Match().Board()->turnCount, 13);
    EXPECT_EQ(ComputerRecord::Of(Level::Easy), (ComputerRecord::Tally{0, 1}));
    ExpectNotRated();
}

// The player lets his clock run: his time is up, the computer wins.
TEST_F(ComputerMatchTest, ThePlayersTimeUpIsALoss) {
    ComputerPlays([] { return rules::MakeStrategy("random"); });
    ASSERT_NO_FATAL_FAILURE(StartFromTitle(Level::Strong, "Strong"));
    ASSERT_TRUE(PlayToResult(nullptr, 20000));
    EXPECT_EQ(KingTakenSide(), Cell::PIECE_TYPE::NONE);
    EXPECT_EQ(Match().ShownResult(), false);
    EXPECT_LE(Match().MyTimer().time(), -IngameMatch::defaultCountDownToSec);
    EXPECT_GT(TheirMatch().MyTimer().time(), -IngameMatch::defaultCountDownToSec);
    EXPECT_EQ(ComputerRecord::Of(Level::Strong), (ComputerRecord::Tally{3, 3}));
    ExpectNotRated();
}

TEST_F(ComputerMatchTest, SurrenderIsALossAndTheComputerLeavingAWin) {
    ComputerPlays([] { return rules::MakeStrategy("random"); });
    struct Case {
        const char* name;
        std::function<void()> end;
        bool win;
    };
    const Case cases[] = {
        {"surrender",
         [&] {
             app->Tap(Ingame + "/SurrenderButton");
             const std::string accept = "Modals/SurrenderModal/Panel/AcceptButton";
             ASSERT_TRUE(app->AdvanceUntil([&] { return app->IsShown(accept); }, 5));
             app.Settle();
             app->Tap(accept);
         },
         false},
        {"the computer leaves", [&] { computer->Pair()->Leave(computer->Pair()->Second()); }, true},
    };
    ComputerRecord::Tally expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartFromTitle(Level::Easy, "Easy"));
        c.end();
        ASSERT_TRUE(PlayToResult(nullptr, 600));
        EXPECT_EQ(Match().ShownResult(), c.win);
        (c.win ? expected.wins : expected.losses) += 1;
        EXPECT_EQ(ComputerRecord::Of(Level::Easy), expected);
        ExpectNotRated();
        app->Tap(ResultPanel + "/TitleButton");
        app.Settle();
        EXPECT_FALSE(computer->IsRunning());
    }
}

// Nobody else's clock runs on in a match against the computer: while the surrender question is open, on
// either side's turn, neither clock moves and the computer does not play; declined, the match goes on.
TEST_F(ComputerMatchTest, TheMatchStandsStillWhileTheSurrenderQuestionIsOpen) {
    ComputerPlays([] { return rules::MakeStrategy("random"); });
    ASSERT_NO_FATAL_FAILURE(StartFromTitle(Level::Easy, "Easy"));
    const std::string question = "Modals/SurrenderModal/Panel";
    for (const bool computersTurn : {false, true}) {
        SCOPED_TRACE(computersTurn ? "the computer's turn" : "the player's turn");
        if (Match().IsMyTurn(Match().GetMyType()) == computersTurn) {
            if (computersTurn) {
                rules::MoveList moves;
                rules::LegalMoves(rules::Observation::Of(Match().Log().Log(), Match().GetMyType()).Value(),
                                  moves);
                Tap(moves[0]);
            } else {
                ASSERT_TRUE(app->AdvanceUntil([&] { return Match().IsMyTurn(Match().GetMyType()); }, 10));
            }
        }
        ASSERT_EQ(Match().IsMyTurn(Match().GetMyType()), !computersTurn);
        app->Tap(Ingame + "/SurrenderButton");
        ASSERT_TRUE(app->AdvanceUntil([&] { return app->IsShown(question + "/DenyButton"); }, 5));
        const float mine = Match().MyTimer().time();
        const float theirs = TheirMatch().MyTimer().time();
        const float theirsShown = Match().OtherTimer().time();
        const size_t entries = Match().Log().Log().size();
        app->Advance(20.f);
        EXPECT_EQ(Match().MyTimer().time(), mine);
        EXPECT_EQ(TheirMatch().MyTimer().time(), theirs);
        EXPECT_EQ(Match().OtherTimer().time(), theirsShown) << "as the player's screen shows it";
        EXPECT_EQ(Match().Log().Log().size(), entries) << "the computer waited";
        app->Tap(question + "/DenyButton");
        app.Settle();
        ASSERT_FALSE(ModalManager::IsOpened());
        if (computersTurn) {
            ASSERT_TRUE(app->AdvanceUntil([&] { return Match().Log().Log().size() > entries; }, 5))
                << "the computer plays on";
        } else {
            app->Advance(1.f);
            EXPECT_LT(Match().MyTimer().time(), mine) << "the player's clock runs on";
        }
    }
    EXPECT_FALSE(Match().ShownResult().has_value());
}

// Half a second a frame, and a strategy that answers only when cut short: the computer plays in haste
// each time before its clock runs out, move after move, through the main time into the count-down.
class FastClockComputerMatchTest : public ComputerMatchTest {
  protected:
    FastClockComputerMatchTest() : ComputerMatchTest(0.5f) {}
};

TEST_F(FastClockComputerMatchTest, TheComputerNeverRunsOutOfTime) {
    ComputerPlays([] { return std::make_unique<Stalling>(); });
    ASSERT_NO_FATAL_FAILURE(StartFromTitle(Level::Strong, "Strong"));
    // The player never captures, so that the match lasts.
    const Policy player = ByStrategy(std::make_shared<Shuffler>(), 7);
    // Until the computer has played a dozen moves in haste, or the match has ended otherwise; every frame
    // its clock has time left (PlayToResult).
    for (int frame = 0; frame < 40000 && computer->Opponent()->HurriedMoves() < 12 && !ResultShown();
         ++frame) {
        PlayToResult(player, 1);
        if (HasFailure()) return;
    }
    EXPECT_GT(computer->Opponent()->HurriedMoves(), 0);
    if (ResultShown()) {
        EXPECT_GT(TheirMatch().MyTimer().time(), -IngameMatch::defaultCountDownToSec) << "not the clock";
    } else {
        EXPECT_EQ(computer->Opponent()->HurriedMoves(), 12);
        EXPECT_TRUE(TheirMatch().MyTimer().isCountDown()) << "into the count-down";
    }
}

}  // namespace
