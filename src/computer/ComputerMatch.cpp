#include "computer/ComputerMatch.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "computer/ComputerRecord.h"
#include "ingame/IngameNetworkManager.h"
#include "ingame/IngameView.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "records/data/DataManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/ModalManager.h"
#include "shell/ViewManager.h"

PlayerStats ComputerMatch::ComputerStats(Computer::Level chosen) {
    PlayerStats stats;
    stats.name = Computer::PlayerName(chosen);
    stats.comment = "";
    const auto index = static_cast<int32_t>(chosen);
    stats.iconIndex = (index * 2 + 1) % PlayerStats::iconCount;
    // A label of the level's strength for the start overlay and the history.
    stats.userRate.SetRateDirectly(800 + 400 * index);
    return stats;
}

ComputerOpponent::Style ComputerMatch::StyleOf(Computer::Level chosen) {
    switch (chosen) {
        case Computer::Level::Easy:
            return {50, 0.5f, 1.2f};
        case Computer::Level::Normal:
            return {300, 0.6f, 1.5f};
        case Computer::Level::Strong:
            return {800, 0.7f, 1.8f};
    }
    return {};
}

void ComputerMatch::OnCreate() {
    I = this;
}

void ComputerMatch::OnDestroy() {
    if (running) Finish();
    if (I == this) I = nullptr;
    opponent.reset();
    playerMatch.reset();
    pair.reset();
}

double ComputerMatch::MatchTime() const {
    return GetScene().Time() - stoodStill;
}

int32_t ComputerMatch::ClockNow() const {
    // In milliseconds, wrapping as the shared clock does.
    const auto ms = static_cast<uint64_t>(std::llround(MatchTime() * 1000.0));
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

void ComputerMatch::Start() {
    view = IngameView::I;
    if (!view) {
        spdlog::error("ComputerMatch: the scene has no match screen; there is no match");
        return;
    }
    if (running) Finish();
    level = Computer::ChosenLevel;
    std::unique_ptr<rules::Strategy> strategy =
        makeStrategy ? makeStrategy(level) : rules::MakeStrategy(Computer::LevelName(level));
    if (!strategy) {
        spdlog::error("ComputerMatch: no strategy for level {}", Computer::LevelName(level));
        return;
    }

    // 1. A fresh pair, set up as the matching screen sets up a room: both records and both clocks.
    //    The last match's controllers go first: they listen to the last pair.
    opponent.reset();
    playerMatch.reset();
    stoodStill = 0;
    pair = std::make_unique<LocalChannelPair>();
    pair->SetServerTime(ClockNow());
    const PlayerStats me = DataManager::I ? DataManager::I->playerStats : PlayerStats();
    pair->First().SetProperty(IngameNetworkManager::UserDataKey(1), me.ToJsonText());
    pair->First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::MINE),
                              IngameNetworkManager::MainTimeMs);
    pair->First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::OPPONENT),
                              IngameNetworkManager::MainTimeMs);
    pair->Second().SetProperty(IngameNetworkManager::UserDataKey(2), ComputerStats(level).ToJsonText());
    pair->Deliver();

    // 2. The two controllers: the player's is the room's master and draws who moves first.
    platform::Random& random = GetServices().GetRandom();
    playerMatch = std::make_unique<IngameMatch>(pair->First(), *view, *view, random.Engine()());
    opponent = std::make_unique<ComputerOpponent>(pair->Second(), std::move(strategy), StyleOf(level),
                                                  random.Engine()());

    // 3. The match screen plays this match until the player leaves it.
    roomMatch = view->match;
    roomIsRandom = view->isRandomRoom;
    roomLeave = view->leaveRoom;
    view->match = playerMatch.get();
    view->isRandomRoom = [] { return false; };
    view->leaveRoom = [this] { Finish(); };
    if (IngameResult* result = view->overlays.result) {
        roomUnratedText = result->firendMatchText;
        result->firendMatchText =
            "<size=26>" + DataManagerComponent::Texts().GetText(Const::LocalizeKey::ComputerNotRated) +
            "</size>";
    }
    running = true;
    recorded = false;
    KeepAwake(true);

    opponent->Open();
    ViewManager::ChangeView(Const::View::Ingame);
}

void ComputerMatch::Finish() {
    if (!running) return;
    running = false;
    KeepAwake(false);
    if (view) {
        if (view->match == playerMatch.get()) view->match = roomMatch;
        view->isRandomRoom = roomIsRandom;
        view->leaveRoom = roomLeave;
        if (IngameResult* result = view->overlays.result) result->firendMatchText = roomUnratedText;
    }
}

void ComputerMatch::OnUpdate(float dt) {
    if (!running || !pair) return;
    // A way out of the match screen that did not pass the result's buttons still ends the match here.
    if (ViewManager* views = ViewManager::Instance();
        views && views->CurrentView() && views->CurrentView()->viewType() != Const::View::Ingame) {
        Finish();
        return;
    }
    // A dialog over the running match stops it: the shared clock, and with it both clocks, stands, and the
    // computer's pause before its move waits too.
    if (playerMatch->isPlaying() && ModalManager::IsOpened()) {
        stoodStill += dt;
        return;
    }
    pair->SetServerTime(ClockNow());
    pair->Deliver();
    opponent->Update(MatchTime(), dt);
    pair->Deliver();
    // The result the player saw first counts against the level, once.
    if (!recorded && playerMatch->ShownResult()) {
        recorded = true;
        ComputerRecord::Add(level, *playerMatch->ShownResult());
    }
}
