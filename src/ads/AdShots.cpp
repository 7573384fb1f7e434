// The advertisements where the screens place them, for moonfold-screenshots: the title's bottom banner
// (and in test mode), its removal when the title closes, the match screen opened after it, the rectangle,
// and the interstitial after a result, before and after its close button appears and once closed.
#include <functional>
#include <memory>
#include <vector>

#include "Shots.h"
#include "ads/HouseAdService.h"
#include "app/AppScene.h"
#include "base/PlayerStats.h"
#include "ingame/IngameView.h"
#include "ingame/LocalChannelPair.h"
#include "ingame/QuietOverlays.h"
#include "ingame/stage/OverlayStage.h"
#include "platform/Scene.h"
#include "rules/GameLog.h"
#include "shell/AdEvent.h"
#include "shell/ViewManager.h"

namespace {

const HouseAdService::Timing Timing{};

platform::SceneBuilder App(Const::Environment environment = Const::Environment::Production) {
    return [environment](platform::Scene& scene) {
        AppScene::Options options;
        options.environment = environment;
        AppScene::Load(scene, options);
    };
}

// The whole app with the stand-in match screen, whose result overlay leads out of a match.
void AppWithStage(platform::Scene& scene) {
    AppScene::Options options;
    options.environment = Const::Environment::Production;
    options.moreScreens = [](platform::Node& frame) { BuildOverlayStage(frame); };
    AppScene::Load(scene, options);
}

// The title as a player finds it when he comes back to it. At its first opening the banner's slot had not
// filled: that banner took the first creative when it came, and was never placed; the next creative is
// ready one more fill delay later.
void TitleAgain(platform::Harness& app) {
    app.Advance(2 * Timing.fillSeconds + 0.1f);
    ViewManager::ChangeView(Const::View::Title);
    app.Advance(0.6f);
}

// A friend match's result, left for the title: the way out raises the interstitial.
void ResultLeftForTheTitle(platform::Harness& app) {
    ViewManager::ChangeView(Const::View::Ingame);
    OverlayStage& stage = *ViewManager::Instance()->GetComponentInChildren<OverlayStage>();
    stage.overlays.start->Enable(false);
    stage.gameLog.AddLog(Log::New(1, 13, Cell::PIECE_TYPE::MINE, 120));
    stage.overlays.result->EnableAndUpdateText(true, true, 0, 800);
    app.Advance(Timing.fillSeconds + 0.1f);
    app.Tap("Screens/Frame/Ingame/IngameResult/Panel/TitleButton");
    app.Advance(0.6f);
}

PlayerStats Player(std::string name, int32_t icon) {
    PlayerStats stats;
    stats.name = std::move(name);
    stats.iconIndex = icon;
    return stats;
}

// The app's match screen against a phone without a screen, over the in-process channel pair.
struct QuietMatch {
    explicit QuietMatch(IngameView& view)
        : mine(pair.First(), view, view, 2), theirs(pair.Second(), quietScreen, quietOverlays, 3) {
        pair.First().SetProperty("userData1", Player("はるか", 2).ToJsonText());
        pair.First().SetProperty("MINETimer", 120000);
        pair.First().SetProperty("OPPONENTTimer", 120000);
        pair.Second().SetProperty("userData2", Player("たける", 4).ToJsonText());
        pair.Deliver();
        view.match = &mine;
    }
    LocalChannelPair pair;
    IIngameScreen quietScreen;
    QuietOverlays quietOverlays;
    IngameMatch mine;
    IngameMatch theirs;
};
std::unique_ptr<QuietMatch> quietMatch;  // each shot's; the one before goes with the next shot

// The match screen opened while an advertisement is up (no screen asks for a rectangle: it stands for any
// advertisement left over): opening, the match screen removes every layout.
void MatchOpenedOverAnAdvertisement(platform::Harness& app) {
    app.Advance(2 * Timing.fillSeconds + 0.1f);
    ViewManager::ChangeView(Const::View::Main);
    AdEvent::ShowRectangle.Invoke();
    quietMatch.reset();
    quietMatch = std::make_unique<QuietMatch>(*IngameView::I);
    ViewManager::ChangeView(Const::View::Ingame);
    quietMatch->theirs.Open({{0, 0}, {1, 4}, {2, 5}, {3, 3}, {4, 1}, {5, 2}});
    quietMatch->pair.Deliver();
    app.Advance(0.8f);
}

}  // namespace

MOONFOLD_SCREENSHOTS(AdShots) {
    screenshots::Add({"ads-title-banner", App(), &TitleAgain});
    screenshots::Add({"ads-title-banner-test-mode", App(Const::Environment::Develop), &TitleAgain});
    screenshots::Add({"ads-title-closed", App(), [](platform::Harness& app) {
                          TitleAgain(app);
                          app.Tap("Screens/Frame/Title/HistoryButton");
                          app.Advance(0.6f);
                      }});
    screenshots::Add({"ads-rectangle", App(), [](platform::Harness& app) {
                          TitleAgain(app);
                          AdEvent::ShowRectangle.Invoke();
                          app.Advance(0.1f);
                      }});
    screenshots::Add({"ads-ingame-removes-all", App(), &MatchOpenedOverAnAdvertisement});
    screenshots::Add({"ads-interstitial", &AppWithStage, &ResultLeftForTheTitle});
    screenshots::Add({"ads-interstitial-close", &AppWithStage, [](platform::Harness& app) {
                          ResultLeftForTheTitle(app);
                          app.Advance(Timing.closeAfterSeconds);
                      }});
    screenshots::Add({"ads-interstitial-closed", &AppWithStage, [](platform::Harness& app) {
                          ResultLeftForTheTitle(app);
                          app.Advance(Timing.closeAfterSeconds);
                          app.Tap("Ads/Interstitial/CloseButton");
                          app.Advance(0.6f);
                      }});
}
