/*
 * Runs one match on this device: it checks and sends the player's input, applies moves to log and
 * board, keeps both clocks and decides the end. Input takes two steps, a Highlight call that
 * stores the selection and a Send call that checks and sends it; the board itself changes in
 * ApplyStep and ApplyDrop. Open clears the last match, OnInitialized builds the board and sends
 * the layout, and OnGameStart lets input and clocks run. Ends reached on the board or by the clock
 * meet in EndMatch, where the first one stands.
 */
#include "ingame/IngameMatch.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "ingame/MoveCheck.h"

namespace {

// Adds `handler` to one of the board's events, which are becoming multicast (base::Event); until then it
// replaces the event's one handler.
template <class Event, class Handler>
void Subscribe(Event& event, Handler handler) {
    // Decided at compile time, so only the form that the event's type supports has to compile.
    if constexpr (requires { event.Add(handler); }) {
        event.Add(std::move(handler));
    } else {
        event = std::move(handler);
    }
}

}  // namespace

IngameMatch::IngameMatch(IMatchChannel& channel, IIngameScreen& screen, IIngameOverlays& overlays,
                         uint64_t seed)
    : _screen(screen), _overlays(overlays), network(channel, *this, seed), random(seed ^ 0x5eedULL) {
    network.OnInitialized.Add([this] { OnInitialized(); });
    network.OnGameStart.Add([this] { OnGameStart(); });
    network.OnGameEnd.Add([this] { GameEndExecution(); });
    network.OnBeginTurn.Add([this] { OnBeginTurn(); });
    // Both timers exist from construction on, because TimerOf and MoverTimer dereference them
    // unchecked.
    myTimer = std::make_unique<Timer>(defaultTimerTimeToSec, defaultCountDownToSec);
    otherTimer = std::make_unique<Timer>(defaultTimerTimeToSec, defaultCountDownToSec);
}

IngameMatch::~IngameMatch() = default;

// ---- Opening ----

void IngameMatch::Open(std::vector<LayoutPiece> startingLayout) {
    layout = std::move(startingLayout);
    _isOpen = true;
    selectedIndex = -1;
    _overlays.BlockEndTouches(false);
    _overlays.ResetTurnBanner();
    _isEndGame = false;
    // Left set, these would make EndMatch ignore the end of the new match.
    decidedWin.reset();
    shownResult.reset();
    // Nothing of the last match is left to apply a call to.
    gameBoard.reset();
    gameLog = GameLog();
    _screen.ResetView();
    opponentStats = GetOpponentStats();
    _isPlaying = false;
    // Fresh clocks before the other phone can hear of this one.
    myTimer = std::make_unique<Timer>(defaultTimerTimeToSec, defaultCountDownToSec);
    // New timers also drop the last match's handlers; OnInitialized adds its own each time, and on
    // reused timers they would pile up.
    otherTimer = std::make_unique<Timer>(defaultTimerTimeToSec, defaultCountDownToSec);
    // Has to follow the resets, since OnInitialized builds the new board and log and hooks onto
    // the new timers.
    network.Initialize();
    _overlays.InitializeStart(opponentStats);
    _overlays.HideResult();
    _screen.DisableSelectable();
    _screen.PlaySound(Const::SE::Start);
}

PlayerStats IngameMatch::GetOpponentStats() const {
    IMatchChannel& channel = network.Channel();
    // Each side reads the other's entry: the master client takes number 2, the other client number
    // 1.
    const std::string key = IngameNetworkManager::UserDataKey(channel.IsMasterClient() ? 2 : 1);
    const std::optional<MatchProperty> value = channel.GetProperty(key);
    // A value of another type than text is treated like a missing one.
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    if (!text) {
        spdlog::warn("match: the room has no text under \"{}\"; the opponent shows as a new player", key);
        return PlayerStats{};
    }
    Result<PlayerStats> stats = PlayerStats::FromPublishedJsonText(*text);
    if (!stats) {
        spdlog::warn("match: the opponent's record under \"{}\" is unreadable ({}); shown as a new player",
                     key, stats.Error());
        return PlayerStats{};
    }
    return std::move(stats).Value();
}

