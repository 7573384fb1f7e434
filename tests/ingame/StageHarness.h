#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "base/PlayerStats.h"
#include "ingame/stage/OverlayStage.h"
#include "platform/Services.h"
#include "platform/store/Prefs.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"
#include "records/data/RatedMatchGuard.h"
#include "records/data/SaveKeys.h"
#include "rules/GameLog.h"

// The whole app with the stand-in match screen in place of the match screen, opened on it.
struct StageOptions {
    int32_t rate = 800;
    int32_t wins = 0;
    std::string language = "ja";
    std::string device = "desktop";  // "iphone-x" for the platform with a vibration tick, to count ticks
    bool reviewed = false;           // the review prompt was shown in an earlier run
};

inline PlayerStats Opponent(int32_t rate = 800, int32_t iconIndex = 4) {
    PlayerStats opponent;
    opponent.name = "たける";
    opponent.iconIndex = iconIndex;
    opponent.userRate.SetRateDirectly(rate);
    return opponent;
}

class StageHarness {
  public:
    static constexpr const char* Root = "Screens/Frame/Ingame";

    explicit StageHarness(StageOptions options = {})
        : app({.language = options.language,
               .device = options.device,
               .savedBefore =
                   [options](Prefs& prefs) {
                       Const::SetCurrentEnvironment(Const::Environment::Develop);
                       PlayerStats me;
                       me.name = "はるか";
                       me.iconIndex = 2;
                       me.battleCount(options.wins + 3);
                       me.winCount(options.wins);
                       me.userRate.SetRateDirectly(options.rate);
                       prefs.SetString(Const::SaveKeys::Stats(), me.ToJsonText());
                       if (options.reviewed) prefs.SetInt(Const::SaveKeys::IsReviewed(), 1);
                   },
               .moreScreens = [](platform::Node& frame) { BuildOverlayStage(frame); }}) {
        app.Settle();
    }

    // Opens the stand-in match screen as the matching screen would: a rated match starts the guard.
    OverlayStage& Open(bool rated, const PlayerStats& opponent = Opponent()) {
        if (rated) RatedMatchGuard::Begin(opponent.ToJsonText());
        ViewManager::ChangeView(Const::View::Ingame);
        OverlayStage& stage = *app->Find(Root).GetComponent<OverlayStage>();
        stage.gameLog = GameLog(true, opponent);
        stage.overlays.start->Enable(false);
        return stage;
    }

    PlayerStats& Me() { return DataManager::I->playerStats; }
    std::size_t Ticks() { return app->GetServices().GetDevice().SystemSoundsPlayed().size(); }
    const std::vector<std::string>& Effects() { return app->GetServices().GetAudio().Effects().History(); }
    std::string Path(const std::string& below) { return std::string(Root) + "/" + below; }

    AppHarness app;
};
