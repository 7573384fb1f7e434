// The self-play signature behind moonfold-bench.
#include <gtest/gtest.h>

#include <string>

#include "bench/SelfPlay.h"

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

TEST(SelfPlay, GameLogReplaysToTheFinalPosition) {
    // Each played game's log, read back from JSON and fed to a replay board the way the replay screen
    // does, must reach the position the game ended in.
    SelfPlay::Totals totals;
    for (uint64_t seed : {3u, 4u, 17u, 28u}) {
        std::string final;
        auto result = SelfPlay::PlayGame(seed, totals, {}, [&](const GameBoard& board, const std::string&) {
            EXPECT_TRUE(board.IsConsistent());
            final = CellsText(board.cells);
        });
        auto log = GameLog::FromJsonText(result.log.ToJsonText());
        ASSERT_TRUE(log) << log.Error();

        GameBoard replay(Cell::PIECE_TYPE::MINE, GameBoard::BoardType::RECORD);
        for (const Log& entry : log->Log()) {
            switch (entry.Type()) {
                case Log::LogType::New:
                    replay.PutNewPiece(entry.Index()[0], entry.PieceID(), entry.CurrentType());
                    break;
                case Log::LogType::Put:
                    replay.PutNewPiece(entry.Index()[0], entry.PieceID(), entry.CurrentType());
                    replay.RemoveHand(entry.Index()[1], entry.CurrentType() == replay.myType);
                    break;
                case Log::LogType::Move:
                    replay.MovePieceFromTo(entry.Index()[0], entry.Index()[1]);
                    break;
            }
        }
        EXPECT_EQ(CellsText(replay.cells), final) << "seed " << seed;
    }
    // These games hold drops and Wolf defences, so the replay went through them.
    EXPECT_GT(totals.drops, 0);
    EXPECT_GT(totals.wolfDefences, 0);
}

}  // namespace
