// moonfold-data: shows, backs up and restores the saved data of a data folder.
//   moonfold-data [--data-dir DIR] [--profile NAME] dump | export FILE | import FILE
//                 | add-sample-games N [--seed S] [--environment NAME]
// dump and export only read the store file; import writes every value of the backup in one transaction
// (keys that are not in the backup are kept); add-sample-games appends N games of the computer players
// to the saved history (which keeps the ten newest). Close the game before importing or adding: a
// running game keeps its record and history in memory and writes them back at its next save.

#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "Backup.h"
#include "SampleGames.h"
#include "base/CommandLine.h"
#include "platform/store/DataFolder.h"
#include "records/data/MatchResult.h"
#include "records/data/SaveKeys.h"

namespace {

constexpr std::uintmax_t MaxBackupBytes = 256u * 1024 * 1024;

int Fail(const std::string& message) {
    std::cerr << "moonfold-data: " << message << "\n";
    return 1;
}

// The store of the folder as it is on disk, or null with the reason; an absent file is no error.
std::unique_ptr<Prefs> ReadStore(const std::filesystem::path& folder, std::string& error, bool& absent) {
    const auto file = folder / Prefs::FileName;
    std::error_code ignored;
    absent = !std::filesystem::exists(file, ignored);
    if (absent) return nullptr;
    return Prefs::Snapshot(file, error);
}

int Dump(const std::filesystem::path& folder) {
    std::string error;
    bool absent = false;
    auto store = ReadStore(folder, error, absent);
    if (!store && !absent) return Fail(error);
    if (absent) std::cerr << "moonfold-data: no saved data in " << folder.string() << " yet\n";
    Backup::Json out = Backup::Json::object();
    out["dataFolder"] = folder.string();
    out["values"] = Backup::Readable(store ? store->Entries() : std::vector<Prefs::Entry>());
    std::cout << out.dump(2, ' ', false, Backup::Json::error_handler_t::replace) << "\n";
    return 0;
}

int Export(const std::filesystem::path& folder, const std::filesystem::path& target) {
    std::string error;
    bool absent = false;
    auto store = ReadStore(folder, error, absent);
    if (absent) return Fail("no saved data in " + folder.string() + "; nothing exported");
    if (!store) return Fail(error);
    const auto entries = store->Entries();
    // Written beside the target and renamed over it, so that a failed export leaves no half file.
    const std::filesystem::path partial = target.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << Backup::Write(entries).dump(2) << "\n";
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return Fail("cannot write " + target.string());
        }
    }
    std::error_code renameError;
    std::filesystem::rename(partial, target, renameError);
    if (renameError) return Fail("cannot write " + target.string() + ": " + renameError.message());
    std::cout << "Exported " << entries.size() << " values from " << folder.string() << " to "
              << target.string() << "\n";
    return 0;
}

int Import(const std::filesystem::path& folder, const std::filesystem::path& source) {
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(source, sizeError);
    if (sizeError) return Fail("cannot read " + source.string() + ": " + sizeError.message());
    if (size > MaxBackupBytes) return Fail(source.string() + " is too large for a backup");
    std::ifstream in(source, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) return Fail("cannot read " + source.string());
    const auto backup = Backup::Read(text);
    if (!backup.error.empty()) return Fail(source.string() + ": " + backup.error + "; nothing imported");

    auto store = DataFolder::OpenPrefs(folder);
    if (store->IsInMemory()) return Fail("the data folder cannot be written; nothing imported");
    store->SetEntries(backup.entries);
    if (store->IsInMemory()) return Fail("writing the data folder failed; nothing imported");
    std::cout << "Imported " << backup.entries.size() << " values from " << source.string() << " into "
              << folder.string() << "\n";
    return 0;
}

int AddSampleGames(const std::filesystem::path& folder, int count, uint64_t seed) {
    Prefs::SetShared(DataFolder::OpenPrefs(folder));
    if (Prefs::Shared().IsInMemory()) return Fail("the data folder cannot be written; nothing added");
    MatchResult::Initialize();
    for (int i = 0; i < count; ++i) MatchResult::Add(SampleGames::Play(seed + static_cast<uint64_t>(i)));
    MatchResult::Save();
    if (Prefs::Shared().IsInMemory()) return Fail("writing the data folder failed; nothing added");
    std::cout << "Added " << count << " sample games (seeds " << seed << " to " << seed + count - 1 << ") to "
              << folder.string() << " under " << Const::SaveKeys::MatchResult() << "; the history holds "
              << MatchResult::Logs().size() << " games\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The store reports its own failures on standard error; standard output carries only the data.
    spdlog::set_level(spdlog::level::off);

    CLI::App app{"Shows, backs up and restores Moonfold's saved data", "moonfold-data"};
    DataFolder::Options folderOptions;
    CommandLine::Add(app, DataFolder::Flags(folderOptions));
    app.require_subcommand(1);
    auto* dump = app.add_subcommand("dump", "Print every saved value as readable JSON");
    std::string exportFile, importFile;
    auto* exportCommand = app.add_subcommand("export", "Write a backup file of the saved data");
    exportCommand->add_option("FILE", exportFile, "Backup file to write")->required();
    auto* importCommand = app.add_subcommand("import", "Restore the values of a backup file");
    importCommand->add_option("FILE", importFile, "Backup file to read")
        ->required()
        ->check(CLI::ExistingFile);
    int sampleCount = 0;
    uint64_t sampleSeed = 1;
    std::string environment(Const::EnvironmentName(Const::BuildEnvironment()));
    auto* samplesCommand =
        app.add_subcommand("add-sample-games", "Add games of the computer players to the saved history");
    samplesCommand->add_option("N", sampleCount, "Number of games to add")
        ->required()
        ->check(CLI::Range(1, 1000));
    samplesCommand->add_option("--seed", sampleSeed, "Seed of the first game; game i uses seed + i")
        ->capture_default_str();
    samplesCommand->add_option("--environment", environment, "Environment whose saved keys get the games")
        ->check(CLI::IsMember({"Develop", "Staging", "Production"}))
        ->capture_default_str();
    if (auto exitCode = CommandLine::Parse(app, argc, argv)) return *exitCode;

    const auto folder = DataFolder::Resolve(folderOptions);
    if (dump->parsed()) return Dump(folder);
    if (exportCommand->parsed()) return Export(folder, exportFile);
    if (samplesCommand->parsed()) {
        Const::SetCurrentEnvironment(*Const::ParseEnvironment(environment));
        return AddSampleGames(folder, sampleCount, sampleSeed);
    }
    return Import(folder, importFile);
}
