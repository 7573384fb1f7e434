/*
 * Fills the end-of-match display with names, icons, win or lose marks and a caption, then triggers
 * its animation. The caption is either a fixed text passed in or one worked out from the log's
 * length and last entry. Widgets that are not set are skipped, so a partly wired display still
 * works.
 */
#include "ingame/BattleEndAnimationController.h"

#include <algorithm>

#include "platform/Node.h"
#include "records/data/DataManager.h"
#include "rules/Const.h"
#include "shell/DataManagerComponent.h"

int32_t BattleEndAnimationController::WinningPiece(const GameLog& log) {
    if (log.logs.empty()) return static_cast<int32_t>(Const::Piece::None);
    const Log& last = log.logs.back();
    // The size is tested before entry 2 is read, so a shorter index list falls through to the last
    // entry's own piece.
    const bool kingOntoWolf =
        last.Type() == Log::LogType::Move && last.PieceID() == static_cast<int32_t>(Const::Piece::King) &&
        last.Index().size() > 2 && last.Index()[2] == static_cast<int32_t>(Const::Piece::Wolf);
    return kingOntoWolf ? static_cast<int32_t>(Const::Piece::Wolf) : last.PieceID();
}

std::string BattleEndAnimationController::MoveCaption(const GameLog& log, const LocalizeData& texts) {
    // With 15 entries, 12 of them placements, this gives 3; a log shorter than the placements
    // gives 0, not a negative count.
    const int moves = std::max(0, static_cast<int>(log.logs.size()) - PlacementEntries);
    const std::string count =
        LocalizeData::IsJapanese() ? std::to_string(moves) + "手番目" : "Move " + std::to_string(moves);
    return count + "\n" + texts.GetPieceName(WinningPiece(log));
}

std::string BattleEndAnimationController::RepetitionText() {
    return LocalizeData::Choose("千日手", "Repetition");
}

std::string BattleEndAnimationController::TimeUpText() {
    return LocalizeData::Choose("時間\n切れ", "Time\nup");
}

void BattleEndAnimationController::OnCreate() {
    if (!anim) anim = GetComponent<platform::Animator>();
}

void BattleEndAnimationController::UpdateComponent(const GameLog* log, bool isWon) {
    // An empty caption makes SetText build one from the log.
    UpdateComponent(log, isWon, std::string_view());
}

// Contents are set before the trigger, so the animation starts with this match's texts and
// pictures. Touches are blocked even when there is no animator.
void BattleEndAnimationController::UpdateComponent(const GameLog* log, bool isWon, std::string_view caption) {
    SetText(log, caption);
    SetImages(isWon);
    BlockRaycasterEnable(true);
    if (anim) anim->SetTrigger("Show");
}

void BattleEndAnimationController::SetText(const GameLog* log, std::string_view overrideText) {
    // 1.
    const LocalizeData& texts = DataManagerComponent::Texts();
    if (myName)
        myName->SetText(
            texts.PlayerName(DataManager::I ? DataManager::I->playerStats.name : PlayerStats().name));
    if (opponentName) opponentName->SetText(texts.PlayerName(opponentStats.name));
    // 2-3.
    if (!text) return;
    if (!overrideText.empty()) {
        text->SetText(std::string(overrideText));
    } else {
        // Without a log the caption is cleared, so none is left from an earlier match.
        text->SetText(log ? MoveCaption(*log, DataManagerComponent::Texts()) : std::string());
    }
}

// An icon that cannot be found leaves the image as it was. The two marks are opposites: on a loss
// this side gets picture 1 and the opponent picture 0.
void BattleEndAnimationController::SetImages(bool isWon) {
    if (DataManagerComponent::I) {
        if (const platform::Picture* mine = DataManagerComponent::I->GetMyIcon(); mine && myPiece) {
            myPiece->SetPicture(mine);
        }
        if (const platform::Picture* theirs = DataManagerComponent::I->GetIcon(opponentStats.iconIndex);
            theirs && opponentPiece) {
            opponentPiece->SetPicture(theirs);
        }
    }
    if (winLoseImage.size() < 2) return;
    if (myResult) myResult->SetPicture(winLoseImage[isWon ? 0 : 1]);
    if (opponentResult) opponentResult->SetPicture(winLoseImage[isWon ? 1 : 0]);
}

void BattleEndAnimationController::BlockRaycasterEnable(bool value) {
    if (raycaster) raycaster->SetEnabled(value);
}
