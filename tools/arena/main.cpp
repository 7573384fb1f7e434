// moonfold-arena: plays games between two computer players and prints how they fared. Game g (seed S + g)
// draws both starting layouts from its seed; player A moves first in the even games and second in the odd
// ones. Each game runs on one thread from start to end. One line per pair of players, then the summary as
// the last line:
//   a_wins=… b_wins=… both_lost=… a_win_rate=… ci95_low=… ci95_high=… a_move_ms_p99=…
// (the interval is Wilson's for A's share of wins among all games). A side with no legal move loses, as
// its clock would run out; a game still going after the ply cap counts for neither and is shown on the
// pair's line.
//
// The names are those of the game's players (random, greedy, easy, normal, strong) and "seeing": the Strong
// search given the whole position instead of its side's view, the limit a fair player could reach.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/CommandLine.h"
#include "rules/Observation.h"
#include "rules/Players.h"
#include "rules/Search.h"
#include "rules/Strategy.h"

namespace {

using namespace rules;

constexpr int32_t plyCap = 400;

// A player of either kind: a fair one sees its side's observation, the seeing one the whole game.
class Player {
  public:
    explicit Player(const std::string& name) : name_(name) {
        if (name != "seeing") fair_ = MakeStrategy(name);
    }
    bool Valid() const { return fair_ || name_ == "seeing"; }

    Move Choose(const Position& start, const std::vector<Move>& moves, const World& world, uint64_t seed,
                int32_t budgetMs) {
        if (fair_) {
            const Observation view = Observation::Of(start, moves, world.position.SideToMove());
            return fair_->Choose(view, seed, budgetMs);
        }
        return ChooseSeeing(world, seed, budgetMs);
    }

  private:
    // The Strong search in the one true world.
    static Move ChooseSeeing(const World& world, uint64_t seed, int32_t budgetMs) {
        const double start = SteadyMilliseconds();
        MoveList moves;
        LegalMoves(world.position, moves);
        std::vector<World> worlds = {world};
        SearchLimits limits;
        limits.maxDepth = 12;
        limits.deadline = start + searchShare * budgetMs;
        limits.clock = SteadyMilliseconds;
        Random random(seed);
        return SearchWorlds(worlds, moves, limits, random);
    }

