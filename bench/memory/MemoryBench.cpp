// moonfold-memory-bench: the resident memory and threads of the whole app, headless, on the title and after
// cycles through the history, a replay and the help (title → history → replay → history → title → help →
// title). With --window the app runs in a real window on the display (DISPLAY), with the renderer the app
// would choose there, rather than on the offscreen canvas. Prints one line:
//   rss_title_mb=… rss_after_mb=… rss_growth_mb=… threads_title=… threads_after=… cycles=…
// Growth is measured from the end of the first cycle, once every screen has been built and drawn once.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "AppHarness.h"
#include "SampleGames.h"
#include "records/data/MatchResult.h"

namespace {

// A field of /proc/self/status, in its own unit (kB for memory).
long StatusField(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == ':')
            return std::atol(line.c_str() + name.size() + 1);
    }
    return -1;
}
double ResidentMb() {
    return static_cast<double>(StatusField("VmRSS")) / 1024.0;
}

// Ten games in the history, so that its list and the replay have something to show.
void SavedGames(Prefs& prefs) {
    Const::SetCurrentEnvironment(Const::Environment::Develop);
    MatchResult history;
    for (uint64_t seed = 0; seed < 10; ++seed) {
        GameLog game = SampleGames::Play(seed);
        game.opponentStats.name = fmt::format("player {}", seed);
        history.logs.push_back(game);
    }
    prefs.SetString(Const::SaveKeys::MatchResult(), history.ToJsonText());
}

void Cycle(AppHarness& app) {
    const std::string history = AppHarness::Screen("Result");
    app->Tap(AppHarness::Title + std::string("/HistoryButton"));
    app->Frames(2);
    platform::Node* row = nullptr;
    for (platform::Node* child : app->Find(history + "/List/Content").Children()) {
        if (!child->IsDestroyed() && row == nullptr) row = child;  // the newest game, at the top
    }
    if (row == nullptr) throw std::runtime_error("the history lists no game");
    app->TapAt(row->CanvasCenter());
    app->Frames(2);
    // A few moves forward, as a player looks through a game, then back to the list.
    for (int step = 0; step < 3; ++step) app->Tap(AppHarness::Screen("GameRecord") + "/ForwardButton");
    app->Tap(AppHarness::Screen("GameRecord") + "/TitleButton");
    app->Frames(2);
    app->Tap(history + "/TitleButton");
    app->Frames(2);
    app->Tap(AppHarness::Title + std::string("/HelpButton"));
    app.Settle();
    app->Tap("Modals/HelpModal/Panel/CloseButton");
    app.Settle();
}

}  // namespace

int main(int argc, char** argv) {
    int cycles = 100;
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--cycles" && i + 1 < argc) {
            cycles = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--window") {
            window = true;
        } else {
            std::fprintf(stderr, "usage: moonfold-memory-bench [--cycles N] [--window]\n");
            return 2;
        }
    }
    spdlog::set_level(spdlog::level::warn);
    try {
        AppHarness app({.savedBefore = SavedGames, .window = window});
        app->Frames(3);
        const double title = ResidentMb();
        const long titleThreads = StatusField("Threads");
        Cycle(app);
        const double afterFirst = ResidentMb();
        for (int cycle = 1; cycle < cycles; ++cycle) Cycle(app);
        const double after = ResidentMb();
        std::printf("%s\n", fmt::format("rss_title_mb={:.1f} rss_after_mb={:.1f} rss_growth_mb={:.1f} "
                                        "threads_title={} threads_after={} cycles={}",
                                        title, after, after - afterFirst, titleThreads,
                                        StatusField("Threads"), cycles)
                                .c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moonfold-memory-bench: %s\n", e.what());
        return 1;
    }
}
