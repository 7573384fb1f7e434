#include "ingame/IngameResult.h"

#include <cstdlib>

#include "ingame/OverlayText.h"
#include "platform/Node.h"
#include "records/GameRecordView.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"
#include "records/data/RatedMatchGuard.h"
#include "shell/AdEvent.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/Review.h"
#include "shell/ViewManager.h"

void IngameResult::OnCreate() {
    if (gameRecordButton) {
        gameRecordButton->onClick.Add([this] {
            Leave();
            const auto logs = MatchResult::Logs();
            if (!logs.empty()) GameRecordView::gameLog = logs.back();
            GameRecordView::VIEW_FROM = Const::View::None;  // the replay's back button goes to the title
            ViewManager::ChangeView(Const::View::GameRecord);
        });
    }
    if (reMatchButton) {
        reMatchButton->onClick.Add([this] {
            Leave();
            ViewManager::ChangeView(Const::View::PutPiece);
        });
    }
    if (titleButton) {
        titleButton->onClick.Add([this] {
            Leave();
            ViewManager::ChangeView(Const::View::Title);
        });
    }
}

void IngameResult::Leave() {
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    if (leaveRoom) leaveRoom();
    ShowAds();
}

void IngameResult::Enable(bool value) {
    GetNode().SetActive(value);
}

bool IngameResult::IsShown() const {
    return GetNode().ActiveSelf();
}

void IngameResult::ShowAds() {
    AdEvent::ShowInterstitial.Invoke();
}

void IngameResult::EnableAndUpdateText(bool isWon, bool isFriendMatch, int32_t /*myRate*/,
                                       int32_t opponentRate) {
    // 1.
    if (IsShown()) return;
    // 2.
    if (raycastBlocker) raycastBlocker->SetEnabled(false);
    // 3.
    if (!DataManager::I) return;
    PlayerStats& stats = DataManager::I->playerStats;
    UserRate temp;
    temp.currentRate = stats.userRate.GetCurrentRate();
    // 4. The rating, the win counter and MatchComplete = 1 in one write.
    if (!isFriendMatch) RatedMatchGuard::RecordResult(opponentRate, isWon);
    const UserRate& current = stats.userRate;
    // 5.
    const platform::Color color = isWon ? winColor : loseColor;
    // 6.
    if (gameLog) {
        gameLog->SetWin(isWon);
        // The name the player played under, which the replay shows even after he renames himself.
        gameLog->myName = stats.name;
        GameLog::Save(*gameLog);
    }
    // 7.
    if (winContents) winContents->SetActive(isWon);
    if (winParticle) winParticle->SetActive(isWon);
    if (loseContents) loseContents->SetActive(!isWon);
    // 8.
    if (gaugeImage) {
        gaugeImage->SetFillAmount(BandShare(temp));
        gaugeImage->SetColor(color);
    }
    // 9.
    if (icon && DataManagerComponent::I) icon->SetIcon(DataManagerComponent::I->GetMyIcon());
    // 10.
    Enable(true);
    Vibrate::Play();
    AudioManager::PlayOneShot(Const::SE::Fanfare);
    // 11.
    if (Review::IsReviewMoment(stats.winCount(), isWon)) Review::RequestReview();
    // 12.
    GaugeUp(isWon, std::abs(temp.currentRate - current.currentRate), temp, current);
    // 13.
    if (isFriendMatch && rateLabel) rateLabel->SetText(firendMatchText);
}

float IngameResult::BandShare(const UserRate& rate) {
    if (rate.IsMaxRateTable()) return 1;
    const RateTable& band = rate.GetCurrentRateTable();
    return static_cast<float>(rate.currentRate - band.minRate) /
           static_cast<float>(band.maxRate - band.minRate + 1);
}

IngameResult::GaugeState IngameResult::FinalGauge(const UserRate& current) const {
    const RateTable& band = current.GetCurrentRateTable();
    GaugeState state;
    state.label =
        current.IsMaxRateTable()
            ? FormatComposite(meijinText, {int64_t{current.currentRate}})
            : FormatComposite(baseText,
                              {DataManagerComponent::Texts().BandName(current.GetNextRateTable().name),
                               int64_t{band.maxRate} + 1 - current.currentRate});
    state.fill = BandShare(current);
    return state;
}

IngameResult::GaugeState IngameResult::CountingGauge(const UserRate& shown, const RateTable& next) const {
    const RateTable& band = shown.GetCurrentRateTable();
    GaugeState state;
    state.label = FormatComposite(baseText, {DataManagerComponent::Texts().BandName(next.name),
                                             int64_t{band.maxRate} + 1 - shown.currentRate});
    state.fill = BandShare(shown);
    return state;
}

void IngameResult::GaugeUp(bool isWon, int32_t countUpCount, UserRate temp, UserRate current) {
    // 1.
    const RateTable next = current.GetNextRateTable();
    GaugeStep(isWon, countUpCount, 0, std::move(temp), std::move(current), next);
}

void IngameResult::GaugeStep(bool isWon, int32_t countUpCount, int32_t count, UserRate temp, UserRate current,
                             RateTable next) {
    // 2.
    if (!isWon || current.IsMaxRateTable() || count == countUpCount) {
        ShowGauge(FinalGauge(current));
        return;
    }
    // 3.
    temp.AddRateDirectly(1);
    ShowGauge(CountingGauge(temp, next));
    // 4.
    Wait(GaugeStepSeconds, [=, this] {
        Vibrate::Play();
        GaugeStep(isWon, countUpCount, count + 1, temp, current, next);
    });
}

void IngameResult::ShowGauge(const GaugeState& state) {
    if (rateLabel) rateLabel->SetText(state.label);
    if (gaugeImage) gaugeImage->SetFillAmount(state.fill);
}
