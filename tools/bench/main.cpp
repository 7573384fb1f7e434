// moonfold-bench: the self-play signature. Plays a fixed set of seeded games between two computer players
// and prints what happened, ending with "Positions: N"; a change to the rules changes N, a refactor keeps
// it. Games per second go to standard error. --show prints one game move by move instead.
#include <chrono>
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>

#include "base/CommandLine.h"
#include "bench/SelfPlay.h"
#include "rules/GameBoard.h"

namespace {

int ShowGame(uint64_t seed, const SelfPlay::Options& options) {
    SelfPlay::Totals totals;
    auto result = SelfPlay::PlayGame(
        seed, totals, options, [](const rules::Position& position, const std::string& what) {
            std::cout << (what.empty() ? "Starting layout (MINE at the bottom, OPPONENT in lower case)"
                                       : what)
                      << "\n"
                      << BoardText(position) << "\n";
        });
    std::cout << "Result: " << SelfPlay::OutcomeName(result.outcome) << " after "
              << totals.moves + totals.drops << " moves and drops\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Plays seeded games between two computer players and prints the self-play signature.",
                 "moonfold-bench");
    int32_t games = SelfPlay::defaultGames;
    uint64_t seed = SelfPlay::defaultFirstSeed;
    bool show = false;
    SelfPlay::Options options;
    app.add_option("--games", games, "number of games")->check(CLI::PositiveNumber);
    app.add_option("--seed", seed, "seed of the first game (with --show: of the game shown)");
    app.add_option("--move-cap", options.moveCap, "turns after which a game is stopped")
        ->check(CLI::PositiveNumber);
    app.add_flag("--show", show, "print one game move by move with the board as text");
    if (auto exitCode = CommandLine::Parse(app, argc, argv)) return *exitCode;

    if (show) return ShowGame(seed, options);

    auto start = std::chrono::steady_clock::now();
    SelfPlay::Totals totals = SelfPlay::PlayGames(seed, games, options);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::cout << SelfPlay::Report(totals) << std::flush;
    std::fprintf(stderr, "%.0f games/s\n", elapsed.count() > 0 ? totals.games / elapsed.count() : 0.0);
    return 0;
}
