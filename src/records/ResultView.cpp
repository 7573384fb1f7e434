/*
 * Lists the saved games and opens the chosen one in the replay. ResultView::Open makes a row per
 * game from the template, and ResultCell::Initialize fills it and wires its button; Close destroys
 * the rows. Open adds to whatever the list holds, so Close has to come between two openings or
 * games would appear twice.
 */
#include "records/ResultView.h"

#include <spdlog/spdlog.h>

#include "records/GameRecordView.h"
#include "records/data/MatchResult.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/SceneUtils.h"
#include "shell/TextFormat.h"
#include "shell/ViewManager.h"

// ---- ResultCell ------------------------------------------------------------------------------------

std::string ResultCell::RateLabelText(const UserRate& rate) {
    return "[ <b>" + DataManagerComponent::Texts().BandName(rate.GetRateTable(rate.currentRate).name) + "  " +
           FormatGrouped(rate.currentRate) + "</b> ]";
}

void ResultCell::Initialize(const GameLog& log) {
    // 1. The row's button opens this game's replay.
    if (toRecordButton) {
        // Initialize may run again on the same cell: without the removal, one press would run the
        // handlers of both games.
        if (clickHandler) toRecordButton->onClick.Remove(clickHandler);
        // The lambda holds a copy of the game, so it does not depend on the history, which drops
        // old entries. Log and return screen are set before ChangeView because the replay is
        // rebuilt from gameLog as it opens.
        clickHandler = toRecordButton->onClick.Add([log] {
            GameRecordView::gameLog = log;
            GameRecordView::VIEW_FROM = Const::View::Result;
            ViewManager::ChangeView(Const::View::GameRecord);
        });
    }
    // 2-5. The opponent as the game began (icon, name, band and rating) and how it ended.
    if (userIcon && DataManagerComponent::I)
        userIcon->SetIcon(DataManagerComponent::I->GetIcon(log.opponentStats.iconIndex));
    if (winImage) winImage->SetPicture(log.isWin ? winSprite : loseSprite);
    if (nameLabel) nameLabel->SetText(DataManagerComponent::Texts().PlayerName(log.opponentStats.name));
    if (rateLabel) rateLabel->SetText(RateLabelText(log.opponentStats.userRate));
}

// ---- ResultView ------------------------------------------------------------------------------------

void ResultView::OnCreate() {
    // Skipped while titleButton is null, so BuildResult has to set it before this runs.
    if (titleButton) titleButton->onClick.Add([] { ViewManager::ChangeView(Const::View::Title); });
}

void ResultView::Open() {
    // 1-2. A sound, and the list back at its top.
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    if (scrollbar) scrollbar->SetValue(0);
    // 3. The saved games: without any, the list stays empty and says so.
    const auto logs = MatchResult::Logs();
    if (emptyLabel) emptyLabel->GetNode().SetActive(logs.empty());
    if (logs.empty() || !parent || !resultCellTemplate) return;
    // 4. Newest first.
    for (auto game = logs.rbegin(); game != logs.rend(); ++game) {
        platform::Node& row = GetScene().Instantiate(resultCellTemplate, *parent);
        SceneUtils::SetParentWithReset(row, *parent);
        if (auto* cell = row.GetComponent<ResultCell>()) {
            cell->Initialize(*game);
        } else {
            spdlog::error("ResultView: the row template carries no ResultCell");
        }
    }
}

void ResultView::Close() {
    if (parent) parent->DestroyChildren();
}
