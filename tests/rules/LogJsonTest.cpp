/*
 * Checks that single log entries and whole games survive being written as JSON text and read back,
 * and that malformed input comes back as an error naming the field at fault. The entry tests
 * compare exact text, so the order of fields and the form of numbers are part of what they hold
 * fixed. The game tests share one sample game, whose entries, flags and opponent must return
 * unchanged and give the same text when written again. The last test covers the static save hook,
 * which has to be cleared after use because it outlives the test.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "rules/GameLog.h"

namespace {

using Side = Cell::PIECE_TYPE;

TEST(LogJson, StoredMoveRoundTripsByteForByte) {
    // 97.25 has an exact binary form, so the float comparison below needs no tolerance.
    const std::string text =
        R"({"type":2,"pieceID":3,"index":[10,6,2,0],"currentType":0,"remainingTime":97.25})";
    auto log = Log::FromJsonText(text);
    ASSERT_TRUE(log) << log.Error();
    EXPECT_EQ(log->Type(), Log::LogType::Move);
    EXPECT_EQ(log->PieceID(), 3);
    EXPECT_EQ(log->Index(), (std::vector<int32_t>{10, 6, 2, 0}));
    EXPECT_EQ(log->CurrentType(), Side::MINE);
    EXPECT_EQ(log->RemainingTime(), 97.25f);
    EXPECT_EQ(log->ToJsonText(), text);
    // The factory takes its arguments in another order than the stored index: the second argument,
    // 2, ends up third in [10,6,2,0], after the two cells.
    EXPECT_EQ(Log::Move(3, 2, 10, 6, 0, Side::MINE, 97.25f).ToJsonText(), text);
}

TEST(LogJson, FactoriesFillTheIndexByKind) {
    // The number of index entries depends on the kind: one for New, two for Put and four for Move.
    // A whole time is written with a decimal point, 120 as 120.0.
    EXPECT_EQ(Log::New(1, 13, Side::MINE, 120).ToJsonText(),
              R"({"type":0,"pieceID":1,"index":[13],"currentType":0,"remainingTime":120.0})");
    EXPECT_EQ(Log::Put(4, 7, 0, Side::OPPONENT, -3.5f).ToJsonText(),
              R"({"type":1,"pieceID":4,"index":[7,0],"currentType":1,"remainingTime":-3.5})");
    // 0.1f must be written as 0.1, not with the extra digits it would show when widened to double.
    // The -1 is kept as an ordinary index entry.
    EXPECT_EQ(Log::Move(0, -1, 9, 6, 0, Side::MINE, 0.1f).ToJsonText(),
              R"({"type":2,"pieceID":0,"index":[9,6,-1,0],"currentType":0,"remainingTime":0.1})");
}

TEST(LogJson, FloatsReadBackAsTheSameFloat) {
    // The list mixes values without a short decimal form, such as a third, with the ends of the
    // float range. The smallest denormal would read back as zero if digits or exponent were lost.
    for (float time : {120.0f, 97.25f, 0.1f, -9.999f, 1.0f / 3.0f, 0.0f, std::numeric_limits<float>::max(),
                       std::numeric_limits<float>::lowest(), std::numeric_limits<float>::denorm_min()}) {
        auto back = Log::FromJsonText(Log::New(0, 9, Side::MINE, time).ToJsonText());
        ASSERT_TRUE(back) << back.Error();
        EXPECT_EQ(back->remainingTime, time);
    }
    // An integer where a float is stored still reads as a float.
    auto whole =
        Log::FromJsonText(R"({"type":0,"pieceID":1,"index":[13],"currentType":0,"remainingTime":120})");
    ASSERT_TRUE(whole) << whole.Error();
    EXPECT_EQ(whole->remainingTime, 120.0f);
}

TEST(LogJson, BadEntriesAreErrors) {
    struct Case {
        const char* text;
        const char* mentions;
    };
    // Most entries break one rule and are otherwise valid. Type 3 is just past the last kind, and
    // a Move with three index numbers lacks one. 18446744073709551615 fits an unsigned 64-bit
    // integer but not an int32_t, and 1e300 fits a double but not a float. The last entry lacks
    // several fields, and the error has to mention index.
    const Case cases[] = {
        {R"({"type":3,"pieceID":0,"index":[1],"currentType":0,"remainingTime":1})", "type"},
        {R"({"type":"2","pieceID":0,"index":[1,2,3,4],"currentType":0,"remainingTime":1})", "type"},
        {R"({"type":2,"pieceID":0,"index":[1,2,3],"currentType":0,"remainingTime":1})", "index"},
        {R"({"type":1,"pieceID":0,"index":"1,2","currentType":0,"remainingTime":1})", "index"},
        {R"({"type":0,"pieceID":0,"index":[1.5],"currentType":0,"remainingTime":1})", "index"},
        {R"({"type":0,"pieceID":0,"index":[18446744073709551615],"currentType":0,"remainingTime":1})",
         "index"},
        {R"({"type":0,"pieceID":0,"index":[1],"currentType":2,"remainingTime":1})", "currentType"},
        {R"({"type":0,"pieceID":0,"index":[1],"currentType":0,"remainingTime":"97.25"})", "remainingTime"},
        {R"({"type":0,"pieceID":0,"index":[1],"currentType":0,"remainingTime":1e300})", "remainingTime"},
        {R"({"type":0,"pieceID":0})", "index"},
    };
    for (const Case& c : cases) {
        auto log = Log::FromJsonText(c.text);
        ASSERT_FALSE(log) << c.text;
        // Only the field name is looked for, so the wording of the message may change freely.
        EXPECT_NE(log.Error().find(c.mentions), std::string::npos) << c.text << " -> " << log.Error();
    }
}

// The twelve layout entries take positions 0 to 11 in the log, and the three plays follow at 12,
// 13 and 14; OneBadEntryRejectsTheWholeGame relies on this. The two flags differ, first hand false
// and win true, so mixing them up would show.
GameLog SampleGame() {
    PlayerStats opponent;
    opponent.name = "相手";
    opponent.iconIndex = 3;
    opponent.battleCount(42);
    opponent.userRate.SetRateDirectly(1555);
    GameLog game(false, opponent);
    for (int slot = 0; slot < 6; ++slot) {
        game.AddLog(Log::New(slot, 9 + slot, Side::MINE, 120));
        game.AddLog(Log::New(slot, 5 - slot, Side::OPPONENT, 120));
    }
    game.AddLog(Log::Move(0, -1, 9, 6, 0, Side::MINE, 118.5f));
    game.AddLog(Log::Move(4, 4, 1, 4, 1, Side::OPPONENT, 110.75f));
    game.AddLog(Log::Put(2, 7, 0, Side::MINE, -3.25f));
    game.SetWin(true);
    return game;
}

TEST(GameLogJson, RoundTripKeepsEntriesFlagsAndOpponent) {
    GameLog game = SampleGame();
    const std::string text = game.ToJsonText();
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means
    // that the text starts with this prefix.
    EXPECT_EQ(text.rfind(
                  R"({"logs":[{"type":0,"pieceID":0,"index":[9],"currentType":0,"remainingTime":120.0},)", 0),
              0u);
    EXPECT_NE(text.find(R"(],"isFirstHand":false,"isWin":true,"opponentStats":{"name":"相手","comment":)"),
              std::string::npos);

    auto back = GameLog::FromJsonText(text);
    ASSERT_TRUE(back) << back.Error();
    EXPECT_EQ(back->logs, game.logs);
    EXPECT_EQ(back->Log().size(), game.logs.size());
    EXPECT_FALSE(back->IsFirstHand());
    EXPECT_TRUE(back->IsWin());
    EXPECT_EQ(back->Opponent().name, "相手");
    EXPECT_EQ(back->Opponent().battleCount(), 42);
    EXPECT_EQ(back->Opponent().userRate.currentRate, 1555);
    EXPECT_EQ(back->ToJsonText(), text);
}

// The player's own name is a field added after the others: a game that keeps it writes it last, one without
// it is written as before, and a game stored before the field existed reads with none.
TEST(GameLogJson, ThePlayersNameIsWrittenLastOnlyWhenKnownAndOlderGamesReadWithout) {
    GameLog named = SampleGame();
    named.myName = "はるか";
    const std::string text = named.ToJsonText();
    // The two braces close the opponent's nested objects, so this also proves that the name
    // belongs to the game and not to the opponent's stats.
    EXPECT_TRUE(text.ends_with(R"(}},"myName":"はるか"})")) << text;
    auto back = GameLog::FromJsonText(text);
    ASSERT_TRUE(back) << back.Error();
    EXPECT_EQ(back->myName, "はるか");
    EXPECT_EQ(back->ToJsonText(), text);

    const std::string unnamed = SampleGame().ToJsonText();
    EXPECT_EQ(unnamed.find("myName"), std::string::npos);
    auto old = GameLog::FromJsonText(unnamed);
    ASSERT_TRUE(old) << old.Error();
    EXPECT_EQ(old->myName, "");
    EXPECT_EQ(old->Opponent().name, "相手");

    EXPECT_FALSE(GameLog::FromJsonText(R"({"logs":[],"myName":7})")) << "a name that is not text";
}

TEST(GameLogJson, OneBadEntryRejectsTheWholeGame) {
    auto json = SampleGame().ToJson();
    // Entry 13 is OPPONENT's step, a Move that needs four index numbers, so a single one is
    // invalid. The error must carry the position in the list as well as the field.
    json["logs"][13]["index"] = JsonRecord::Json::array({1});
    auto back = GameLog::FromJson(json);
    ASSERT_FALSE(back);
    EXPECT_NE(back.Error().find("GameLog.logs[13].index"), std::string::npos) << back.Error();

    // A bool is not accepted as a number, and an error deep inside the stats must still name the
    // outer field.
    auto badStats = GameLog::FromJsonText(R"({"logs":[],"opponentStats":{"userRate":{"currentRate":true}}})");
    ASSERT_FALSE(badStats);
    EXPECT_NE(badStats.Error().find("opponentStats"), std::string::npos) << badStats.Error();

    EXPECT_FALSE(GameLog::FromJsonText(R"({"logs":{}})"));
}

TEST(GameLogJson, SaveGoesThroughTheHook) {
    const GameLog* saved = nullptr;
    // The address is kept to show that the hook receives the caller's own object and not a copy.
    GameLog::OnSave = [&](const GameLog& log) { saved = &log; };
    GameLog game = SampleGame();
    GameLog::Save(game);
    // OnSave is static and the lambda refers to a local variable, so leaving it set would let a
    // later Save write through a dangling reference.
    GameLog::OnSave = nullptr;
    EXPECT_EQ(saved, &game);
    GameLog::Save(game);  // unset: nothing happens
}

}  // namespace
