/*
 * Fills the pre-match overlay with both players' details and takes it down after a timed wait.
 * Hide and Stop work together through pendingHide: Hide stores the wait there and Stop cancels it,
 * which also keeps the callback from running.
 */
#include "ingame/IngameStart.h"

#include "ingame/OverlayText.h"
#include "platform/Node.h"
#include "records/data/DataManager.h"
#include "shell/DataManagerComponent.h"

std::string IngameStart::RankText(std::string_view format, const std::string& bandName, int32_t rate) {
    return FormatComposite(format, {bandName, int64_t{rate}});
}

void IngameStart::Initialize(const PlayerStats& opponent) {
    // Without a data manager the local side falls back to a default PlayerStats, whose band table
    // then also serves the opponent's label.
    const PlayerStats self = DataManager::I ? DataManager::I->playerStats : PlayerStats();
    // 1.
    if (DataManagerComponent::I) {
        if (selfIcon) selfIcon->SetIcon(DataManagerComponent::I->GetMyIcon());
        if (opponentIcon) opponentIcon->SetIcon(DataManagerComponent::I->GetIcon(opponent.iconIndex));
    }
    // 2.
    const LocalizeData& texts = DataManagerComponent::Texts();
    if (selfNameLabel) selfNameLabel->SetText(texts.PlayerName(self.name));
    if (opponentNameLabel) opponentNameLabel->SetText(texts.PlayerName(opponent.name));
    // 3.
    const UserRate& table = self.userRate;
    if (selfRankLabel) {
        selfRankLabel->SetText(
            RankText(baseText, texts.BandName(table.GetCurrentRateTable().name), table.GetCurrentRate()));
    }
    if (opponentRankLabel) {
        const int32_t rate = opponent.userRate.GetCurrentRate();
        opponentRankLabel->SetText(RankText(baseText, texts.BandName(table.GetRateTable(rate).name), rate));
    }
}

void IngameStart::Enable(bool value) {
    GetNode().SetActive(value);
}

void IngameStart::Hide(std::function<void()> callback) {
    // The overlay is switched off before the callback runs, so the callback already finds it
    // hidden. An empty callback is allowed.
    pendingHide = Delay(waitTime, [this, callback = std::move(callback)] {
        Enable(false);
        if (callback) callback();
    });
}

void IngameStart::Stop() {
    pendingHide.Cancel();
}

platform::WaitHandle IngameStart::Delay(float time, std::function<void()> action) {
    return Wait(time, std::move(action));
}
