#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Component.h"
#include "platform/Pictures.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "records/GameRecord.h"
#include "shell/View.h"

// One board cell or hand slot of the replay: its piece picture, face up, face down or as a revealed Wolf.
class RecordCellView : public platform::Component {
  public:
    // A board cell: empty hides the picture; otherwise the picture shows the kind when `isVisible`, the back
    // when not, and the revealed-Wolf picture for a Wolf with `isShowing`. An opponent's piece shown face
    // up is turned by 180 degrees on the screen (it faces its owner), whatever the turn of the board.
    void UpdateView(const Cell& cell, bool isVisible, bool isMine, bool isShowing);
    // A hand slot: the kind, or the back.
    void UpdateView(int32_t id, bool isVisible);

    int32_t index = -1;
    platform::Image* pieceImage = nullptr;
    std::array<const platform::Picture*, 6> sprites{};
    const platform::Picture* wolfShowing = nullptr;
    const platform::Picture* defaultSprite = nullptr;
};

// The replay of a finished game, one move or drop per press, forwards and backwards, as the local player
// saw it (his pieces at the bottom, the opponent's face down unless the toggle shows them).
class GameRecordView : public View {
  public:
    // The game to replay; set before the screen is opened.
    static inline GameLog gameLog;
    // The screen the title button returns to; None returns to the title.
    static inline Const::View VIEW_FROM = Const::View::None;
    static void SetGameLog(GameLog log) { gameLog = std::move(log); }

    void Open() override;
    void Close() override;

    // The displayed position, refreshed from the replay board.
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
    platform::Color highlightColor{0.949f, 0.820f, 0.420f};
    platform::Color unHighlightColor{0.161f, 0.204f, 0.329f};

    // The replay: its board, the shown entry (`index`) and the move counter; empty while no game is open.
    std::optional<GameRecord> record;
    bool isVisible = false;

  protected:
    void OnStart() override;

  private:
    void SetGameView(Cell::PIECE_TYPE myType);
    void SetTimerLabel(float time, Cell::PIECE_TYPE type);
    void HighLightTimer(Cell::PIECE_TYPE type);
    void UpdateHandLabels();
    void ShowEmpty();
    void Leave();
};
