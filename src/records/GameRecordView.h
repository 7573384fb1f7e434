#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "records/GameRecord.h"
#include "records/RecordCellView.h"
#include "rules/GameLog.h"
#include "shell/View.h"

// The replay of a finished game, one move or drop per press, forwards and backwards, as the local player
// saw it (his pieces at the bottom, the opponent's face down unless the toggle shows them).
class GameRecordView : public View {
  public:
    // The game to replay; set before the screen is opened.
    static inline base::AppField<GameLog> gameLog;
    // The screen the title button returns to; None returns to the title.
    static inline base::AppField<Const::View> VIEW_FROM{Const::View::None};
    static void SetGameLog(GameLog log) { gameLog = std::move(log); }

    GameRecordView() { _viewType = Const::View::GameRecord; }

    // Rebuilds the replay from gameLog with the two starting layouts applied. A saved game the board
    // cannot replay is not opened: a message says so, and its button leaves the screen.
    void Open() override;
    void Close() override;
    platform::Button* BackControl() override { return titleButton; }

    // The displayed position, drawn from the replay board.
    void UpdateView();

    platform::Button* backButton = nullptr;
    platform::Button* forwardButton = nullptr;
    platform::Button* toggleButton = nullptr;
    platform::Button* titleButton = nullptr;
    platform::Node* gameBoardObject = nullptr;
    std::vector<RecordCellView*> cells;
    std::vector<RecordCellView*> myHands;
    std::vector<RecordCellView*> otherHands;
    platform::Text* myTimerLabel = nullptr;
    platform::Text* opponentTimerLabel = nullptr;
    platform::Text* myNameLabel = nullptr;
    platform::Text* opponentNameLabel = nullptr;
    platform::Text* nextHandLabel = nullptr;
    platform::Text* backHandLabel = nullptr;
    platform::Image* myNameImage = nullptr;
    platform::Image* opponentNameImage = nullptr;
    platform::Image* myTimerImage = nullptr;
    platform::Image* opponentTimerImage = nullptr;
    // The toggle's caption, which says what a press will do (optional).
    platform::Text* toggleLabel = nullptr;
    // How the game ended: a panel over the board, shown once the last entry is, and its caption (optional).
    platform::Node* endingPanel = nullptr;
    platform::Text* endingLabel = nullptr;
    platform::Color highlightColor{0.949f, 0.820f, 0.420f};
    platform::Color unHighlightColor{0.161f, 0.204f, 0.329f};

    // The replay (its board, `index` and `handIndex`); empty while no game is open.
    std::optional<GameRecord> record;
    bool isVisible = false;

  protected:
    void OnCreate() override;

  private:
    void SetGameView(Cell::PIECE_TYPE myType);
    void SetTimerLabel(float time, Cell::PIECE_TYPE type);
    void HighLightTimer(Cell::PIECE_TYPE type);
    void UpdateHandLabels();
    void UpdateToggleLabel();
    // The step buttons' looks and the ending caption for the entry shown.
    void UpdateEnding();
    // Every cell and hand slot empty (no game is open).
    void ShowEmpty();
    // The title button: back to VIEW_FROM, or to the title.
    void Leave();
};
