// The match screen during a match for moonfold-screenshots: the local player's turn with a piece selected
// and its targets offered, the opponent's last move marked. The match runs over the in-process channel pair
// against a second controller without a screen, so the shot needs no room service.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "LocalRoomService.h"
#include "Shots.h"
#include "TcpRelay.h"
#include "app/AppScene.h"
#include "base/PlayerStats.h"
#include "ingame/IngameView.h"
#include "ingame/LocalChannelPair.h"
#include "ingame/QuietOverlays.h"
#include "online/RoomManager.h"
#include "platform/Scene.h"
#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "shell/ViewManager.h"

namespace {

// Front row Villager, Wolf, Teller; back row Hunter, King, Night.
const char* const Layout = "0,0\n1,4\n2,5\n3,3\n4,1\n5,2";

PlayerStats Player(std::string name, int32_t icon, int32_t rate) {
    PlayerStats stats;
    stats.name = screenshots::Named(std::move(name));
    stats.iconIndex = icon;
    stats.battleCount(12);
    stats.winCount(7);
    stats.userRate.SetRateDirectly(rate);
    return stats;
}

platform::SceneBuilder MatchApp() {
    return [](platform::Scene& scene) {
        AppScene::Options options;
        options.environment = Const::Environment::Production;
        AppScene::OpenSavedData(scene);
        Const::SetCurrentEnvironment(options.environment);
        Prefs& prefs = Prefs::Shared();
        prefs.SetString(Const::SaveKeys::Stats(), Player("はるか", 2, 1320).ToJsonText());
        prefs.SetString(Const::SaveKeys::PieceLayout(), Layout);
        AppScene::Build(scene, options);
    };
}

// A match between the app's match screen and a quiet phone, over the channel pair.
struct PairedMatch {
    explicit PairedMatch(IngameView& view, uint64_t seed)
        : mine(pair.First(), view, view, seed), theirs(pair.Second(), quietScreen, quietOverlays, seed + 1) {
        pair.First().SetProperty("userData1", Player("はるか", 2, 1320).ToJsonText());
        pair.First().SetProperty("MINETimer", 120000);
        pair.First().SetProperty("OPPONENTTimer", 120000);
        pair.Second().SetProperty("userData2", Player("たける", 4, 1480).ToJsonText());
        pair.Deliver();
        view.match = &mine;
    }

    // The side to move thinks for a while (`think`, run frames meanwhile), then steps: onto a piece it can
    // take (never a King) when `takes`, else the first piece that can go somewhere without taking anything.
    // False when it has no such step.
    bool Step(IngameMatch& mover, const std::function<void()>& think, bool takes = false,
              int32_t thinkMs = 17400) {
        pair.AdvanceClock(thinkMs);
        think();
        const GameBoard& board = *mover.Board();
        const std::vector<::Step> steps = board.GetLegalSteps(mover.GetMyType());
        auto pick = [&](bool taking) -> const ::Step* {
            for (const ::Step& step : steps) {
                const Cell& target = board.GetCellByIndex(step.to);
                if (target.id == static_cast<int32_t>(Const::Piece::King)) continue;
                if (target.IsEmpty() != !taking) continue;
                return &step;
            }
            return nullptr;
        };
        const ::Step* step = takes ? pick(true) : nullptr;
        if (!step) step = pick(false);
        if (!step) return false;
        mover.HighlightSelectables(step->from);
        mover.SendMove(step->to);
        pair.Deliver();
        return true;
    }

