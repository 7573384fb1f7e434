/*
 * Shows the replay of a saved game and lets the player step through it. Open builds the GameRecord
 * and fills the screen, or shows an empty board and a message if the game is refused. The back and
 * forward buttons move the record first and then redraw through UpdateHandLabels, which also
 * refreshes the ending and the buttons' state, and UpdateView, which draws the cells, hands and
 * clock. `record` is empty when no game could be opened, so the drawing methods test it before
 * use.
 */
#include "records/GameRecordView.h"

#include <spdlog/spdlog.h>

#include "records/data/DataManager.h"
#include "rules/Const.h"
#include "shell/AudioManager.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ModalManager.h"
#include "shell/ViewManager.h"

namespace {

using Side = Cell::PIECE_TYPE;

// This and the two helpers below skip widgets that are not set, so callers need no null checks.
void SetLabel(platform::Text* label, std::string text) {
    if (label) label->SetText(std::move(text));
}

void SetColor(platform::Image* image, platform::Color color) {
    if (image) image->SetColor(color);
}

void SetTextColor(platform::Text* label, platform::Color color) {
    if (label) label->SetColor(color);
}

std::string Choose(const char* japanese, const char* english) {
    return LocalizeData::IsJapanese() ? japanese : english;
}

}  // namespace

void GameRecordView::OnCreate() {
    View::OnCreate();
    if (backButton) {
        backButton->onClick.Add([this] {
            // The record is empty after a refused game, and stepping past the first move does
            // nothing.
            if (!record || !record->CanBack()) return;
            record->Back();
            UpdateHandLabels();
            UpdateView();
        });
    }
    if (forwardButton) {
        forwardButton->onClick.Add([this] {
            if (!record || !record->CanForward()) return;
            record->Forward();
            UpdateHandLabels();
            UpdateView();
        });
    }
    if (toggleButton) {
        toggleButton->onClick.Add([this] {
            // Changes the display only; the record stays at the same entry. UpdateView then
            // redraws with the opponent's pieces open or hidden.
            isVisible = !isVisible;
            UpdateToggleLabel();
            UpdateView();
        });
    }
    if (titleButton) titleButton->onClick.Add([this] { Leave(); });
}

void GameRecordView::Open() {
    // 1. The opponent's hidden pieces start hidden.
    isVisible = false;
    UpdateToggleLabel();
    // 2-3. The replay board with the twelve layout entries applied, or the reason it cannot be built.
    Result<GameRecord> opened = GameRecord::Open(gameLog);
    if (!opened) {
        // Has to come before ShowEmpty: UpdateEnding reads `record` there to disable both step
        // buttons and hide the ending panel.
        record.reset();
        spdlog::error("GameRecordView: the saved game cannot be replayed: {}", opened.Error());
        ShowEmpty();
        ModalManager::OpenMessage(
            ModalMessage(Choose("棋譜を再生できません", "This game cannot be replayed"),
                         Choose("この対局の記録は壊れているため、\n再生できません。",
                                "The record of this game is damaged\nand cannot be replayed.")),
            [this] { Leave(); });
        return;
    }
    // From here on the steps need the record: the turn, the clocks and the counters all read it.
    record.emplace(std::move(opened).Value());
    // 4-5. Turned so that the player's own pieces are at the bottom, then drawn.
    SetGameView(record->myType());
    UpdateView();
    // 6. Both players' names: the player's as the game kept it, or else (a game stored before it kept one)
    // his current name.
    const LocalizeData& texts = DataManagerComponent::Texts();
    if (!gameLog->myName.empty()) {
        SetLabel(myNameLabel, texts.PlayerName(gameLog->myName));
    } else {
        // Without a DataManager the label is left blank.
        SetLabel(myNameLabel,
                 DataManager::I ? texts.PlayerName(DataManager::I->playerStats.name) : std::string());
    }
    SetLabel(opponentNameLabel, texts.PlayerName(gameLog->opponentStats.name));
    // 7. Both clocks from the first entry.
    const float start = gameLog->logs.front().remainingTime;
    // UpdateView has just written one clock from the twelfth entry; these two calls replace it, so
    // both sides start from the same time. An accepted game has at least twelve entries, so
    // front() exists.
    SetTimerLabel(start, Side::MINE);
    SetTimerLabel(start, Side::OPPONENT);
    // 8. The move numbers either side of the position shown.
    UpdateHandLabels();
}

