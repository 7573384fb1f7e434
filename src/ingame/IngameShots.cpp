// The match screen's overlays for moonfold-screenshots, over a stand-in board: the start overlay, the turn
// banner, the speech bubbles, each end caption, the result after a rated win, a rated loss and a friend
// match, and the review prompt.
#include <cstdint>
#include <functional>
#include <string>

#include "Shots.h"
#include "app/AppScene.h"
#include "base/PlayerStats.h"
#include "ingame/stage/OverlayStage.h"
#include "platform/Scene.h"
#include "platform/store/Prefs.h"
#include "records/data/RatedMatchGuard.h"
#include "records/data/SaveKeys.h"
#include "shell/ViewManager.h"

namespace {

PlayerStats Opponent() {
    PlayerStats opponent;
    opponent.name = screenshots::Named("たける");
    opponent.iconIndex = 4;
    opponent.userRate.SetRateDirectly(1480);
    return opponent;
}

struct Saved {
    int32_t rate = 1320;
    int32_t wins = 7;
};

// The whole app with the stand-in match screen, after runs that left `saved`.
platform::SceneBuilder StageWith(Saved saved) {
    return [saved](platform::Scene& scene) {
        AppScene::Options options;
        options.environment = Const::Environment::Production;
        options.moreScreens = [](platform::Node& frame) { BuildOverlayStage(frame); };
        AppScene::OpenSavedData(scene);
        Const::SetCurrentEnvironment(options.environment);
        Prefs& prefs = Prefs::Shared();
        PlayerStats me;
        me.name = screenshots::Named("はるか");
        me.iconIndex = 2;
        me.battleCount(12);
        me.winCount(saved.wins);
        me.userRate.SetRateDirectly(saved.rate);
        prefs.SetString(Const::SaveKeys::Stats(), me.ToJsonText());
        AppScene::Build(scene, options);
    };
}

// A log of the 12 placements and `moves` later entries, the last a step of `piece` onto `taken`.
GameLog Ending(int moves, int32_t piece, int32_t taken) {
    GameLog log(true, Opponent());
    for (int i = 0; i < 12; ++i) log.AddLog(Log::New(i % 6, i < 6 ? i : i + 3, Cell::PIECE_TYPE::MINE, 120));
    for (int i = 1; i < moves; ++i) log.AddLog(Log::Move(0, -1, 9, 6, 0, Cell::PIECE_TYPE::MINE, 100));
    log.AddLog(Log::Move(piece, taken, 4, 1, 0, Cell::PIECE_TYPE::MINE, 80));
    return log;
}

// The stand-in match screen, opened as the matching screen opens it: a rated match starts the rated-match
// guard.
OverlayStage& Stage(bool rated = true) {
    if (rated) RatedMatchGuard::Begin(Opponent().ToJsonText());
    ViewManager::ChangeView(Const::View::Ingame);
    return *ViewManager::Instance()->GetComponentInChildren<OverlayStage>();
}

// The stage with the start overlay gone, as during a match.
OverlayStage& Playing(platform::Harness& app, bool rated = true) {
    OverlayStage& stage = Stage(rated);
    stage.overlays.start->Initialize(Opponent());
    stage.overlays.start->Enable(false);
    stage.overlays.endAnimation->opponentStats = Opponent();
    stage.gameLog = Ending(23, 1, 1);
    stage.isPlaying = true;
    app.Advance(0.1f);
    return stage;
}

std::function<void(platform::Harness&)> EndShot(std::function<void(BattleEndAnimationController&)> show) {
    return [show](platform::Harness& app) {
        show(*Playing(app).overlays.endAnimation);
        app.Advance(1.3f);  // the marks have landed
    };
}

// The result once its gauge stands still (a win over 400 counts 12 + 16 points in 5級).
std::function<void(platform::Harness&)> ResultShot(bool isWon, bool isFriendMatch) {
    return [isWon, isFriendMatch](platform::Harness& app) {
        Playing(app, !isFriendMatch).overlays.result->EnableAndUpdateText(isWon, isFriendMatch, 0, 400);
        app.Advance(isWon && !isFriendMatch ? 1.2f : 0.6f);
    };
}

}  // namespace

MOONFOLD_SCREENSHOTS(IngameShots) {
    screenshots::Add({"ingame-start", StageWith({}), [](platform::Harness& app) {
                          Stage().overlays.start->Initialize(Opponent());
                          app.Advance(0.8f);
                      }});
    screenshots::Add({"ingame-turn-mine", StageWith({}), [](platform::Harness& app) {
                          Playing(app).overlays.turnTick->StartAnimation(true);
                          app.Advance(0.5f);
                      }});
    screenshots::Add({"ingame-turn-theirs", StageWith({}), [](platform::Harness& app) {
                          Playing(app).overlays.turnTick->StartAnimation(false);
                          app.Advance(0.5f);
                      }});
    screenshots::Add({"ingame-serifs", StageWith({}), [](platform::Harness& app) {
                          OverlayStage& stage = Playing(app);
                          stage.overlays.mySerif->SetSerif(0);
                          stage.overlays.opponentSerif->SetSerif(6);
                          app.Advance(0.5f);
                      }});
    screenshots::Add({"ingame-end-king", StageWith({}), EndShot([](BattleEndAnimationController& end) {
                          const GameLog log = Ending(23, 3, 1);
                          end.UpdateComponent(&log, true);
                      })});
    screenshots::Add({"ingame-end-wolf", StageWith({}), EndShot([](BattleEndAnimationController& end) {
                          const GameLog log = Ending(16, 1, 4);
                          end.UpdateComponent(&log, false);
                      })});
    screenshots::Add({"ingame-end-repetition", StageWith({}), EndShot([](BattleEndAnimationController& end) {
                          end.UpdateComponent(nullptr, false, BattleEndAnimationController::RepetitionText());
                      })});
    screenshots::Add({"ingame-end-timeup", StageWith({}), EndShot([](BattleEndAnimationController& end) {
                          end.UpdateComponent(nullptr, true, BattleEndAnimationController::TimeUpText());
                      })});
    screenshots::Add({"ingame-result-rated-win", StageWith({}), ResultShot(true, false)});
    screenshots::Add({"ingame-result-rated-loss", StageWith({}), ResultShot(false, false)});
    screenshots::Add({"ingame-result-friend", StageWith({}), ResultShot(true, true)});
    screenshots::Add({"ingame-result-meijin", StageWith({.rate = 2990}), ResultShot(true, false)});
    // A capture's burst and a move's ring, caught while they play.
    screenshots::Add({"ingame-effects", StageWith({}), [](platform::Harness& app) {
                          OverlayStage& stage = Playing(app);
                          app.GetScene().Instantiate(IngameOverlays::HitEffectTemplate(), *stage.cells[5]);
                          app.GetScene().Instantiate(IngameOverlays::MoveEffectTemplate(), *stage.cells[8]);
                          app.Advance(0.12f);
                      }});
    screenshots::Add({"ingame-review", StageWith({.wins = 2}), [](platform::Harness& app) {
                          ResultShot(true, false)(app);
                          app.Advance(0.6f);
                      }});
}
