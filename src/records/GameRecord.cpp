/*
 * Replays a saved game by position snapshots instead of undoing moves. Open checks the starting
 * layouts, runs each entry through the rules and stores the position after it; from then on a step
 * only changes `index` and hands the stored position to the board. `index` and the move counter
 * `handIndex` are separate: Back and Forward move both, while ForwardBoard and BackBoard move the
 * index alone.
 */
#include "records/GameRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

// gameBoard is declared before _gameLog and so is initialised first; with the order swapped, `log`
// would be read after the move.
GameRecord::GameRecord(GameLog log)
    : gameBoard(
          std::make_unique<GameBoard>(log.isFirstHand ? Cell::PIECE_TYPE::MINE : Cell::PIECE_TYPE::OPPONENT,
                                      GameBoard::BoardType::RECORD)),
      _gameLog(std::move(log)) {}

namespace {
// Why the game does not begin with the two starting layouts (the twelve layout pieces, six per side, and
// no layout piece after them), or empty. The replay opens on the position after the twelfth entry, which
// is the position before the first move only then.
std::string LayoutMisfit(const GameLog& log) {
    const auto layoutEntries = static_cast<size_t>(GameRecord::startIndex);
    if (log.logs.size() < layoutEntries) {
        return "the game has " + std::to_string(log.logs.size()) + " entries, fewer than the " +
               std::to_string(layoutEntries) + " of the two starting layouts";
    }
    int32_t mine = 0;
    for (size_t i = 0; i < layoutEntries; ++i) {
        if (log.logs[i].type != Log::LogType::New) {
            return "entry " + std::to_string(i + 1) +
                   " is not a layout piece, but the game begins with the " + std::to_string(layoutEntries) +
                   " pieces of the two starting layouts";
        }
        if (log.logs[i].currentType == Cell::PIECE_TYPE::MINE) ++mine;
    }
    // Twelve entries are counted, so six of one side leave six for the other.
    if (mine * 2 != GameRecord::startIndex) {
        return "the starting layouts hold " + std::to_string(mine) + " pieces of the first-hand side, not " +
               std::to_string(GameRecord::startIndex / 2);
    }
    if (log.logs.size() > layoutEntries && log.logs[layoutEntries].type == Log::LogType::New) {
        return "entry " + std::to_string(layoutEntries + 1) + " is a layout piece after the " +
               std::to_string(layoutEntries) + " of the two starting layouts";
    }
    return {};
}
}  // namespace

Result<GameRecord> GameRecord::Open(const GameLog& log) {
    if (const std::string misfit = LayoutMisfit(log); !misfit.empty()) {
        return Result<GameRecord>::Failure(misfit);
    }
    GameRecord record(log);
    record._positions.reserve(log.logs.size());
    rules::Position position;
    rules::History history;
    for (size_t i = 0; i < log.logs.size(); ++i) {
        // Position and history carry over from entry to entry, so the order of the log matters and
        // the first misfit ends the replay.
        const Result<rules::Outcome> applied = rules::Apply(position, history, log.logs[i]);
        if (!applied) {
            return Result<GameRecord>::Failure("entry " + std::to_string(i + 1) +
                                               " does not fit: " + applied.Error());
        }
        record._positions.push_back(position);
    }
    // Ends with `index` at 11 and handIndex still 0, because ForwardBoard leaves the counter
    // alone. The layout check has made sure that twelve positions exist.
    for (int32_t i = 0; i < startIndex; ++i) record.ForwardBoard();
    return Result<GameRecord>::Success(std::move(record));
}

void GameRecord::Back() {
    // The lowest index that may step back is 12, so this button stops at 11, the finished layouts.
    if (!CanBack()) return;
    UpdateHandText(false);
    BackBoard();
}

void GameRecord::Forward() {
    // With 15 entries, index 13 may still move on to 14, the last.
    if (!CanForward()) return;
    UpdateHandText(true);
    ForwardBoard();
}

void GameRecord::ForwardBoard() {
    index += 1;
    // No range check of its own: past the last entry `at` throws, with `index` already raised.
    gameBoard->SetPosition(_positions.at(static_cast<size_t>(index)));
}

void GameRecord::BackBoard() {
    index -= 1;
    // Before the first entry there is no snapshot, so a default Position is shown.
    gameBoard->SetPosition(index >= 0 ? _positions.at(static_cast<size_t>(index)) : rules::Position());
}

void GameRecord::UpdateHandText(bool isNext) {
    handIndex += isNext ? 1 : -1;
}

namespace {
std::string Counter(std::string_view format, int32_t number) {
    // Replaces the first "{0}" only; a format without one comes back unchanged.
    std::string text(format);
    if (const std::size_t at = text.find("{0}"); at != std::string::npos)
        text.replace(at, 3, std::to_string(number));
    return text;
}
}  // namespace

std::string GameRecord::BackHandText(std::string_view format) const {
    return Counter(format, handIndex);
}
std::string GameRecord::NextHandText(std::string_view format) const {
    return Counter(format, handIndex + 1);
}

std::string FormatRecordClock(float time) {
    // A clock never shows more than its main time; the bound only keeps an absurd saved value printable.
    double shown = time < 0 ? static_cast<double>(time) + 10.0 : static_cast<double>(time);
    // Also catches values below -10: -12 gives -2, shown as "00:00". It has to come before the
    // cast, as converting NaN to an integer is undefined.
    if (!(shown > 0.0)) shown = 0.0;  // also a value that is not a number
    // 5999 seconds is "99:59", the highest value with two-digit minutes.
    const auto seconds = static_cast<long long>(std::min(std::floor(shown), 5999.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}
