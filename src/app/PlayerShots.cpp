// The player's own screens for moonfold-screenshots: the starting layout, the history, the replay, the
// profile and the configuration dialog.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SampleGames.h"
#include "Shots.h"
#include "app/AppScene.h"
#include "base/PlayerStats.h"
#include "platform/Scene.h"
#include "platform/store/Prefs.h"
#include "records/data/MatchResult.h"
#include "records/data/SaveKeys.h"
#include "shell/ModalManager.h"
#include "shell/ViewManager.h"

namespace {

const std::string ScreenFrame = "Screens/Frame/";

// What earlier runs left behind. The defaults give twelve battles, no history and no layout, so a
// shot names only what differs.
struct PlayerData {
    int32_t battles = 12;
    std::vector<GameLog> games;
    std::string layout;  // the stored starting layout; empty for none
};

// The whole app (release environment: no developer log) after runs that left `saved`.
platform::SceneBuilder AppWith(PlayerData saved) {
    // The builder runs after this function has returned, so it keeps its own copy of the data.
    return [saved](platform::Scene& scene) {
        AppScene::Options options;
        options.environment = Const::Environment::Production;
        AppScene::OpenSavedData(scene);
        // The saved keys follow the environment, so it is set before any key is asked for;
        // otherwise the values below could land under keys the app doesn't read.
        Const::SetCurrentEnvironment(options.environment);
        Prefs& prefs = Prefs::Shared();
        PlayerStats me;
        me.name = screenshots::Named("はるか");
        me.iconIndex = 2;
        me.battleCount(saved.battles);
        // Seven wins in every twelve battles, in whole numbers: 12 gives 84 / 12 = 7, and a new
        // player's 0 gives 0.
        me.winCount(saved.battles * 7 / 12);
        me.userRate.SetRateDirectly(1320);
        prefs.SetString(Const::SaveKeys::Stats(), me.ToJsonText());
        // With no games the history key is left unwritten, as on a first run, instead of holding
        // an empty history.
        if (!saved.games.empty()) {
            MatchResult history;
            history.logs = saved.games;
            prefs.SetString(Const::SaveKeys::MatchResult(), history.ToJsonText());
        }
        if (!saved.layout.empty()) prefs.SetString(Const::SaveKeys::PieceLayout(), saved.layout);
        // Building loads the player's record, so everything stored above has to be in place by
        // now.
        AppScene::Build(scene, options);
    };
}

// Ten sample games; the newest one is the local player's `firstHand` game.
std::vector<GameLog> TenGames(bool newestFirstHand = true) {
    std::vector<GameLog> games;
    // Seeds 1 to 9 give the nine older games, whichever side the local player had in them.
    for (uint64_t seed = 1; games.size() < 9; ++seed) games.push_back(SampleGames::Play(seed));
    // Starts well clear of the seeds used above and tries one after another; the loop ends only
    // when a game with the wanted side turns up. That game is added last, which makes it the
    // newest.
    for (uint64_t seed = 100;; ++seed) {
        GameLog game = SampleGames::Play(seed);
        if (game.isFirstHand == newestFirstHand) {
            games.push_back(std::move(game));
            for (GameLog& each : games) each.opponentStats.name = screenshots::Named(each.opponentStats.name);
            return games;
        }
    }
}

void SettlePlayerScreen(platform::Harness& app) {
    app.Advance(0.6f);
}

std::function<void(platform::Harness&)> ShowingPlayerScreen(
    Const::View view, std::function<void(platform::Harness&)> then = {}) {
    // The view opens and settles before `then` acts on it, and settles again afterwards. An empty
    // `then` leaves just the opened screen.
    return [view, then = std::move(then)](platform::Harness& app) {
        ViewManager::ChangeView(view);
        SettlePlayerScreen(app);
        if (then) {
            then(app);
            SettlePlayerScreen(app);
        }
    };
}

// The history's top row opened, then `forward` presses of the forward button.
std::function<void(platform::Harness&)> Replaying(int forward, bool toggled = false) {
    return ShowingPlayerScreen(Const::View::Result, [forward, toggled](platform::Harness& app) {
        app.Tap(ScreenFrame + "Result/List/Content/ResultCell");
        // The tap opens the replay screen, which has to settle before its buttons are pressed.
        SettlePlayerScreen(app);
        for (int i = 0; i < forward; ++i) app.Tap(ScreenFrame + "GameRecord/ForwardButton");
        if (toggled) app.Tap(ScreenFrame + "GameRecord/ToggleButton");
    });
}

}  // namespace

// The scene builders and steps are only stored here and run when their shot is taken, but the
// sample games are played right away, while the shots are being registered.
MOONFOLD_SCREENSHOTS(PlayerScreenShots) {
    // The starting layout: first visit, a piece picked with the free cells offered, and a stored layout.
    screenshots::Add({"layout", AppWith({}), ShowingPlayerScreen(Const::View::PutPiece)});
    screenshots::Add({"layout-picking", AppWith({}),
                      ShowingPlayerScreen(Const::View::PutPiece, [](platform::Harness& app) {
                          // Piece 1 is picked and put on cell 4, then piece 4 is picked and left
                          // in hand, so the shot shows a placed piece together with the cells
                          // still on offer.
                          app.Tap(ScreenFrame + "PutPiece/Tray/Piece1");
                          app.Tap(ScreenFrame + "PutPiece/Board/Cell4/Highlight");
                          app.Tap(ScreenFrame + "PutPiece/Tray/Piece4");
                      })});
    screenshots::Add({"layout-stored", AppWith({.layout = "0,3\n1,4\n2,0\n3,2\n4,1\n5,5"}),
                      ShowingPlayerScreen(Const::View::PutPiece)});
    screenshots::Add(
        {"layout-new-player-help", AppWith({.battles = 0}), ShowingPlayerScreen(Const::View::PutPiece)});

    // The history and the replay of its newest game.
    screenshots::Add({"history", AppWith({.games = TenGames()}), ShowingPlayerScreen(Const::View::Result)});
    screenshots::Add({"history-empty", AppWith({}), ShowingPlayerScreen(Const::View::Result)});
    screenshots::Add({"replay", AppWith({.games = TenGames()}), Replaying(0)});
    screenshots::Add({"replay-middle", AppWith({.games = TenGames()}), Replaying(9)});
    screenshots::Add({"replay-middle-shown", AppWith({.games = TenGames()}), Replaying(9, true)});
    // Here the newest game, which is the one the top row opens, has the local player moving
    // second.
    screenshots::Add({"replay-second-hand", AppWith({.games = TenGames(false)}), Replaying(6)});
    GameLog damaged = SampleGames::Play(3);
    // Only the log's length changes, to seven entries; the game's other fields stay as the full
    // game left them.
    damaged.logs.resize(7);
    screenshots::Add({"replay-refused", AppWith({.games = {damaged}}), Replaying(0)});

    // The profile and the configuration dialog.
    screenshots::Add({"setting", AppWith({}), ShowingPlayerScreen(Const::View::Setting)});
    // No view change comes first, so the dialog opens over the screen the app starts on.
    screenshots::Add({"dialog-config", AppWith({}), [](platform::Harness& app) {
                          ModalManager::OpenConfig();
                          SettlePlayerScreen(app);
                      }});
}