    LocalChannelPair pair;
    IIngameScreen quietScreen;
    QuietOverlays quietOverlays;
    IngameMatch mine;
    IngameMatch theirs;
};

// The app's own connection, through a relay in front of a room service of the tool's own, broken and kept
// from coming back: the connection is being resumed, and the match screen shows its mark.
void Resuming(platform::Harness& app) {
    static LocalRoomService service;
    static TcpRelay relay(service.Port());
    relay.SetRefusing(false);
    net::RoomClient& client = *RoomManager::Client();
    client.SetServerUrl(relay.Url());
    client.Connect();
    app.AdvanceUntilAnswered([&] { return client.IsConnectedAndReady(); });
    relay.SetRefusing(true);
    relay.CutAll();
    app.AdvanceUntilAnswered([&] { return client.IsResuming(); });
    app.Advance(0.3f);
}

// Each shot's match; the one before goes with the next shot (its scene has gone by then).
std::unique_ptr<PairedMatch> current;

// `handPieces`: play on until the local player holds that many pieces (he takes what he can, the
// opponent only steps), then pick his first hand piece instead of a board piece.
std::function<void(platform::Harness&)> OwnTurnShot(uint64_t seed, size_t handPieces = 0) {
    return [seed, handPieces](platform::Harness& app) {
        app.Frames(1);  // the scene has started: the app's own match is in place, and is replaced here
        IngameView& view = *IngameView::I;
        current.reset();
        current = std::make_unique<PairedMatch>(view, seed);
        PairedMatch& match = *current;
        ViewManager::ChangeView(Const::View::Ingame);
        std::vector<LayoutPiece> layout{{0, 0}, {1, 4}, {2, 5}, {3, 3}, {4, 1}, {5, 2}};
        match.theirs.Open(layout);
        match.pair.Deliver();
        app.Advance(1.5f);  // the start overlay's wait
        match.pair.Deliver();
        // Until the opponent has moved and it is this player's turn again.
        while (match.mine.Log().Log().size() < 12 ||
               match.mine.GetLastMoveIndex(match.mine.GetOpponentType()) < 0 ||
               !match.mine.IsMyTurn(match.mine.GetMyType())) {
            IngameMatch& mover = match.mine.IsMyTurn(match.mine.GetMyType()) ? match.mine : match.theirs;
            match.Step(mover, [&] { app.Advance(0.2f); });
        }
        for (int moves = 0; moves < 120 && match.mine.isPlaying() &&
                            (match.mine.Board()->myHands.size() < handPieces ||
                             !match.mine.IsMyTurn(match.mine.GetMyType()));
             ++moves) {
            const bool myTurn = match.mine.IsMyTurn(match.mine.GetMyType());
            if (!match.Step(
                    myTurn ? match.mine : match.theirs, [&] { app.Advance(0.05f); }, myTurn, 900))
                break;
        }
        app.Advance(1.4f);  // the turn banner has passed
        if (handPieces > 0) {
            view.myHands->handPieces.front()->pieceButton->Click();
            app.Advance(0.3f);
            return;
        }
        // The piece with the most targets is picked.
        const GameBoard& board = *match.mine.Board();
        int32_t best = -1;
        size_t most = 0;
        for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
            if (board.GetCellByIndex(cell).currentType != match.mine.GetMyType()) continue;
            const size_t targets = board.GetLegalSteps(cell).size();
            if (targets > most) most = targets, best = cell;
        }
        if (best >= 0) view.pieceViews[static_cast<size_t>(best)]->SelectPiece();
        app.Advance(0.3f);
    };
}

// The own turn of OwnTurnShot(seed), then `more`.
std::function<void(platform::Harness&)> OwnTurnThen(
    uint64_t seed, std::function<void(platform::Harness&, PairedMatch&)> more) {
    return [seed, more](platform::Harness& app) {
        OwnTurnShot(seed)(app);
        more(app, *current);
    };
}

}  // namespace

MOONFOLD_SCREENSHOTS(MatchScreenShots) {
    // The seeds decide who moves first: with 1 the local player moves second and sees the board turned.
    screenshots::Add({"ingame-own-turn-second-player", MatchApp(), OwnTurnShot(1)});
    screenshots::Add({"ingame-own-turn-first-player", MatchApp(), OwnTurnShot(2)});
    screenshots::Add({"ingame-put-from-hand", MatchApp(), OwnTurnShot(2, 5)});
    // Both speech bubbles over the match, clear of the board, the hand rows and the clocks.
    screenshots::Add(
        {"ingame-serifs-in-match", MatchApp(), OwnTurnThen(2, [](platform::Harness& app, PairedMatch&) {
             IngameView::I->overlays.mySerif->SetSerif(0);
             IngameView::I->overlays.opponentSerif->SetSerif(6);
             app.Advance(0.5f);
         })});
    // The connection broke and is being resumed: the small mark at the top, the match as it was.
    screenshots::Add({"ingame-reconnecting", MatchApp(),
                      OwnTurnThen(2, [](platform::Harness& app, PairedMatch&) { Resuming(app); })});
    // The player's main time is gone: his clock counts down its ten seconds, and he says so.
    screenshots::Add(
        {"ingame-count-down", MatchApp(), OwnTurnThen(1, [](platform::Harness& app, PairedMatch& match) {
             for (int second = 0; second < 130 && !match.mine.MyTimer().isCountDown(); ++second) {
                 match.pair.AdvanceClock(1000);
                 app.Advance(0.02f);
             }
             match.pair.AdvanceClock(3200);
             app.Advance(0.5f);
         })});
}