// ---- The match's course ----

void IngameMatch::OnInitialized() {
    IBoardEffects* effects = this;
    gameBoard = std::make_unique<GameBoard>(GetMyType(), GameBoard::BoardType::INGAME, effects);
    gameLog = GameLog(network.IsFirstHand, opponentStats);
    selectedIndex = -1;
    _screen.DisableSelectable();
    Subscribe(gameBoard->OnTakeKing, [this](bool mine) { EndMatch(mine, ""); });
    // A repetition is passed on as not won for this side, with its own caption.
    Subscribe(gameBoard->OnRepetition, [this] { EndMatch(false, RepetitionCaption); });
    Subscribe(gameBoard->OnTakePiece, [this](bool toOtherHand) {
        if (toOtherHand) _screen.Vibrate();
    });
    // The board must exist before the layout goes out, because PutPieceByIndex uses it unchecked.
    for (const LayoutPiece& piece : layout) network.SendLayoutPiece(piece.slot, piece.kind, GetMyType());
    myTimer->OnCountDownStart.Add([this] { SaySerif(8, 8); });
    myTimer->OnTimeUp.Add([this] { OnMyTimeUp(); });
    otherTimer->OnTimeUp.Add([this] { OnOtherTimeUp(); });
    _screen.HighlightTimer(IsMyTurn(GetMyType()));
}

void IngameMatch::PutPieceByIndex(int32_t slot, int32_t pieceId, int32_t side) {
    const auto type = static_cast<Cell::PIECE_TYPE>(side);
    const int32_t cell = IngameNetworkManager::LayoutCell(slot, type);
    // A slot without a cell is dropped before logging, so log and board stay in step.
    if (cell < 0) return;
    gameLog.AddLog(::Log::New(pieceId, cell, type, defaultTimerTimeToSec));
    gameBoard->PutNewPiece(cell, pieceId, type);
    _screen.UpdateGame();
}

void IngameMatch::OnGameStart() {
    SaySerif(0, 0);
    _isPlaying = true;
    _screen.SetTouchBlocker(false);
}

// Only the master client sets the turn's starting times, so they have one source. They are whole
// milliseconds: 12.5 s left becomes 12500, while a side in count-down gets 0 and so starts its
// turn with the full count-down.
void IngameMatch::OnBeginTurn() {
    if (network.Channel().IsMasterClient()) {
        auto startValue = [](const Timer& timer) {
            return timer.isCountDown() ? 0 : static_cast<int32_t>(std::floor(timer.time() * 1000.0f));
        };
        network.SetStartTurnTime(
            {startValue(TimerOf(Cell::PIECE_TYPE::MINE)), startValue(TimerOf(Cell::PIECE_TYPE::OPPONENT))});
    }
    const bool myTurn = IsMyTurn(GetMyType());
    if (!myTurn) {
        const int32_t phrase = random.Range(1, 2);
        SaySerif(phrase, phrase);
    }
    _overlays.StartTurnBanner(myTurn);
    _screen.HighlightTimer(myTurn);
    _screen.Vibrate();
}

void IngameMatch::Update() {
    if (!_isOpen) return;
    // Once the match is decided here, a lost connection changes nothing of it.
    if (!IsMatchOver() && !network.Channel().IsConnected()) OnDisconnect();
    if (!_isPlaying) return;
    const Cell::PIECE_TYPE mover = IsMyTurn(GetMyType()) ? GetMyType() : GetOpponentType();
    // Worked out from the turn's start each frame, not summed up from frame lengths, so slow
    // frames add no drift. Only the mover's clock changes, and it goes below zero during the
    // count-down.
    TimerOf(mover).SetTime(network.GetStartTurnTime(mover) - network.GetElapsedTimeInTurn());
    _screen.UpdateTimerLabels();
}

