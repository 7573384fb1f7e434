// The friend and matching screens for moonfold-screenshots, against a room service of the tool's own on a
// loopback port (started with the first shot that needs it, stopped when the tool ends).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "LocalRoomService.h"
#include "Shots.h"
#include "TcpRelay.h"
#include "app/AppScene.h"
#include "base/PlayerStats.h"
#include "online/PutPieceView.h"
#include "online/RoomManager.h"
#include "platform/Scene.h"
#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "shell/ViewManager.h"

namespace {

const std::string Frame = "Screens/Frame/";
const std::string Offer = "Modals/ConfirmModal/Panel";

LocalRoomService& RoomService() {
    static LocalRoomService service;
    return service;
}
std::string RoomServiceUrl() {
    return RoomService().Url();
}
// A relay in front of the tool's room service, for the shots whose connection breaks.
TcpRelay& Relay() {
    static TcpRelay relay(RoomService().Port());
    return relay;
}

// The whole app (release environment) of a player who has played, with `layout` stored, connecting to the
// tool's own room service, or (`reachable` false) to a port where nothing listens.
platform::SceneBuilder AppWith(std::string layout, bool reachable = true, bool relayed = false) {
    return [layout, reachable, relayed](platform::Scene& scene) {
        Relay().SetRefusing(false);
        RoomManager::serverUrl = !reachable ? "ws://127.0.0.1:1" : relayed ? Relay().Url() : RoomServiceUrl();
        AppScene::Options options;
        options.environment = Const::Environment::Production;
        AppScene::OpenSavedData(scene);
        Const::SetCurrentEnvironment(options.environment);
        PlayerStats me;
        me.name = screenshots::Named("はるか");
        me.iconIndex = 2;
        me.battleCount(12);
        me.winCount(7);
        me.userRate.SetRateDirectly(1320);
        Prefs& prefs = Prefs::Shared();
        prefs.SetString(Const::SaveKeys::Stats(), me.ToJsonText());
        if (!layout.empty()) prefs.SetString(Const::SaveKeys::PieceLayout(), layout);
        AppScene::Build(scene, options);
    };
}
const char* const Complete = "0,3\n1,1\n2,4\n3,0\n4,5\n5,2";

void SettleMatching(platform::Harness& app) {
    app.Advance(0.6f);
}

// Runs frames until `done`, letting the network's thread work between them.
void Until(platform::Harness& app, const std::function<bool()>& done) {
    app.AdvanceUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        },
        60);
}

std::function<void(platform::Harness&)> Showing(Const::GameMode mode, Const::View view,
                                                std::function<void(platform::Harness&)> then = {}) {
    return [mode, view, then = std::move(then)](platform::Harness& app) {
        PutPieceView::GameMode = mode;
        ViewManager::ChangeView(view);
        SettleMatching(app);
        if (then) {
            then(app);
            SettleMatching(app);
        }
    };
}

}  // namespace

MOONFOLD_SCREENSHOTS(MatchingShots) {
    using Const::GameMode;
    using Const::View;
    // The friend screen, empty and with a number typed.
    screenshots::Add({"friend", AppWith(Complete), Showing(GameMode::Friend, View::FriendMatchMake)});
    screenshots::Add({"friend-typed", AppWith(Complete),
                      Showing(GameMode::Friend, View::FriendMatchMake, [](platform::Harness& app) {
                          app.Type(Frame + "FriendMatchMake/RoomNumberField", "4321");
                      })});

    // Matching: connecting, looking for an opponent, a friend room waiting with its number.
    screenshots::Add(
        {"matching-connecting", AppWith(Complete), Showing(GameMode::Random, View::StartMatching)});
    screenshots::Add({"matching-searching", AppWith(Complete),
                      Showing(GameMode::Random, View::StartMatching, [](platform::Harness& app) {
                          Until(app, [] { return RoomManager::InRoom(); });
                      })});
    screenshots::Add({"matching-friend-room", AppWith(Complete),
                      Showing(GameMode::Friend, View::StartMatching, [](platform::Harness& app) {
                          Until(app, [] { return RoomManager::InRoom(); });
                      })});

    // The ways it can stop: an incomplete layout, a service that cannot be reached, reconnecting.
    screenshots::Add(
        {"matching-layout-notice", AppWith("0,3\n1,1"), Showing(GameMode::Random, View::StartMatching)});
    screenshots::Add({"matching-reconnect-offer", AppWith(Complete, false),
                      Showing(GameMode::Random, View::StartMatching, [](platform::Harness& app) {
                          Until(app, [&] { return app.IsShown(Offer); });
                      })});
    // The connection broke while waiting in a friend room and is being resumed: the small mark at the top.
    screenshots::Add({"matching-resuming", AppWith(Complete, true, true),
                      Showing(GameMode::Friend, View::StartMatching, [](platform::Harness& app) {
                          Until(app, [] { return RoomManager::InRoom(); });
                          Relay().SetRefusing(true);
                          Relay().CutAll();
                          Until(app, [] { return RoomManager::IsResuming(); });
                      })});
    screenshots::Add({"matching-reconnecting", AppWith(Complete),
                      Showing(GameMode::Friend, View::StartMatching, [](platform::Harness& app) {
                          Until(app, [] { return RoomManager::InRoom(); });
                          RoomManager::Disconnect();  // as a lost connection leaves it
                          Until(app, [&] { return app.IsShown(Offer); });
                          SettleMatching(app);
                          app.Tap(Offer + "/AcceptButton");
                          Until(app, [&] { return app.IsShown("Modals/MessageModal/Panel"); });
                      })});
}
