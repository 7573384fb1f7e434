// The overlays' label formats, the end captions and the gauge's states as plain values.
#include <gtest/gtest.h>

#include <string>

#include "ingame/BattleEndAnimationController.h"
#include "ingame/IngameResult.h"
#include "ingame/IngameStart.h"
#include "ingame/OverlayText.h"
#include "shell/LocalizeData.h"

namespace {

// Runs the test in one device language.
class InLanguage {
  public:
    explicit InLanguage(std::string code) : saved(LocalizeData::SystemLanguage.Get()) {
        LocalizeData::SystemLanguage = [code] { return code; };
    }
    ~InLanguage() { LocalizeData::SystemLanguage = saved; }

  private:
    std::function<std::string()> saved;
};

TEST(OverlayTextTest, CompositeFormatsFillTextAndGroupedNumbers) {
    const struct {
        const char* format;
        std::string expected;
    } cases[] = {
        {"<b>{0}</b> {1:#,0}", "<b>5級</b> 1,320"},
        {"{1:#,0}/{0}", "1,320/5級"},
        {"{1}", "1320"},                           // without the grouping
        {"{0:#,0}", "5級"},                        // a text argument stays a text
        {"{2} {x} {1:N2} {", "{2} {x} {1:N2} {"},  // what it cannot fill stays as written
        {"<size=10>{0}</size>", "<size=10>5級</size>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatComposite(c.format, {std::string("5級"), int64_t{1320}}), c.expected) << c.format;
    }
}

TEST(OverlayTextTest, RankLabelsGroupTheRatingsThousands) {
    IngameStart start;
    const struct {
        const char* band;
        int32_t rate;
        std::string expected;
    } cases[] = {{"10級", 800, "<b>10級</b> 800"},
                 {"初段", 1850, "<b>初段</b> 1,850"},
                 {"名人", 99999, "<b>名人</b> 99,999"},
                 {"10級", -5, "<b>10級</b> -5"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IngameStart::RankText(start.baseText, c.band, c.rate), c.expected) << c.rate;
    }
}

// A log of the 12 placements and `later` entries, the last a step of `piece` onto a cell holding `taken`.
GameLog Ending(int later, int32_t piece, int32_t taken) {
    GameLog log;
    for (int i = 0; i < 12; ++i) log.AddLog(Log::New(i % 6, i < 6 ? i : i + 3, Cell::PIECE_TYPE::MINE, 120));
    for (int i = 1; i < later; ++i) log.AddLog(Log::Move(0, -1, 9, 6, 0, Cell::PIECE_TYPE::MINE, 100));
    log.AddLog(Log::Move(piece, taken, 4, 1, 0, Cell::PIECE_TYPE::MINE, 80));
    return log;
}

TEST(OverlayTextTest, TheCaptionCountsTheMovesAfterThePlacementsAndNamesTheWinningPiece) {
    InLanguage ja("ja");
    const LocalizeData texts;
    const struct {
        int later;
        int32_t piece;
        int32_t taken;
        std::string expected;
    } cases[] = {
        {23, 3, 1, "23手番目\n狩人"},  // a Hunter takes the King
        {23, 1, 1, "23手番目\n王様"},  // a King takes the King
        {16, 1, 4, "16手番目\n人狼"},  // the King stepped onto a hidden Wolf: the Wolf won
        {1, 5, 1, "1手番目\n占い師"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BattleEndAnimationController::MoveCaption(Ending(c.later, c.piece, c.taken), texts),
                  c.expected)
            << c.later << " " << c.piece;
    }
    // A drop of a King cannot have stood on a Wolf: only a step looks at the taken piece.
    GameLog put = Ending(3, 0, 1);
    put.logs.back() = Log::Put(1, 4, 0, Cell::PIECE_TYPE::MINE, 50);
    EXPECT_EQ(BattleEndAnimationController::WinningPiece(put), 1);
}

TEST(OverlayTextTest, TheCaptionsReadInEnglishOnAnEnglishDevice) {
    InLanguage en("en");
    const LocalizeData texts;
    EXPECT_EQ(BattleEndAnimationController::MoveCaption(Ending(23, 3, 1), texts), "Move 23\nHunter");
    EXPECT_EQ(BattleEndAnimationController::MoveCaption(Ending(16, 1, 4), texts), "Move 16\nWerewolf");
    EXPECT_EQ(BattleEndAnimationController::TimeUpText(), "Time\nup");
    InLanguage ja("ja");
    EXPECT_EQ(BattleEndAnimationController::TimeUpText(), "時間\n切れ");
    EXPECT_EQ(BattleEndAnimationController::RepetitionText(), "千日手");
}

UserRate Rate(int32_t rate) {
    UserRate r;
    r.SetRateDirectly(rate);
    return r;
}

TEST(OverlayTextTest, TheGaugesStatesShowThePointsToTheNextBandAndTheShareOfTheBand) {
    InLanguage japanese("ja");  // the band names as the table stores them
    IngameResult result;
    const UserRate after = Rate(825);
    const RateTable next = after.GetNextRateTable();  // 9級
    const struct {
        int32_t shown;
        std::string label;
        float fill;
    } counting[] = {
        {801, "<b>9級</b><size=10> まで残り </size><b>99</b><size=10> POINTS </size>", 0.01f},
        {825, "<b>9級</b><size=10> まで残り </size><b>75</b><size=10> POINTS </size>", 0.25f},
        {899, "<b>9級</b><size=10> まで残り </size><b>1</b><size=10> POINTS </size>", 0.99f},
        // A count that crosses into the next band measures the points and the share in the band reached.
        {2160, "<b>9級</b><size=10> まで残り </size><b>40</b><size=10> POINTS </size>", 0.2f},
    };
    for (const auto& c : counting) {
        const IngameResult::GaugeState state = result.CountingGauge(Rate(c.shown), next);
        EXPECT_EQ(state.label, c.label) << c.shown;
        EXPECT_NEAR(state.fill, c.fill, 1e-5) << c.shown;
    }
    const struct {
        int32_t rate;
        std::string label;
        float fill;
    } finals[] = {
        {825, "<b>9級</b><size=10> まで残り </size><b>75</b><size=10> POINTS </size>", 0.25f},
        {2120, "<b>5段</b><size=10> まで残り </size><b>30</b><size=10> POINTS </size>", 0.4f},
        {3132,
         "<size=10>あなたは </size><b>名人</b><size=10> です。</size><b>3,132</b><size=10> POINTS </size>",
         1.f},
    };
    for (const auto& c : finals) {
        const IngameResult::GaugeState state = result.FinalGauge(Rate(c.rate));
        EXPECT_EQ(state.label, c.label) << c.rate;
        EXPECT_NEAR(state.fill, c.fill, 1e-5) << c.rate;
    }
}

}  // namespace
