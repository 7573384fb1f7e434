// The result overlay: what a result records for rated and friend matches, the rating gauge's count, and
// the three ways out.
#include <gtest/gtest.h>

#include <algorithm>

#include "StageHarness.h"
#include "ingame/OverlayText.h"
#include "records/GameRecordView.h"
#include "shell/AdEvent.h"

namespace {

struct Outcome {
    int32_t rate;
    int32_t wins;
    std::optional<int64_t> matchComplete;
    std::size_t stored;
    bool storedWin;
};

Outcome OutcomeOf(StageHarness& s) {
    Prefs& prefs = Prefs::Shared();
    std::optional<int64_t> complete;
    if (prefs.HasKey(Const::SaveKeys::MatchComplete()))
        complete = prefs.GetInt(Const::SaveKeys::MatchComplete(), -1);
    const auto logs = MatchResult::Logs();
    // What is stored, not only what is held: read the record back from the store.
    const PlayerStats stored =
        PlayerStats::FromJsonText(prefs.GetString(Const::SaveKeys::Stats(), "")).Value();
    EXPECT_EQ(stored.userRate.currentRate, s.Me().userRate.currentRate);
    EXPECT_EQ(stored.winCount(), s.Me().winCount());
    return {stored.userRate.currentRate, stored.winCount(), complete, logs.size(),
            !logs.empty() && logs.back().isWin};
}

TEST(ResultTest, EachKindOfResultRecordsWhatItShould) {
    const struct {
        const char* name;
        int32_t rate;
        bool rated;
        bool won;
        int32_t opponentRate;
        Outcome expected;
    } cases[] = {
        // 10級 beating 800: + 12 + 4% of 800.
        {"rated win", 800, true, true, 800, {844, 6, 1, 1, true}},
        // 5級 losing to 1000: - 0 - 1% of 1000.
        {"rated loss", 1350, true, false, 1000, {1340, 5, 1, 1, false}},
        // A friend match moves neither rating, wins nor the flag; the game is still stored.
        {"friend win", 800, false, true, 800, {800, 5, std::nullopt, 1, true}},
        {"friend loss", 1350, false, false, 1000, {1350, 5, std::nullopt, 1, false}},
    };
    for (const auto& c : cases) {
        StageHarness s({.rate = c.rate, .wins = 5});
        OverlayStage& stage = s.Open(c.rated, Opponent(c.opponentRate));
        stage.overlays.result->EnableAndUpdateText(c.won, !c.rated, 0, c.opponentRate);
        const Outcome got = OutcomeOf(s);
        EXPECT_EQ(got.rate, c.expected.rate) << c.name;
        EXPECT_EQ(got.wins, c.expected.wins) << c.name;
        EXPECT_EQ(got.matchComplete, c.expected.matchComplete) << c.name;
        EXPECT_EQ(got.stored, c.expected.stored) << c.name;
        EXPECT_EQ(got.storedWin, c.expected.storedWin) << c.name;
        // The contents of the outcome, the friend text in place of the gauge's, and the board let go.
        EXPECT_TRUE(s.app->IsShown(s.Path("IngameResult"))) << c.name;
        EXPECT_EQ(s.app->IsShown(s.Path("IngameResult/Panel/WinContents")), c.won) << c.name;
        EXPECT_EQ(s.app->IsShown(s.Path("IngameResult/WinParticle")), c.won) << c.name;
        EXPECT_EQ(s.app->IsShown(s.Path("IngameResult/Panel/LoseContents")), !c.won) << c.name;
        EXPECT_EQ(s.app->PlainLabel(s.Path("IngameResult/Panel/RateLabel")) ==
                      "フレンドマッチではレートは増減しません。",
                  !c.rated)
            << c.name;
        EXPECT_FALSE(stage.raycastBlocker->IsEnabled()) << c.name;
        EXPECT_EQ(s.Effects().back(), "SE/Fanfare") << c.name;
    }
}

TEST(ResultTest, OnlyTheFirstResultOfAMatchCounts) {
    StageHarness s({.rate = 800, .wins = 5});
    OverlayStage& stage = s.Open(true);
    stage.overlays.result->EnableAndUpdateText(true, false, 0, 800);
    // The opponent leaves after the King was taken: a second result, here a loss.
    stage.overlays.result->EnableAndUpdateText(false, false, 0, 800);
    const Outcome got = OutcomeOf(s);
    EXPECT_EQ(got.rate, 844);
    EXPECT_EQ(got.wins, 6);
    EXPECT_EQ(got.stored, 1u);
    EXPECT_TRUE(got.storedWin);
    EXPECT_TRUE(s.app->IsShown(s.Path("IngameResult/Panel/WinContents")));
}

// The stored game keeps the name the player played under, whatever he is called later.
TEST(ResultTest, TheStoredGameKeepsThePlayersNameOfTheMatch) {
    StageHarness s({.rate = 800});
    OverlayStage& stage = s.Open(false);
    stage.overlays.result->EnableAndUpdateText(true, true, 0, 800);
    s.Me().name = "ゆき";
    DataManager::Save();
    const std::string stored = Prefs::Shared().GetString(Const::SaveKeys::MatchResult(), "");
    Result<MatchResult> history = MatchResult::FromJsonText(stored);
    ASSERT_TRUE(history) << history.Error();
    ASSERT_EQ(history->logs.size(), 1u);
    EXPECT_EQ(history->logs.back().myName, "はるか");
}

// The gauge's labels, one per frame that changed it, until it has stood still for half a second.
std::vector<std::string> GaugeLabels(StageHarness& s) {
    std::vector<std::string> labels{s.app->Label(s.Path("IngameResult/Panel/RateLabel"))};
    for (int still = 0; still < 30; ++still) {
        s.app->Frames(1);
        const std::string label = s.app->Label(s.Path("IngameResult/Panel/RateLabel"));
        if (label != labels.back()) {
            labels.push_back(label);
            still = 0;
        }
    }
    return labels;
}

TEST(ResultTest, ARatedWinCountsTheGaugeUpOnePointAndOneTickAtATime) {
    // 10級 at 800 beating 325: + 12 + 13 = 25 points.
    StageHarness s({.rate = 800, .device = "iphone-x"});
    OverlayStage& stage = s.Open(true, Opponent(325));
    const std::size_t ticksBefore = s.Ticks();
    stage.overlays.result->EnableAndUpdateText(true, false, 0, 325);
    EXPECT_EQ(s.Ticks() - ticksBefore, 1u);  // the tick of the result itself
    const std::string base = stage.overlays.result->baseText;
    const std::vector<std::string> labels = GaugeLabels(s);
    // The first step runs at once (801: 99 points to 9級), then one point a step up to 825.
    ASSERT_EQ(labels.size(), 25u);
    for (int k = 0; k < 25; ++k) {
        const std::string expected = FormatComposite(base, {std::string("9級"), int64_t{99 - k}});
        EXPECT_EQ(labels[static_cast<size_t>(k)], expected) << k;
    }
    EXPECT_EQ(s.Ticks() - ticksBefore, 26u);  // and one tick a point
    EXPECT_NEAR(stage.overlays.result->gaugeImage->FillAmount(), 0.25f, 1e-5);
    EXPECT_EQ(stage.overlays.result->gaugeImage->GetColor(), stage.overlays.result->winColor);
}

TEST(ResultTest, ALossAndTheTopBandShowTheFinalStateAtOnce) {
    const struct {
        const char* name;
        int32_t rate;
        bool won;
        int32_t opponentRate;
        std::string label;  // plain text
        std::string language = "ja";
    } cases[] = {
        {"loss", 1800, false, 1500, "初段 まで残り 42 POINTS"},  // 1800 - 12 - 30 = 1758 (1級)
        {"into the top band", 2990, true, 3000, "あなたは 名人 です。3,122 POINTS"},
        {"in the top band", 3000, true, 3000, "あなたは 名人 です。3,132 POINTS"},
        // English names the bands in English.
        {"loss", 1800, false, 1500, "42 POINTS TO 1 dan", "en"},
        {"in the top band", 3000, true, 3000, "You are Meijin  3,132 POINTS", "en"},
    };
    for (const auto& c : cases) {
        StageHarness s({.rate = c.rate, .language = c.language, .device = "iphone-x"});
        OverlayStage& stage = s.Open(true, Opponent(c.opponentRate));
        const std::size_t ticksBefore = s.Ticks();
        stage.overlays.result->EnableAndUpdateText(c.won, false, 0, c.opponentRate);
        EXPECT_EQ(s.app->PlainLabel(s.Path("IngameResult/Panel/RateLabel")), c.label) << c.name;
        EXPECT_EQ(GaugeLabels(s).size(), 1u) << c.name;
        EXPECT_EQ(s.Ticks() - ticksBefore, 1u) << c.name;
    }
}

TEST(ResultTest, EveryWayOutLeavesTheRoomShowsAnAdvertisementAndChangesTheScreen) {
    const struct {
        const char* button;
        Const::View screen;
    } cases[] = {{"GameRecordButton", Const::View::GameRecord},
                 {"ReMatchButton", Const::View::PutPiece},
                 {"TitleButton", Const::View::Title}};
    for (const auto& c : cases) {
        StageHarness s({.rate = 800});
        OverlayStage& stage = s.Open(true);
        stage.gameLog.AddLog(Log::New(1, 13, Cell::PIECE_TYPE::MINE, 120));
        int interstitials = 0;
        const auto id = AdEvent::ShowInterstitial.Add([&] { ++interstitials; });
        stage.overlays.result->EnableAndUpdateText(true, false, 0, 800);
        s.app.Settle();
        s.app->Tap(s.Path(std::string("IngameResult/Panel/") + c.button));
        s.app.Settle();
        AdEvent::ShowInterstitial.Remove(id);
        EXPECT_EQ(stage.leaveCount, 1) << c.button;
        EXPECT_EQ(interstitials, 1) << c.button;
        EXPECT_EQ(s.app.Views().CurrentView()->viewType(), c.screen) << c.button;
        EXPECT_NE(std::find(s.Effects().rbegin(), s.Effects().rbegin() + 3, "SE/PieceMove"),
                  s.Effects().rbegin() + 3)
            << c.button;
        if (c.screen == Const::View::GameRecord) {
            // The replay opens the game just stored.
            EXPECT_EQ(GameRecordView::gameLog->ToJsonText(), MatchResult::Logs().back().ToJsonText());
            EXPECT_TRUE(GameRecordView::gameLog->isWin);
        }
    }
}

}  // namespace