    std::string name_;
    std::unique_ptr<Strategy> fair_;
};

enum class GameEnd { AWins, BWins, BothLost, Unfinished };

struct GameRecord {
    GameEnd result = GameEnd::Unfinished;
    std::vector<double> aMoveMs;
    int32_t plies = 0;
};

GameRecord PlayGame(const std::string& aName, const std::string& bName, uint64_t seed, bool aFirst,
                    int32_t budgetMs) {
    Player a(aName), b(bName);
    const Position start = StartPosition(ChooseLayout(seed * 2 + 1), ChooseLayout(seed * 2 + 2));
    World world{start, {}};
    std::vector<Move> moves;
    GameRecord record;
    const Side aSide = aFirst ? Side::MINE : Side::OPPONENT;
    auto winnerIs = [&](Side side) { return side == aSide ? GameEnd::AWins : GameEnd::BWins; };
    for (int32_t ply = 0; ply < plyCap; ++ply) {
        Position& position = world.position;
        const Side side = position.SideToMove();
        if (HasNoMove(position)) {
            record.result = winnerIs(side == Side::MINE ? Side::OPPONENT : Side::MINE);
            break;
        }
        const bool aMoves = side == aSide;
        const auto before = std::chrono::steady_clock::now();
        const Move move =
            (aMoves ? a : b)
                .Choose(start, moves, world, seed * 1000003 + static_cast<uint64_t>(ply), budgetMs);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - before;
        if (aMoves) record.aMoveMs.push_back(took.count());
        if (!IsLegal(position, move)) {
            // A player that breaks the rules loses the game; say so, it is a fault.
            std::fprintf(stderr, "seed %llu ply %d: %s chose an illegal move\n",
                         static_cast<unsigned long long>(seed), ply, (aMoves ? aName : bName).c_str());
            record.result = aMoves ? GameEnd::BWins : GameEnd::AWins;
            break;
        }
        Apply(position, world.history, move);
        moves.push_back(move);
        record.plies = ply + 1;
        if (position.ending == Ending::KingTaken) {
            record.result = winnerIs(position.winner);
            break;
        }
        if (position.ending == Ending::Repetition) {
            record.result = GameEnd::BothLost;
            break;
        }
    }
    return record;
}

struct Interval {
    double low = 0, high = 0;
};

Interval Wilson(int64_t wins, int64_t games) {
    if (games == 0) return {};
    const double z = 1.959963984540054;
    const double n = static_cast<double>(games), p = static_cast<double>(wins) / n;
    const double denominator = 1 + z * z / n;
    const double centre = (p + z * z / (2 * n)) / denominator;
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / denominator;
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Plays games between two computer players and prints their results.", "moonfold-arena");
    std::string aName, bName;
    int32_t games = 200;
    uint64_t seed = 1;
    int32_t threads = 1;
    int32_t budgetMs = 50;
    const std::vector<std::string> names = {"random", "greedy", "easy", "normal", "strong", "seeing"};
    app.add_option("--a", aName, "player A")->required()->check(CLI::IsMember(names));
    app.add_option("--b", bName, "player B")->required()->check(CLI::IsMember(names));
    app.add_option("--games", games, "number of games")->check(CLI::PositiveNumber);
    app.add_option("--seed", seed, "seed of the first game");
    app.add_option("--threads", threads, "games played at once, one per thread")->check(CLI::Range(1, 64));
    app.add_option("--budget-ms", budgetMs, "thinking time per move of a searching player")
        ->check(CLI::Range(1, 60000));
    if (auto exitCode = CommandLine::Parse(app, argc, argv)) return *exitCode;

    std::vector<GameRecord> records(static_cast<size_t>(games));
    std::atomic<int32_t> next{0};
    auto work = [&] {
        for (int32_t g = next++; g < games; g = next++) {
            records[static_cast<size_t>(g)] =
                PlayGame(aName, bName, seed + static_cast<uint64_t>(g), g % 2 == 0, budgetMs);
        }
    };
    std::vector<std::thread> pool;
    for (int32_t t = 0; t < std::min(threads, games); ++t) pool.emplace_back(work);
    for (std::thread& thread : pool) thread.join();

    int64_t aWins = 0, bWins = 0, bothLost = 0, unfinished = 0, aFirstWins = 0, aSecondWins = 0, plies = 0;
    std::vector<double> aMoveMs;
    for (size_t g = 0; g < records.size(); ++g) {
        const GameRecord& record = records[g];
        plies += record.plies;
        aMoveMs.insert(aMoveMs.end(), record.aMoveMs.begin(), record.aMoveMs.end());
        switch (record.result) {
            case GameEnd::AWins:
                ++aWins;
                ++(g % 2 == 0 ? aFirstWins : aSecondWins);
                break;
            case GameEnd::BWins:
                ++bWins;
                break;
            case GameEnd::BothLost:
                ++bothLost;
                break;
            case GameEnd::Unfinished:
                ++unfinished;
                break;
        }
    }
    const Interval interval = Wilson(aWins, games);
    std::printf(
        "%s vs %s: games=%d a_wins=%lld (first %lld, second %lld) b_wins=%lld both_lost=%lld unfinished=%lld "
        "plies_mean=%.1f a_move_ms_median=%.2f\n",
        aName.c_str(), bName.c_str(), games, static_cast<long long>(aWins),
        static_cast<long long>(aFirstWins), static_cast<long long>(aSecondWins),
        static_cast<long long>(bWins), static_cast<long long>(bothLost), static_cast<long long>(unfinished),
        static_cast<double>(plies) / games, Percentile(aMoveMs, 0.5));
    std::printf(
        "a_wins=%lld b_wins=%lld both_lost=%lld a_win_rate=%.4f ci95_low=%.4f ci95_high=%.4f "
        "a_move_ms_p99=%.2f\n",
        static_cast<long long>(aWins), static_cast<long long>(bWins), static_cast<long long>(bothLost),
        static_cast<double>(aWins) / games, interval.low, interval.high, Percentile(aMoveMs, 0.99));
    return 0;
}
