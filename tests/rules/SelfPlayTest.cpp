// The self-play signature behind moonfold-bench.
#include <gtest/gtest.h>

#include <string>

#include "bench/SelfPlay.h"
#include "rules/GameBoard.h"

namespace {

TEST(SelfPlay, SignatureIsTheSameOnEveryRun) {
    SelfPlay::Totals first = SelfPlay::PlayGames(1, 60);
    SelfPlay::Totals second = SelfPlay::PlayGames(1, 60);
    EXPECT_EQ(first, second);
    EXPECT_EQ(SelfPlay::Report(first), SelfPlay::Report(second));

    const std::string report = SelfPlay::Report(first);
    const std::string last = "Positions: " + std::to_string(first.positions) + "\n";
    ASSERT_GE(report.size(), last.size());
    EXPECT_EQ(report.substr(report.size() - last.size()), last);

    int64_t ended = 0;
    for (int64_t count : first.outcomes) ended += count;
    EXPECT_EQ(ended, 60);
    EXPECT_EQ(first.positions, first.games + first.moves + first.drops + first.passes);
}

TEST(SelfPlay, DefaultRunKeepsItsSignature) {
    // What moonfold-bench prints over its default seeds. The core changes speed, not rules: a change of
    // any figure here is a change of the rules, to be made on purpose and written down.
    EXPECT_EQ(SelfPlay::Report(SelfPlay::PlayGames(SelfPlay::defaultFirstSeed, SelfPlay::defaultGames)),
              "Games: 1000\n"
              "King taken by MINE: 463\n"
              "King taken by OPPONENT: 433\n"
              "Fourth repetition: 3\n"
              "Move cap: 101\n"
              "Moves: 64702\n"
              "Drops: 20369\n"
              "Passes: 37\n"
              "Captures: 22576\n"
              "Wolf defences: 1742\n"
              "Teller unmasks: 480\n"
              "Positions: 86108\n");
}

TEST(SelfPlay, GameLogReplaysToTheFinalPosition) {
    // Each played game's log, read back from JSON and applied entry by entry, must fit every position
    // and reach the one the game ended in.
    SelfPlay::Totals totals;
    for (uint64_t seed : {3u, 4u, 17u, 28u}) {
        std::string final;
        auto result =
            SelfPlay::PlayGame(seed, totals, {}, [&](const rules::Position& position, const std::string&) {
                final = CellsText(rules::CellsOf(position));
            });
        auto log = GameLog::FromJsonText(result.log.ToJsonText());
        ASSERT_TRUE(log) << log.Error();

        rules::Position replay;
        rules::History history;
        for (const Log& entry : log->Log()) {
            const auto applied = rules::Apply(replay, history, entry);
            ASSERT_TRUE(applied) << "seed " << seed << ": " << applied.Error();
        }
        EXPECT_EQ(CellsText(rules::CellsOf(replay)), final) << "seed " << seed;
    }
    // These games hold drops and Wolf defences, so the replay went through them.
    EXPECT_GT(totals.drops, 0);
    EXPECT_GT(totals.wolfDefences, 0);
}

}  // namespace
