#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "rules/GameBoard.h"
#include "rules/GameLog.h"
#include "rules/Position.h"

// The replay of one finished game on a board of its own (type RECORD, no outward effects). The rules' core
// applies every entry once when the replay opens and keeps the position after each; the buttons then
// show those positions on the board, so stepping back is exact (a revealed Wolf comes back revealed,
// a hand keeps its order).
class GameRecord {
  public:
    // The leading entries (the two starting layouts) applied at once when the replay opens.
    static constexpr int32_t startIndex = 12;

    // The replay of `log`, opened: a board for the local player's side with the twelve layout entries
    // applied. Refused, with the reason, when the game does not begin with the two layouts (twelve layout
    // pieces, six per side, and none after them) or an entry does not fit the position it would be applied to
    // (a saved value that is not a game: a step of the wrong side, from an empty cell, naming a piece that is
    // not there, a drop from outside the hand...).
    static Result<GameRecord> Open(const GameLog& log);

    // Whether the back and forward buttons act: back while an entry after the layouts is shown, forward
    // while an entry follows.
    bool CanBack() const { return index >= startIndex; }
    bool CanForward() const { return index <= EntryCount() - 2; }
    // How the game ended, as the position after its last entry tells: a King taken, a repetition, or
    // neither (a clock ran out, a player resigned or left).
    rules::Ending Ending() const { return _positions.back().ending; }

    // The two buttons: counter, then the board. Nothing happens when the button would not act.
    void Back();
    void Forward();

    // Moves on to the entry after `index` and shows the position after it.
    void ForwardBoard();
    // Moves back before the entry at `index` and shows the position before it.
    void BackBoard();
    // The move counter: one up for the forward button, one down for the back button.
    void UpdateHandText(bool isNext);

    // The counters under the two buttons: handIndex and handIndex + 1 put for "{0}" in `format` (the text
    // table's move counter: "{0}手目", "Move {0}").
    std::string BackHandText(std::string_view format = "{0}手目") const;
    std::string NextHandText(std::string_view format = "{0}手目") const;

    const GameLog& gameLog() const { return _gameLog; }
    int32_t EntryCount() const { return static_cast<int32_t>(_gameLog.logs.size()); }
    // The entry shown now (the one at `index`).
    const Log& CurrentEntry() const { return _gameLog.logs.at(static_cast<size_t>(index)); }
    // The local player's side: MINE when he moved first.
    Cell::PIECE_TYPE myType() const { return gameBoard->myType; }

    std::unique_ptr<GameBoard> gameBoard;
    // Position in the game of the last applied entry; -1 before any.
    int32_t index = -1;
    // The move counter shown in the labels.
    int32_t handIndex = 0;

  private:
    explicit GameRecord(GameLog log);

    GameLog _gameLog;
    // The position after each entry, by entry position.
    std::vector<rules::Position> _positions;
};

// A clock value of the replay as "mm:ss": a count-down value (negative) is shown as time + 10, cut down
// to whole seconds; 97.25 is "01:37", -3.5 is "00:06". Nothing below "00:00".
std::string FormatRecordClock(float time);