// MINE moves on even turns and OPPONENT on odd ones, whichever of them this device plays; callers
// pass GetMyType() to ask about themselves. Before there is a board, the turn counts as 0.
bool IngameMatch::IsMyTurn(Cell::PIECE_TYPE type) const {
    const int32_t turn = gameBoard ? gameBoard->turnCount : 0;
    if (type == Cell::PIECE_TYPE::OPPONENT) return turn % 2 == 1;
    if (type == Cell::PIECE_TYPE::MINE) return turn % 2 == 0;
    return false;
}

Timer& IngameMatch::TimerOf(Cell::PIECE_TYPE side) const {
    return side == GetMyType() ? *myTimer : *otherTimer;
}

Timer& IngameMatch::MoverTimer() const {
    return IsMyTurn(GetMyType()) ? *myTimer : *otherTimer;
}

// ---- Applying what both phones were sent ----

void IngameMatch::ApplyStep(int32_t from, int32_t to) {
    selectedIndex = from;
    const Cell& fromCell = gameBoard->GetCellByIndex(from);
    const Cell& toCell = gameBoard->GetCellByIndex(to);
    const Piece* captured = toCell.id >= 0 ? gameBoard->GetPieceByCellsIndex(to) : nullptr;
    const int32_t visible = captured && captured->isShowing ? 1 : 0;
    // Logged before the move, because fromCell and toCell refer to the live board and the mover's
    // clock must be read before the turn passes on.
    gameLog.AddLog(
        ::Log::Move(fromCell.id, toCell.id, from, to, visible, fromCell.currentType, MoverTimer().time()));
    gameBoard->MovePieceFromTo(from, to);
    _screen.UpdateGame();
    // Clears the selection, so a later SendMove cannot reuse this step's starting cell.
    selectedIndex = -1;
    _screen.DisableSelectable();
    gameBoard->TurnTick();
}

void IngameMatch::ApplyDrop(int32_t cell, int32_t pieceId, int32_t handIndex, int32_t side) {
    const auto type = static_cast<Cell::PIECE_TYPE>(side);
    gameLog.AddLog(::Log::Put(pieceId, cell, handIndex, type, MoverTimer().time()));
    gameBoard->PutNewPiece(cell, pieceId, type);
    _screen.DisableSelectable();
    gameBoard->RemoveHand(handIndex, type == GetMyType());
    _screen.UpdateGame();
    _screen.PlaySound(Const::SE::PieceMove);
    // The tick comes last, when log, board and hand all include the drop; EndMatch hands the log
    // to the end animation, which needs the final entry.
    gameBoard->TurnTick();
}

void IngameMatch::TellerAttacked() {
    // The two sides get different phrases here: 3 is shown on this device and 7 is sent.
    SaySerif(3, 7);
}

void IngameMatch::ShowWereWolfFound() {
    _screen.PlaySound(Const::SE::WolfFound);
    _screen.InitPieceColor();
    SaySerif(6, 6);
}

void IngameMatch::SaySerif(int32_t shown, int32_t sent) {
    _overlays.ShowMySerif(shown);
    network.SendSerif(sent);
}

// ---- Input ----

std::vector<int32_t> IngameMatch::HighlightSelectables(int32_t cell) {
    // A refused call returns an empty list and leaves the earlier selection as it was.
    if (!_isPlaying || !gameBoard || cell < 0 || cell >= GameBoard::countCell) return {};
    if (!IsMyTurn(GetMyType()) || gameBoard->GetCellByIndex(cell).currentType != GetMyType()) return {};
    selectedIndex = cell;
    _screen.DisableSelectable();
    return OfferedTargets(*gameBoard, cell);
}

