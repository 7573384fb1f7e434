/*
 * Checks the guard that turns a rated match left unfinished into a loss. Begin stores the
 * opponent's record and sets the completion value to 0; Complete or RecordResult sets it to 1.
 * SettleAbandonedMatch acts only while that value is 0, rates a loss against the stored opponent
 * on the live DataManager, and ends the guard so that the loss cannot be counted again.
 */
#include <gmock/gmock.h>

#include "SavedDataFixture.h"
#include "records/data/RatedMatchGuard.h"

namespace {

using RatedMatchGuardTest = SavedData;

std::string OpponentText(int32_t rate) {
    PlayerStats opponent;
    opponent.name = "相手";
    opponent.userRate.currentRate = rate;
    return opponent.ToJsonText();
}

TEST_F(RatedMatchGuardTest, IsPendingOnlyBetweenBeginAndComplete) {
    EXPECT_FALSE(RatedMatchGuard::IsPending());  // no key: a friend match
    RatedMatchGuard::Begin(OpponentText(1500));
    EXPECT_TRUE(RatedMatchGuard::IsPending());
    // The fallback of -1 tells a missing key apart from a stored 0.
    EXPECT_EQ(Store().GetInt("Develop-MatchComplete", -1), 0);
    EXPECT_EQ(Store().GetString("Develop-LastMatchUser"), OpponentText(1500));
    EXPECT_EQ(RatedMatchGuard::LastOpponent().name, "相手");
    RatedMatchGuard::Complete();
    EXPECT_FALSE(RatedMatchGuard::IsPending());
    EXPECT_EQ(Store().GetInt("Develop-MatchComplete", -1), 1);
}

// The text "0" is not the integer 0. A value of the wrong type must not cost the player a loss.
TEST_F(RatedMatchGuardTest, AMatchCompleteThatIsNotAnIntegerCountsAsComplete) {
    Store().SetString("Develop-MatchComplete", "0");
    EXPECT_FALSE(RatedMatchGuard::IsPending());
}

TEST_F(RatedMatchGuardTest, AnAbandonedMatchCountsOnceAsALoss) {
    // The rating has to be in the store before DataManager is constructed, because construction is
    // what reads it.
    Store().SetString("Develop-Stats", R"({"userRate":{"currentRate":1800}})");
    DataManager data;
    RatedMatchGuard::Begin(OpponentText(1500));

    EXPECT_TRUE(RatedMatchGuard::SettleAbandonedMatch());
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 1758);  // 1800 - 12 - 30
    EXPECT_FALSE(RatedMatchGuard::IsPending());
    auto stored = PlayerStats::FromJsonText(Store().GetString("Develop-Stats"));
    ASSERT_TRUE(stored) << stored.Error();
    EXPECT_EQ(stored->userRate.currentRate, 1758);

    // The first call has already ended the guard, so a second one finds nothing pending and leaves
    // 1758 as it is.
    EXPECT_FALSE(RatedMatchGuard::SettleAbandonedMatch());
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 1758);
}

TEST_F(RatedMatchGuardTest, AnAbsurdOpponentRecordIsReadWithinTheBands) {
    // The stored opponent is what the other phone published: its rating counts as at most 99999.
    Store().SetString("Develop-Stats", R"({"userRate":{"currentRate":2400}})");
    DataManager data;
    RatedMatchGuard::Begin(R"({"name":"x","iconIndex":99,"userRate":{"currentRate":2147483647}})");
    // The largest 32-bit rating is cut to the top value, 99999, but the icon index 99 falls back
    // to 0 instead of the nearest valid index.
    EXPECT_EQ(RatedMatchGuard::LastOpponent().userRate.currentRate, 99999);
    EXPECT_EQ(RatedMatchGuard::LastOpponent().iconIndex, 0);

    EXPECT_TRUE(RatedMatchGuard::SettleAbandonedMatch());
    // Without the floor the result would be -1611.
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 800);  // 2400 - 12 - 3999, held at the floor
    auto stored = PlayerStats::FromJsonText(Store().GetString("Develop-Stats"));
    ASSERT_TRUE(stored) << stored.Error();
    EXPECT_EQ(stored->userRate.currentRate, 800);
}

TEST_F(RatedMatchGuardTest, NothingToSettleAfterAFriendMatchOrAShownResult) {
    DataManager data;
    EXPECT_FALSE(RatedMatchGuard::SettleAbandonedMatch());
    RatedMatchGuard::Begin(OpponentText(1500));
    RatedMatchGuard::Complete();
    EXPECT_FALSE(RatedMatchGuard::SettleAbandonedMatch());
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 800);
}

// One RecordResult call updates the rating, the win count and the completion value, and stores the
// record. The second round shows that a loss still ends in a valid state: the rating stays at 844
// and the win count at 1.
TEST_F(RatedMatchGuardTest, RecordResultAppliesTheRatingAndTheWinAndEndsTheGuard) {
    DataManager data;
    RatedMatchGuard::Begin(OpponentText(800));
    RatedMatchGuard::RecordResult(800, true);
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 844);  // 800 + 12 + 32
    EXPECT_EQ(data.playerStats.winCount(), 1);
    EXPECT_FALSE(RatedMatchGuard::IsPending());
    auto stored = PlayerStats::FromJsonText(Store().GetString("Develop-Stats"));
    ASSERT_TRUE(stored) << stored.Error();
    EXPECT_EQ(stored->userRate.currentRate, 844);
    EXPECT_EQ(stored->winCount(), 1);

    RatedMatchGuard::Begin(OpponentText(800));
    RatedMatchGuard::RecordResult(800, false);
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 844);  // 10級 loses nothing
    EXPECT_EQ(data.playerStats.winCount(), 1);
}

TEST_F(RatedMatchGuardTest, AnUnreadableLastOpponentIsSetAsideAndCountsAs800) {
    Store().SetString("Develop-Stats", R"({"userRate":{"currentRate":1350}})");
    DataManager data;
    // The broken text and the pending value are written directly, since Begin would be the normal
    // way to set both. Settling must still work: the opponent falls back to the default rating of
    // 800, which costs 8 points, and the text moves to the recovery key.
    Store().SetString("Develop-LastMatchUser", "{\"name\":");
    Store().SetInt("Develop-MatchComplete", 0);
    EXPECT_TRUE(RatedMatchGuard::SettleAbandonedMatch());
    EXPECT_EQ(data.playerStats.userRate.GetCurrentRate(), 1342);  // 1350 - 0 - 1% of 800
    EXPECT_EQ(Store().GetString("Develop-LastMatchUser-Unreadable"), "{\"name\":");
}

}  // namespace