void GameRecordView::Close() {
    // Forgets where the player came from; until it is set again, Leave goes to the title.
    VIEW_FROM = Const::View::None;
}

void GameRecordView::UpdateView() {
    if (!record) return;
    const GameBoard& board = *record->gameBoard;
    // 1. The cells.
    for (size_t i = 0; i < cells.size() && i < board.cells.size(); ++i) {
        const Cell& cell = board.cells[i];
        // The player's own pieces are drawn open whatever the toggle says. The opponent's follow
        // isVisible, with a piece's own isShowing passed on separately.
        const bool mine = cell.currentType == board.myType;
        const Piece* piece = board.GetPieceByCellsIndex(static_cast<int32_t>(i));
        const bool showing = piece != nullptr && piece->isShowing;
        if (cells[i]) cells[i]->UpdateView(cell, isVisible || mine, mine, showing);
    }
    // 2. The hands: the player's face up, the opponent's only while shown.
    const auto drawHand = [](const std::vector<RecordCellView*>& slots, const auto& hand, bool visible) {
        for (size_t k = 0; k < slots.size(); ++k) {
            if (!slots[k]) continue;
            // With 2 pieces and 5 slots, slots 0 and 1 are drawn and the other three switched off.
            // Pieces beyond the last slot are not drawn, just logged.
            const bool used = k < hand.size();
            slots[k]->GetNode().SetActive(used);
            if (used) slots[k]->UpdateView(hand[k]->id, visible);
        }
        if (hand.size() > slots.size())
            spdlog::warn("GameRecordView: a hand of {} pieces has only {} slots", hand.size(), slots.size());
    };
    drawHand(myHands, board.myHands, true);
    drawHand(otherHands, board.otherHands, isVisible);
    // 3. The clock and highlight of the side that made the shown entry; before the first move nobody has
    // moved (the last layout entry is not a move).
    const Log& entry = record->CurrentEntry();
    SetTimerLabel(entry.remainingTime, entry.currentType);
    // handIndex is 0 on the position after the layouts, where the shown entry still names a side;
    // NONE keeps both clocks unlit.
    HighLightTimer(record->handIndex == 0 ? Side::NONE : entry.currentType);
}

void GameRecordView::SetGameView(Side myType) {
    // The angle is set in both cases, so a view turned for one game goes back to 0 for the next.
    // Board and cells get the same value.
    const float turn = myType == Side::OPPONENT ? 180.f : 0.f;
    if (gameBoardObject) gameBoardObject->SetRotation(turn);
    for (RecordCellView* cell : cells) {
        if (cell) cell->GetNode().SetRotation(turn);
    }
}

void GameRecordView::SetTimerLabel(float time, Side type) {
    // A side other than the player's, or a missing record, leads to the opponent's label.
    const bool mine = record && type == record->myType();
    SetLabel(mine ? myTimerLabel : opponentTimerLabel, FormatRecordClock(time));
}

void GameRecordView::HighLightTimer(Side type) {
    const bool mine = record && type == record->myType();
    // NONE is neither side, so both stay unlit; without this test it would light up the opponent.
    const bool other = record && type != Side::NONE && !mine;
    const platform::Color mineBack = mine ? highlightColor : unHighlightColor;
    const platform::Color otherBack = other ? highlightColor : unHighlightColor;
    const platform::Color mineText = mine ? platform::Color::Black() : platform::Color::White();
    const platform::Color otherText = other ? platform::Color::Black() : platform::Color::White();
    SetColor(myNameImage, mineBack);
    SetColor(myTimerImage, mineBack);
    SetColor(opponentNameImage, otherBack);
    SetColor(opponentTimerImage, otherBack);
    SetTextColor(myNameLabel, mineText);
    SetTextColor(myTimerLabel, mineText);
    SetTextColor(opponentNameLabel, otherText);
    SetTextColor(opponentTimerLabel, otherText);
}