// Stores the hand slot on the board, where SendPut looks it up, and offers the empty cells.
// SendPut still checks the drop, so being listed here does not by itself make a cell legal.
std::vector<int32_t> IngameMatch::HighlightPutable(int32_t slot) {
    if (!_isPlaying || !gameBoard || !IsMyTurn(GetMyType())) return {};
    if (slot < 0 || static_cast<size_t>(slot) >= gameBoard->myHands.size()) return {};
    gameBoard->selectedHandButtonIndex = slot;
    _screen.DisableSelectable();
    std::vector<int32_t> cells;
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
        if (gameBoard->GetCellByIndex(cell).IsEmpty()) cells.push_back(cell);
    }
    return cells;
}

// Takes the starting cell from the last accepted HighlightSelectables. True means the step was
// legal and has been sent; the board changes only when ApplyStep runs.
bool IngameMatch::SendMove(int32_t to) {
    if (!_isPlaying || !gameBoard) return false;
    if (WhyIllegal(*gameBoard, GetMyType(), Step{selectedIndex, to})) return false;
    network.SendMove(selectedIndex, to);
    return true;
}

bool IngameMatch::SendPut(int32_t cell) {
    if (!_isPlaying || !gameBoard) return false;
    const int32_t slot = gameBoard->selectedHandButtonIndex;
    // The slot is checked again because the hand may have changed since it was selected.
    if (slot < 0 || static_cast<size_t>(slot) >= gameBoard->myHands.size()) return false;
    const int32_t pieceId = gameBoard->myHands[static_cast<size_t>(slot)]->id;
    if (WhyIllegal(*gameBoard, GetMyType(), MakeDrop(cell, slot, pieceId))) return false;
    network.SendPut(cell, pieceId, slot, GetMyType());
    return true;
}

// ---- Ends ----

bool IngameMatch::IsMatchOver() const {
    // The two optionals are tested for being set, not for their value, so a lost match counts as
    // over too.
    return _isEndGame || decidedWin || shownResult;
}

void IngameMatch::GameEndExecution() {
    _isPlaying = false;
    _screen.StopTimerAnimation();
}

void IngameMatch::EndMatch(bool isWon, const std::string& caption) {
    // A move can end a match twice over (a King taken into a fourth repetition): the first end stands.
    if (decidedWin || shownResult) return;
    decidedWin = isWon;
    GameEndExecution();
    _screen.PlaySound(Const::SE::Finish);
    // The result is sent only when the animation has finished, as 0 for a win and 1 for a loss.
    // Until then decidedWin already marks the match as over, so Update ignores a lost connection.
    _overlays.ShowEndAnimation(gameLog, isWon, caption, [this, isWon] {
        _isEndGame = true;
        network.ShowResult(isWon ? 0 : 1);
    });
}

void IngameMatch::OnMyTimeUp() {
    if (decidedWin || shownResult) return;
    // Set to the exact end of the count-down, so that LabelOf works out 0 however far the last
    // frame overshot.
    myTimer->SetTime(-static_cast<float>(defaultCountDownToSec));
    _screen.UpdateTimerLabels();
    EndMatch(false, TimeUpCaption);
}

void IngameMatch::OnOtherTimeUp() {
    if (decidedWin || shownResult) return;
    otherTimer->SetTime(-static_cast<float>(defaultCountDownToSec));
    _screen.UpdateTimerLabels();
    EndMatch(true, TimeUpCaption);
}

void IngameMatch::Surrender() {
    // Giving up is refused once this side's clock has run out or the match has an end, so it
    // cannot replace a result already reached.
    if (myTimer->time() <= -static_cast<float>(defaultCountDownToSec) || IsMatchOver()) return;
    network.ShowResult(1);
    network.SendSurrender();
}

void IngameMatch::OnDisconnect() {
    _isPlaying = false;
    // Makes IsMatchOver true, so Update does not come back here and open the message again each
    // frame.
    _isEndGame = true;
    _overlays.StopStart();
    _screen.OpenDisconnectMessage([this] { network.ShowResult(1); });
}

void IngameMatch::ShowResultOverlay(bool isWon) {
    // The first result shown is kept, even when it is a loss, since the test is whether a value is
    // set.
    if (!shownResult) shownResult = isWon;
    _overlays.ShowResult(isWon, !_screen.IsRatedMatch(), opponentStats.userRate.GetCurrentRate());
}

