/*
 * Checks how a rating maps to a band and how a battle's outcome moves it. UserRate looks up the
 * band of the current rating, and CalcRate applies that band's points and a percentage of the
 * opponent's rating, holds the result within 800 to 99999, writes one diagnostic line and asks for
 * a save. The save hook and the diagnostic sink are shared by the whole program, so the fixture
 * installs them before each test and removes them afterwards. The last test covers the caps on
 * PlayerStats' counters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/Diagnostics.h"
#include "base/PlayerStats.h"
#include "base/UserRate.h"

namespace {

// Catches diagnostic lines and save requests for the length of one test.
class RatingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The line arrives as a view that may not outlive the call, so emplace_back stores a copy.
        Diagnostics::SetSink([this](std::string_view line) { lines.emplace_back(line); });
        UserRate::OnSave = [this] { ++saves; };
    }
    // Both callbacks capture this fixture, which GoogleTest destroys after the test; left in
    // place, they would later write into a dead object.
    void TearDown() override {
        Diagnostics::SetSink({});
        UserRate::OnSave = nullptr;
    }

    std::vector<std::string> lines;
    int saves = 0;
};

TEST_F(RatingTest, BandTableHasTwentyOneAbuttingBandsFrom10KyuToMeijin) {
    UserRate rate;
    ASSERT_EQ(rate.rateTables.size(), 21u);
    EXPECT_EQ(rate.rateTables.front().name, "10級");
    EXPECT_EQ(rate.rateTables.front().minRate, 800);
    EXPECT_EQ(rate.rateTables.back().name, "名人");
    EXPECT_EQ(rate.rateTables.back().maxRate, 99999);
    // Starts at 1 because each band is compared with the one before it. With no gap and no
    // overlap, every rating from 800 to 99999 has exactly one band.
    for (size_t i = 1; i < rate.rateTables.size(); ++i) {
        EXPECT_EQ(rate.rateTables[i].minRate, rate.rateTables[i - 1].maxRate + 1) << rate.rateTables[i].name;
    }
    // Rows where the points change, as the band table gives them.
    const RateTable& shodan = rate.rateTables[10];
    EXPECT_EQ(shodan.name, "初段");
    EXPECT_EQ(shodan.loseBasePoint, 12);
    EXPECT_EQ(shodan.minusPercent, 2);
    EXPECT_EQ(rate.rateTables[9].loseBasePoint, 0);
    EXPECT_EQ(rate.rateTables[5].minusPercent, 1);
    EXPECT_EQ(rate.rateTables[15].minusPercent, 4);
    EXPECT_EQ(rate.rateTables[14].bonus, 0);
    EXPECT_EQ(rate.rateTables[13].bonus, 12);
}

TEST_F(RatingTest, GetRateTableFindsTheBandOfARating) {
    struct Case {
        int32_t rate;
        const char* band;
    };
    // Both sides of several borders, then values past either end. The lookup answers those with
    // the nearest band, unlike CalcRate, which refuses to move such a rating.
    const Case cases[] = {
        {800, "10級"},
        {899, "10級"},
        {900, "9級"},
        {1799, "1級"},
        {1800, "初段"},
        {2120, "4段"},
        {2149, "4段"},
        {2150, "5段"},
        {2160, "5段"},
        {2999, "10段"},
        {3000, "名人"},
        {99999, "名人"},
        {100000, "名人"},
        {INT_MAX, "名人"},
        // Below the lowest band: answered with the lowest band rather than nothing.
        {799, "10級"},
        {0, "10級"},
        {INT_MIN, "10級"},
    };
    UserRate rate;
    for (const Case& c : cases) EXPECT_EQ(rate.GetRateTable(c.rate).name, c.band) << c.rate;
}

TEST_F(RatingTest, NextBandAndTopBand) {
    UserRate rate;
    rate.SetRateDirectly(2120);
    EXPECT_EQ(rate.GetNextRateTable().name, "5段");
    EXPECT_FALSE(rate.IsMaxRateTable());
    rate.SetRateDirectly(99999);
    // The top band has no successor, so it is returned as its own next band and callers need no
    // special case.
    EXPECT_EQ(rate.GetNextRateTable().name, "名人");
    EXPECT_TRUE(rate.IsMaxRateTable());
    // SetRateDirectly stores the value unchanged, even below the lowest band.
    rate.SetRateDirectly(500);
    EXPECT_EQ(rate.GetCurrentRateTable().name, "10級");
    EXPECT_EQ(rate.GetNextRateTable().name, "9級");
}

TEST_F(RatingTest, CalcRateMovesTheRatingByBandAndOpponent) {
    struct Case {
        int32_t rate;
        int32_t opponent;
        bool won;
        int32_t expected;
    };
    // A win adds 12 plus a percentage of the opponent's rating; a loss takes the band's
    // loseBasePoint plus its minusPercent of that rating. For 1800 losing to 1500, 初段 has 12 and
    // 2, so 12 + 30 come off. Percentages drop their fraction, and the limits are applied to the
    // final sum.
    const Case cases[] = {
        {800, 800, true, 844},        // 800 + 12 + 32
        {800, 800, false, 800},       // 10級 loses nothing
        {1350, 1000, false, 1340},    // 5級: 1 % of 1000
        {1800, 1500, false, 1758},    // 初段: 1800 - 12 - 30
        {3000, 3000, true, 3132},     // 名人: 3000 + 12 + 120
        {1000, 1, true, 1012},        // 4 % of 1 truncates to 0
        {1000, 99, true, 1015},       // 4 % of 99 = 3.96 truncates to 3
        {99990, 99999, true, 99999},  // never above 99999
        {1800, -1000, true, 1812},    // a negative opponent rating counts as 0
        {1800, 60000, false, 800},    // 1800 - 12 - 1200 = 588: held at the lowest band's floor
        {2400, 99999, false, 800},    // 10段: 2400 - 12 - 3999 would be negative
    };
    for (const Case& c : cases) {
        UserRate rate;
        rate.SetRateDirectly(c.rate);
        rate.CalcRate(c.opponent, c.won);
        EXPECT_EQ(rate.currentRate, c.expected)
            << c.rate << " vs " << c.opponent << (c.won ? " won" : " lost");
    }
    // One save per case, including those that leave the rating where it was, such as 800 losing to
    // 800.
    EXPECT_EQ(saves, static_cast<int>(std::size(cases)));
}

TEST_F(RatingTest, CalcRateWritesTheBandAndNewRatingThenSaves) {
    UserRate rate;
    // Replaces the fixture's hook to look at the rating at the moment of saving. It captures the
    // local rate by reference, so it must not be called once this test body has ended; TearDown
    // removes it.
    UserRate::OnSave = [&] {
        ++saves;
        EXPECT_EQ(rate.currentRate, 844) << "the save must see the new rating";
    };
    rate.CalcRate(800, true);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(lines.size(), 1u);
    // 844 still lies in 10級, so the band name is the same before and after the win.
    EXPECT_EQ(lines[0], "10級 : 844");
}

// Just below and just above the table: CalcRate finds no band, writes one message per attempt and
// returns without changing or saving anything.
TEST_F(RatingTest, CalcRateOutsideEveryBandChangesNothing) {
    for (int32_t start : {799, 100000}) {
        UserRate rate;
        rate.SetRateDirectly(start);
        rate.CalcRate(800, true);
        EXPECT_EQ(rate.currentRate, start);
    }
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"レートが見つかりません", "レートが見つかりません"}));
}

TEST_F(RatingTest, CalcRateAgainstAnAbsurdOpponentStaysWithinTheBands) {
    // The opponent's rating arrives from the other phone: whatever it says, the result is a rating of
    // the band table, neither negative nor overflowed.
    struct Case {
        int32_t rate;
        int32_t opponent;
        bool won;
        int32_t expected;
    };
    // The opponent's rating is held within 0 to 99999 before the percentage is taken. Multiplying
    // INT_MAX by 4 first would overflow 32 bits. Against INT_MIN the percentage is 0, so only the
    // fixed 12 counts: 99999 - 12 = 99987.
    const Case cases[] = {
        {800, INT_MAX, true, 4811},                                  // counted as 99999: 800 + 12 + 3999
        {99999, INT_MAX, true, 99999}, {1800, INT_MAX, false, 800},  // 1800 - 12 - 1999 would be -211
        {3000, INT_MAX, false, 800},   {1800, INT_MIN, true, 1812},  // counted as 0
        {1800, INT_MIN, false, 1788},  {99999, INT_MIN, false, 99987},
    };
    for (const Case& c : cases) {
        UserRate rate;
        rate.SetRateDirectly(c.rate);
        rate.CalcRate(c.opponent, c.won);
        EXPECT_EQ(rate.currentRate, c.expected)
            << c.rate << " vs " << c.opponent << (c.won ? " won" : " lost");
    }
}

TEST_F(RatingTest, ARatingHeldAtTheFloorStillMoves) {
    // Below 800 no band holds a rating and CalcRate could never change it again.
    UserRate rate;
    rate.SetRateDirectly(1800);
    // 1800 - 12 - 1999 is -211, which is raised to 800, the lowest rating that has a band. The win
    // that follows can therefore add 12 + 32.
    rate.CalcRate(99999, false);
    ASSERT_EQ(rate.currentRate, 800);
    rate.CalcRate(800, true);
    EXPECT_EQ(rate.currentRate, 844);
}

TEST_F(RatingTest, CountersStopAtTheirUpperBound) {
    PlayerStats stats;
    // With an argument these functions set the value, without one they read it. The setter lowers
    // anything above 999999 to that number.
    stats.battleCount(1000000);
    stats.winCount(999999);
    EXPECT_EQ(stats.battleCount(), 999999);
    EXPECT_EQ(stats.winCount(), 999999);
    stats.battleCount(-5);  // no lower bound
    EXPECT_EQ(stats.battleCount(), -5);
}

}  // namespace
