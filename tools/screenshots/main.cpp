// moonfold-screenshots: saves one PNG of every registered screen (see Shots.h), headless, in one language
// and on one simulated device, so that a person can look at them.
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Shots.h"
#include "base/CommandLine.h"
#include "platform/Device.h"
#include "platform/Fonts.h"

namespace {

// Turns the registered shots into PNG files. The main function reads the options, collects the
// shots that pass the name filter, and then either lists them or draws each in a harness of its
// own. Collecting also runs the registration blocks, so a faulty registration ends the tool even
// with --list. Past option parsing, exit code 2 means a bad request or registration, and 1 means
// that the folder, the font or some shot failed.
bool Selected(const std::string& name, const std::vector<std::string>& only) {
    if (only.empty()) return true;
    for (const std::string& part : only) {
        // A case-sensitive match anywhere in the name: "closed" picks one dialog shot, while
        // "gallery-dialog" picks all four, since the other three names begin with it.
        if (name.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli("Saves a PNG picture of every screen, drawn headless.", "moonfold-screenshots");
    std::filesystem::path out;
    std::string language = "ja";
    std::string device = "desktop";
    std::vector<std::string> only;
    bool list = false;
    cli.add_option("--out", out, "Folder for the pictures (made if missing)");
    cli.add_option("--lang", language, "Language of the texts")->check(CLI::IsMember({"ja", "en"}));
    cli.add_option("--device", device, "Screen to simulate")
        ->check(CLI::IsMember(platform::Device::Profile::Names()));
    cli.add_option("--only", only, "Take only the shots whose names contain this (repeatable)");
    cli.add_flag("--list", list, "Print the names of the shots and exit");
    std::string name;
    cli.add_option("--name", name, "Give every player of every shot this name (a long one, emoji...)");
    if (auto exitCode = CommandLine::Parse(cli, argc, argv)) return *exitCode;

    // This has to precede All(), because a registration block may call Named() while it builds its
    // shot. An empty name keeps the usual names.
    screenshots::NameEveryPlayer(name);
    std::vector<screenshots::Shot> shots;
    try {
        for (const screenshots::Shot& shot : screenshots::All()) {
            if (Selected(shot.name, only)) shots.push_back(shot);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moonfold-screenshots: %s\n", e.what());
        return 2;
    }
    // Listing comes before the check of --out, so it needs no folder. It honours --only and
    // succeeds even if nothing matches.
    if (list) {
        for (const screenshots::Shot& shot : shots) std::printf("%s\n", shot.name.c_str());
        return 0;
    }
    if (out.empty()) {
        std::fprintf(stderr, "moonfold-screenshots: --out DIR is required\n");
        return 2;
    }
    if (shots.empty()) {
        std::fprintf(stderr, "moonfold-screenshots: no shot matches\n");
        return 2;
    }
    std::error_code error;
    // With an error_code this call reports failure without throwing, which matters outside a try
    // block. A folder that already exists is no error.
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "moonfold-screenshots: cannot make %s: %s\n", out.c_str(),
                     error.message().c_str());
        return 1;
    }

    spdlog::set_level(spdlog::level::warn);  // the app's own start-up lines would drown the list of files
    int failed = 0;
    for (const screenshots::Shot& shot : shots) {
        const std::filesystem::path file = out / (shot.name + ".png");
        try {
            platform::Harness app(shot.scene, {.device = device, .language = language, .audio = false});
            // `prepare` may be empty; the picture then shows the scene as built.
            if (shot.prepare) shot.prepare(app);
            app.SavePng(file);
            std::printf("%s\n", file.c_str());
        } catch (const platform::FontError& e) {
            // No shot can be drawn without the Japanese font: say so once.
            std::fprintf(stderr, "moonfold-screenshots: %s\n", e.what());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "moonfold-screenshots: %s: %s\n", shot.name.c_str(), e.what());
            // One failed shot doesn't stop the others; the count turns the final exit code into 1.
            ++failed;
        }
    }
    if (failed > 0) {
        std::fprintf(stderr, "moonfold-screenshots: %d of %zu shots failed\n", failed, shots.size());
        return 1;
    }
    return 0;
}