// ---- Clock labels ----

IngameMatch::ClockLabel IngameMatch::LabelOf(const Timer& timer, bool isMover) const {
    // In count-down the timer runs from 0 down to -defaultCountDownToSec; adding that length turns
    // it into the seconds still left.
    const float shown = timer.isCountDown() ? timer.time() + defaultCountDownToSec : timer.time();
    const auto s = static_cast<int32_t>(std::floor(shown));
    // The flag is true only for the mover while playing, within the last defaultCountDownToSec
    // seconds, and that includes the end of the main time. Other labels in this range show the
    // same digits without it.
    if (_isPlaying && isMover && s > 0 && s <= defaultCountDownToSec) return {std::to_string(s), true};
    if (s <= 0) return {"0", false};
    if (s > defaultCountDownToSec) {
        char text[16];
        // For example, 75.9 s is floored to 75 and, if that is above the count-down length, shown
        // as 01:15.
        std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
        return {text, false};
    }
    return {std::to_string(s), false};
}

IngameMatch::ClockLabel IngameMatch::MyClockLabel() const {
    const bool myTurn = IsMyTurn(GetMyType());
    // A waiting side in count-down shows the full count-down its next turn starts with.
    if (!myTurn && myTimer->isCountDown()) return {std::to_string(defaultCountDownToSec), false};
    return LabelOf(*myTimer, myTurn);
}

IngameMatch::ClockLabel IngameMatch::OpponentClockLabel() const {
    const bool myTurn = IsMyTurn(GetMyType());
    // The mirror of MyClockLabel: the opponent is the waiting side while it is this side's turn.
    if (myTurn && otherTimer->isCountDown()) return {std::to_string(defaultCountDownToSec), false};
    return LabelOf(*otherTimer, !myTurn);
}

// ---- Last-move lookups ----

const ::Log* IngameMatch::LastEntryOf(Cell::PIECE_TYPE type) const {
    const auto entries = gameLog.Log();
    // Searched from the back for the side's newest entry of whichever type, so a placement or drop
    // can be found as well as a move.
    const auto found = std::find_if(entries.rbegin(), entries.rend(),
                                    [type](const ::Log& entry) { return entry.CurrentType() == type; });
    return found == entries.rend() ? nullptr : &*found;
}

int32_t IngameMatch::GetLastMoveIndex(Cell::PIECE_TYPE type) const {
    const ::Log* entry = LastEntryOf(type);
    // Index 1 is the cell moved to. If the side's newest entry is not a move the result is -1;
    // older moves are not looked up.
    return entry && entry->Type() == ::Log::LogType::Move ? entry->Index().at(1) : -1;
}

int32_t IngameMatch::GetLastBeforeMoveIndex(Cell::PIECE_TYPE type) const {
    return GetLastBeforeMoveIndex(type, ::Log::LogType::Move);
}

int32_t IngameMatch::GetLastBeforeMoveIndex(Cell::PIECE_TYPE type, ::Log::LogType logType) const {
    const ::Log* entry = LastEntryOf(type);
    // Index 0 of a move is the cell it left. The type is compared only with the newest entry, so
    // another type there gives -1.
    return entry && entry->Type() == logType ? entry->Index().at(0) : -1;
}

Const::Piece WinningPiece(const GameLog& log) {
    const auto entries = log.Log();
    if (entries.empty()) return Const::Piece::None;
    const ::Log& last = entries.back();
    const auto kind = static_cast<Const::Piece>(last.PieceID());
    // The last entry's piece counts as the winner, except when a King moved onto a Wolf, where the
    // Wolf does. The size check keeps entry 2 from being read in a shorter list.
    if (last.Type() == ::Log::LogType::Move && kind == Const::Piece::King && last.Index().size() > 2 &&
        last.Index()[2] == static_cast<int32_t>(Const::Piece::Wolf)) {
        return Const::Piece::Wolf;
    }
    return kind;
}