// Works without a record too: both step buttons are then disabled and the panel is hidden. It has
// to run after each change of `index`, which UpdateHandLabels takes care of.
void GameRecordView::UpdateEnding() {
    const bool atEnd = record && !record->CanForward();
    if (forwardButton) forwardButton->SetInteractable(record && record->CanForward());
    if (backButton) backButton->SetInteractable(record && record->CanBack());
    if (endingPanel) endingPanel->SetActive(atEnd);
    if (!endingLabel || !atEnd) return;
    // The caption the match screen showed at this end, then the result.
    std::string caption;
    const GameLog& log = record->gameLog();
    switch (record->Ending()) {
        case rules::Ending::KingTaken: {
            const Log& last = log.logs.back();
            // A King that stepped onto a hidden Wolf was taken by the Wolf.
            const bool kingOntoWolf = last.Type() == Log::LogType::Move &&
                                      last.PieceID() == static_cast<int32_t>(Const::Piece::King) &&
                                      last.Index().size() > 2 &&
                                      last.Index()[2] == static_cast<int32_t>(Const::Piece::Wolf);
            const int32_t winner = kingOntoWolf ? static_cast<int32_t>(Const::Piece::Wolf) : last.PieceID();
            // Layout entries are not moves: 47 entries make 35 moves, shown as "Move 35" or
            // "35手番目", with the piece's name on the next line.
            const std::string moves = std::to_string(record->EntryCount() - GameRecord::startIndex);
            caption = Choose("", "Move ") + moves + Choose("手番目", "") + "\n" +
                      DataManagerComponent::Texts().GetPieceName(winner);
            break;
        }
        case rules::Ending::Repetition:
            caption = Choose("千日手", "Repetition");
            break;
        // The caption stays empty, so the result stands alone below.
        case rules::Ending::None:
            break;
    }
    // Winning or losing comes from the saved log, not from the final position, which can't tell
    // who won when a clock ran out or a player left.
    const std::string result = log.isWin ? Choose("勝利！", "YOU WIN!") : Choose("敗北…", "YOU LOSE");
    endingLabel->SetText(caption.empty() ? result : caption + "\n" + result);
}

void GameRecordView::UpdateHandLabels() {
    // Comes before the record test, so the buttons and the ending panel are updated even with no
    // game open.
    UpdateEnding();
    if (!record) return;
    const std::string counter = DataManagerComponent::Texts().GetText(Const::LocalizeKey::MoveCounter);
    SetLabel(backHandLabel, record->BackHandText(counter));
    SetLabel(nextHandLabel, record->NextHandText(counter));
}

void GameRecordView::UpdateToggleLabel() {
    // The label names what the next press will do, not the present state.
    SetLabel(toggleLabel,
             isVisible ? Choose("相手の駒を隠す", "Hide pieces") : Choose("相手の駒を見る", "Show pieces"));
}

// The counterpart of UpdateView for a refused game. Hand slots are switched off rather than drawn
// empty, and the clocks show dashes so that they can't be taken for a real time.
void GameRecordView::ShowEmpty() {
    for (RecordCellView* cell : cells) {
        if (cell) cell->UpdateView(Cell(), false, false, false);
    }
    for (auto* hand : {&myHands, &otherHands}) {
        for (RecordCellView* slot : *hand) {
            if (slot) slot->GetNode().SetActive(false);
        }
    }
    SetLabel(myTimerLabel, "--:--");
    SetLabel(opponentTimerLabel, "--:--");
    SetLabel(backHandLabel, "");
    SetLabel(nextHandLabel, "");
    SetLabel(opponentNameLabel, "");
    UpdateEnding();
}

void GameRecordView::Leave() {
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    // Serves the title button and the closing of the error message alike, and returns to the view
    // the player came from, or to the title if none is noted.
    ViewManager::ChangeView(VIEW_FROM == Const::View::None ? Const::View::Title : VIEW_FROM);
}
