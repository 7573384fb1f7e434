// Writes per second of the two saves the game makes, under each journal and synchronous mode of the
// settings store: a Stats save (the record, a few hundred bytes, after every rated match and change) and
// a full MatchResult save (ten games, tens of KB, once per finished match). Each write is one committed
// transaction on a real file, so the figures include the disk's flushes.
//
// The files live in $MOONFOLD_BENCH_DIR (default: the system's temporary folder); point it at the
// filesystem that holds the data folder. Without benchmark flags, each case runs 5 times and the
// median is shown.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/Prefs.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"

namespace {

using Journal = Prefs::Modes::Journal;
using Sync = Prefs::Modes::Sync;

// A scratch folder for one case, removed afterwards.
class Scratch {
  public:
    Scratch() {
        const char* root = std::getenv("MOONFOLD_BENCH_DIR");
        std::string pattern =
            (std::filesystem::path(
                 root != nullptr && *root != '\0' ? root : std::filesystem::temp_directory_path()) /
             "moonfold-bench-XXXXXX")
                .string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// A typical finished game: both starting layouts and 60 moves.
GameLog TypicalGame(int n) {
    PlayerStats opponent;
    opponent.name = "対戦相手 " + std::to_string(n);
    opponent.userRate.currentRate = 1200 + n;
    GameLog game(n % 2 == 0, opponent);
    for (int32_t cell = 0; cell < 6; ++cell)
        game.AddLog(Log::New(cell, cell, Cell::PIECE_TYPE::OPPONENT, 120.0f));
    for (int32_t cell = 9; cell < 15; ++cell)
        game.AddLog(Log::New(cell - 9, cell, Cell::PIECE_TYPE::MINE, 120.0f));
    for (int32_t move = 0; move < 60; ++move)
        game.AddLog(Log::Move(move % 6, move % 7 == 0 ? 2 : -1, 9 + move % 6, 6 + move % 6, 0,
                              move % 2 == 0 ? Cell::PIECE_TYPE::MINE : Cell::PIECE_TYPE::OPPONENT,
                              118.5f - static_cast<float>(move) * 1.75f));
    game.SetWin(n % 3 == 0);
    return game;
}

void SaveStats(benchmark::State& state, Prefs::Modes modes) {
    Scratch scratch;
    Prefs::SetShared(Prefs::Open(scratch.path / Prefs::FileName, modes));
    {
        DataManager data;
        for (auto _ : state) {
            data.playerStats.battleCount(data.playerStats.battleCount() + 1);
            DataManager::Save();
        }
        state.counters["bytes"] = static_cast<double>(data.playerStats.ToJsonText().size());
    }
    state.SetItemsProcessed(state.iterations());
    if (Prefs::Shared().IsInMemory()) state.SkipWithError("the store fell back to memory");
    Prefs::SetShared(nullptr);
}

void SaveHistory(benchmark::State& state, Prefs::Modes modes) {
    Scratch scratch;
    Prefs::SetShared(Prefs::Open(scratch.path / Prefs::FileName, modes));
    MatchResult::Initialize();
    for (int n = 0; n < MatchResult::maxLogCount; ++n) MatchResult::Add(TypicalGame(n));
    for (auto _ : state) MatchResult::Save();
    state.counters["bytes"] = static_cast<double>(
        MatchResult::Logs().empty() ? 0 : Prefs::Shared().GetString("Develop-MatchResult").size());
    state.SetItemsProcessed(state.iterations());
    if (Prefs::Shared().IsInMemory()) state.SkipWithError("the store fell back to memory");
    Prefs::SetShared(nullptr);
}

// The JSON text alone, to tell the store's share of a save from the serialiser's.
void StatsJson(benchmark::State& state) {
    PlayerStats stats;
    for (auto _ : state) benchmark::DoNotOptimize(stats.ToJsonText());
    state.SetItemsProcessed(state.iterations());
}

void MatchResultJson(benchmark::State& state) {
    MatchResult history;
    for (int n = 0; n < MatchResult::maxLogCount; ++n) history.logs.push_back(TypicalGame(n));
    for (auto _ : state) benchmark::DoNotOptimize(history.ToJsonText());
    state.SetItemsProcessed(state.iterations());
}

void RegisterAll() {
    benchmark::RegisterBenchmark("StatsJson", StatsJson);
    benchmark::RegisterBenchmark("MatchResultJson", MatchResultJson);
    const std::pair<const char*, Journal> journals[] = {
        {"DELETE", Journal::Delete}, {"TRUNCATE", Journal::Truncate}, {"WAL", Journal::Wal}};
    const std::pair<const char*, Sync> syncs[] = {{"NORMAL", Sync::Normal}, {"FULL", Sync::Full}};
    for (const auto& [journalName, journal] : journals)
        for (const auto& [syncName, sync] : syncs) {
            const Prefs::Modes modes{journal, sync};
            const std::string suffix = std::string("/") + journalName + "/" + syncName;
            benchmark::RegisterBenchmark(("StatsSave" + suffix).c_str(), SaveStats, modes)->UseRealTime();
            benchmark::RegisterBenchmark(("MatchResultSave" + suffix).c_str(), SaveHistory, modes)
                ->UseRealTime();
        }
}

}  // namespace

int main(int argc, char** argv) {
    spdlog::set_level(spdlog::level::warn);
    std::vector<char*> arguments(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5",
                aggregates = "--benchmark_report_aggregates_only=true", minTime = "--benchmark_min_time=0.3";
    if (argc == 1) arguments.insert(arguments.end(), {repetitions.data(), aggregates.data(), minTime.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
