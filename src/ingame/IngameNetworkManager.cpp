/*
 * Turns remote calls into checked changes of the match, and the local player's actions into remote
 * calls. A match starts with a chain: CheckReady from each phone, SelectFirstHand to the master,
 * SetHandToOther back to the other member, then UpdateGameView to both, which builds the view and
 * starts the first turn. Layout pieces, steps and drops are sent to both phones, so the sender's
 * own board changes through the same handler as the opponent's, when its call comes back.
 * OnMatchCall looks up the handler, and a handler answers either nothing or the reason for a
 * refusal, which goes to Refuse. The handshake flags decide which calls are acceptable at a given
 * moment, and leaving the room clears them.
 */
#include "ingame/IngameNetworkManager.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "rules/GameBoard.h"

namespace {

bool InRange(int32_t value, int32_t min, int32_t max) {
    return value >= min && value <= max;
}

// The int array argument of `call` when it has exactly `length` values.
const std::vector<int32_t>* IntArray(const MatchCall& call, size_t length) {
    // get_if answers null when the argument holds another type, so one null result covers both a
    // wrong type and a wrong length.
    const auto* values = std::get_if<std::vector<int32_t>>(&call.arg);
    return values && values->size() == length ? values : nullptr;
}

const int32_t* Int(const MatchCall& call) {
    return std::get_if<int32_t>(&call.arg);
}

// A plain cast with no check of its own: the handlers test the value for 0 or 1 first.
Cell::PIECE_TYPE SideOf(int32_t value) {
    return static_cast<Cell::PIECE_TYPE>(value);
}

}  // namespace

std::string IngameNetworkManager::TimerKey(Cell::PIECE_TYPE side) {
    return side == Cell::PIECE_TYPE::MINE       ? "MINETimer"
           : side == Cell::PIECE_TYPE::OPPONENT ? "OPPONENTTimer"
                                                : "NONETimer";
}

// The two cells of one slot add up to 14: slot 2 is cell 11 for MINE and cell 3 for OPPONENT.
int32_t IngameNetworkManager::LayoutCell(int32_t slot, Cell::PIECE_TYPE side) {
    switch (side) {
        case Cell::PIECE_TYPE::MINE:
            return slot + 9;
        case Cell::PIECE_TYPE::OPPONENT:
            return 5 - slot;
        default:
            return -1;
    }
}

std::string IngameNetworkManager::UserDataKey(int32_t number) {
    return "userData" + std::to_string(number);
}

IngameNetworkManager::IngameNetworkManager(IMatchChannel& channel, IIngameNetworkHost& host, uint64_t seed)
    : _channel(channel), _host(host), random(seed) {
    // Registered in the body, after the members are constructed, because calls can arrive from
    // here on.
    _channel.SetListener(this);
}

IngameNetworkManager::~IngameNetworkManager() {
    // The channel holds a plain pointer to this object, so it has to be cleared before the object
    // goes.
    _channel.SetListener(nullptr);
}

// ---- Operations ----

void IngameNetworkManager::Initialize() {
    // Until the first hand is decided a repeated call announces again; a phone that has already
    // taken the first announcement refuses the second without ending the match.
    if (isInitialize) return;
    localStartTurnTime = 0;
    isReady = true;
    _channel.Call(CheckReadyCall, CallTarget::Others, int32_t{1});
}

void IngameNetworkManager::BeginTurn() {
    // Stamped before OnBeginTurn fires, so that a listener asking for the elapsed time gets the
    // new turn's. Each phone stamps its own start when it applies the move; the master's value in
    // the room may reach the other phone later.
    localStartTurnTime = _channel.ServerTime();
    if (_channel.IsMasterClient()) _channel.SetProperty(StartTurnTimeKey, localStartTurnTime);
    OnBeginTurn.Invoke();
}

std::optional<int32_t> IngameNetworkManager::IntProperty(const std::string& key) const {
    const std::optional<MatchProperty> value = _channel.GetProperty(key);
    if (!value) return std::nullopt;
    // A property of another type counts as missing, so callers use their fallback.
    if (const int32_t* number = std::get_if<int32_t>(&*value)) return *number;
    return std::nullopt;
}

float IngameNetworkManager::GetElapsedTimeInTurn() const {
    // The later of the two starts, compared on the wrapping clock; the difference, not the raw readings, goes
    // to single precision, so that the seconds stay exact however long the service has run.
    int32_t start = localStartTurnTime;
    if (const std::optional<int32_t> roomStart = IntProperty(StartTurnTimeKey)) {
        // With a local start of 5000, a room start of 5200 and the clock at 8200, the room start
        // is later and the answer is 3.0 seconds. Without a room value the local start stands.
        if (ClockElapsed(*roomStart, start) > 0) start = *roomStart;
    }
    // A start the clock has not reached yet (a master's skewed value) counts as now.
    const int32_t elapsed = std::max(ClockElapsed(_channel.ServerTime(), start), 0);
    return static_cast<float>(elapsed) / 1000.0f;
}

void IngameNetworkManager::SetStartTurnTime(const std::vector<int32_t>& ms) {
    if (!_channel.IsMasterClient() || ms.size() < 2) return;
    _channel.SetProperty(TimerKey(Cell::PIECE_TYPE::MINE), ms[0]);
    _channel.SetProperty(TimerKey(Cell::PIECE_TYPE::OPPONENT), ms[1]);
}

float IngameNetworkManager::GetStartTurnTime(Cell::PIECE_TYPE side) const {
    // No more than the main time and no less than none, whatever a member wrote into the room.
    const int32_t ms = std::clamp(IntProperty(TimerKey(side)).value_or(MainTimeMs), 0, MainTimeMs);
    return static_cast<float>(ms) / 1000.0f;
}

// The value is read from the side of the phone that shows it, so a surrender sends 0 (the receiver
// won) and a King capture sends 1 (the receiver lost). OnGameEnd fires before the overlay is
// shown.
void IngameNetworkManager::ShowResult(int32_t result) {
    OnGameEnd.Invoke();
    _host.ShowResultOverlay(result == 0);
}

void IngameNetworkManager::TakeKing(bool) {
    _channel.Call(ShowResultCall, CallTarget::Others, int32_t{1});
    ShowResult(0);
}

void IngameNetworkManager::OnPlayerLeftRoom(int32_t) {
    // Before this phone opened its match there is no match to win (the matching screen handles it).
    if (!isReady || _host.IsMatchOver()) return;
    ShowResult(0);
}

void IngameNetworkManager::SendLayoutPiece(int32_t slot, int32_t pieceId, Cell::PIECE_TYPE side) {
    _channel.Call(PutPieceByLayoutCall, CallTarget::All,
                  std::vector<int32_t>{slot, pieceId, static_cast<int32_t>(side)});
}

// Nothing changes here on sending; the step is applied in MovePiece when the call arrives, on this
// phone as on the other.
void IngameNetworkManager::SendMove(int32_t from, int32_t to) {
    _channel.Call(MovePieceCall, CallTarget::All, std::vector<int32_t>{from, to});
}

void IngameNetworkManager::SendPut(int32_t cell, int32_t pieceId, int32_t handIndex, Cell::PIECE_TYPE side) {
    _channel.Call(PutPieceCall, CallTarget::All,
                  std::vector<int32_t>{cell, pieceId, handIndex, static_cast<int32_t>(side)});
}

void IngameNetworkManager::SendSerif(int32_t index) {
    _channel.Call(ShowSerifCall, CallTarget::Others, std::vector<int32_t>{index});
}

void IngameNetworkManager::SendSurrender() {
    _channel.Call(ShowResultCall, CallTarget::Others, int32_t{0});
}

// ---- Room notices ----

void IngameNetworkManager::OnLeftRoom() {
    // Reset comes first so that a listener of OnLeaveRoom finds a fresh state; in the other order
    // it would wipe whatever the listener had begun.
    Reset();
    OnLeaveRoom.Invoke();
}

// IsFirstHand is left alone, so MySide keeps the old answer until the next handshake sets it.
void IngameNetworkManager::Reset() {
    isInitialize = false;
    isReady = false;
    opponentMember = 0;
    opponentReady = false;
    selectFirstHandFromSelf = false;
    selectFirstHandFromOther = false;
    gameViewBuilt = false;
    layoutKinds = {};
    peerBroken = false;
}

// ---- Received calls ----

void IngameNetworkManager::OnMatchCall(const MatchCall& call) {
    const bool fromSelf = call.sender == _channel.LocalMember();
    if (!fromSelf) {
        if (peerBroken) {
            Refuse(call, "the member already sent a call the match could not take", false);
            return;
        }
        // The first other sender becomes the opponent until Reset, even if its call is then
        // refused. 0 stands for nobody heard from yet.
        if (opponentMember == 0) opponentMember = call.sender;
        if (call.sender != opponentMember) {
            Refuse(call, "not the opponent of this match", false);
            return;
        }
    }
    using Handler = Verdict (IngameNetworkManager::*)(const MatchCall&, bool);
    struct Entry {
        const char* method;
        Handler handler;
        bool breaksMatch;  // a refusal leaves the two boards apart
    };
    static constexpr Entry handlers[] = {
        {CheckReadyCall, &IngameNetworkManager::CheckReady, false},
        {SelectFirstHandCall, &IngameNetworkManager::SelectFirstHand, false},
        {SetHandToOtherCall, &IngameNetworkManager::SetHandToOther, false},
        {UpdateGameViewCall, &IngameNetworkManager::UpdateGameView, false},
        {PutPieceByLayoutCall, &IngameNetworkManager::PutPieceByLayout, true},
        {MovePieceCall, &IngameNetworkManager::MovePiece, true},
        {PutPieceCall, &IngameNetworkManager::PutPiece, true},
        {ShowSerifCall, &IngameNetworkManager::ShowSerif, false},
        {ShowResultCall, &IngameNetworkManager::ShowResultReceived, false},
    };
    for (const Entry& entry : handlers) {
        if (call.method != entry.method) continue;
        if (Verdict refused = (this->*entry.handler)(call, fromSelf))
            Refuse(call, *refused, entry.breaksMatch && !fromSelf);
        return;
    }
    Refuse(call, "no such call", false);
}

void IngameNetworkManager::Refuse(const MatchCall& call, const std::string& reason, bool breaksMatch) {
    spdlog::warn("match: refused \"{}\" from member {}: {}", call.method, call.sender, reason);
    OnRejectedCall.Invoke(call.sender, call.method, reason);
    if (!breaksMatch) return;
    // Set before the win is shown, so later calls from that member stop at the top of OnMatchCall.
    // This phone's own calls still pass.
    peerBroken = true;
    OnPlayerLeftRoom(call.sender);
}

IngameNetworkManager::Verdict IngameNetworkManager::CheckReady(const MatchCall& call, bool fromSelf) {
    const int32_t* value = Int(call);
    if (!value || *value != 1) return "the argument is not the int 1";
    if (fromSelf) return "sent to the others only";
    if (opponentReady) return "the member announced itself already";
    opponentReady = true;
    // Not ready yet: the handshake completes when this phone announces itself.
    if (isReady) _channel.Call(SelectFirstHandCall, CallTarget::Master, int32_t{0});
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::SelectFirstHand(const MatchCall& call, bool fromSelf) {
    if (!Int(call)) return "the argument is not an int";
    if (!_channel.IsMasterClient()) return "sent to the master only";
    // One flag per sender: each phone may ask once, and the second phone's request is accepted
    // without a new draw.
    bool& seen = fromSelf ? selectFirstHandFromSelf : selectFirstHandFromOther;
    if (seen) return "the member asked for the first hand already";
    if (!fromSelf && !opponentReady) return "the member has not announced itself";
    seen = true;
    // Both phones may ask when both became ready at once: the first asking draws.
    if (isInitialize) return std::nullopt;
    isInitialize = true;
    _channel.SetRoomOpen(false);
    const int32_t a = random.Below(2);
    IsFirstHand = a == 0;
    // The other member gets the opposite of IsFirstHand: a draw of 0 makes the master first and
    // sends false, a draw of 1 makes him second and sends true. The expression has to stay a bool,
    // since SetHandToOther refuses an int.
    _channel.Call(SetHandToOtherCall, CallTarget::Others, a != 0);
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::SetHandToOther(const MatchCall& call, bool fromSelf) {
    const bool* value = std::get_if<bool>(&call.arg);
    if (!value) return "the argument is not a bool";
    if (fromSelf || _channel.IsMasterClient()) return "only the master tells the other member";
    if (isInitialize) return "the first hand is decided already";
    if (!opponentReady) return "the master has not announced itself";
    // Must be set before UpdateGameView is sent, because that handler reads it to decide whether
    // to turn the board.
    IsFirstHand = *value;
    isInitialize = true;
    _channel.Call(UpdateGameViewCall, CallTarget::All, int32_t{1});
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::UpdateGameView(const MatchCall& call, bool fromSelf) {
    if (!Int(call)) return "the argument is not an int";
    // The member that is not the master sends it, once the first hand is decided.
    if (fromSelf == _channel.IsMasterClient()) return "only the member that is not the master sends it";
    if (!isInitialize) return "the first hand is not decided";
    if (gameViewBuilt) return "the match view is built already";
    // Set before OnInitialized fires: MatchBoard answers null until then, and a layout piece
    // handled earlier would be refused.
    gameViewBuilt = true;
    if (!IsFirstHand) _host.SetOpponentGame();
    OnInitialized.Invoke();
    // The first turn begins only when the overlay has gone, so its wait is not charged to the
    // mover's clock. The callback keeps a pointer to this object, which must still exist when it
    // runs.
    _host.HideStartOverlay([this] {
        BeginTurn();
        OnGameStart.Invoke();
    });
    _host.UpdateGame();
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::PutPieceByLayout(const MatchCall& call, bool fromSelf) {
    const std::vector<int32_t>* v = IntArray(call, 3);
    if (!v) return "the argument is not three ints";
    const int32_t slot = (*v)[0], pieceId = (*v)[1], side = (*v)[2];
    if (!InRange(slot, 0, 5)) return "a slot outside 0-5";
    if (!InRange(pieceId, 0, 5)) return "a piece kind outside 0-5";
    if (!InRange(side, 0, 1)) return "a side that is neither 0 nor 1";
    if (SideOf(side) != (fromSelf ? MySide() : OpponentSide())) return "a piece of the other member's side";
    const GameBoard* board = MatchBoard();
    if (!board) return "the match is not initialised";
    int32_t& kinds = layoutKinds[static_cast<size_t>(side)];
    // With kinds 0 and 3 placed the mask is 9: kind 3 again (bit 8) is refused, kind 1 (bit 2)
    // passes and makes it 11. The range checks above keep both the shift and the array index
    // valid.
    if (kinds & (1 << pieceId)) return "that kind is placed already";
    const int32_t cell = LayoutCell(slot, SideOf(side));
    if (!board->GetCellByIndex(cell).IsEmpty()) return "the cell is taken";
    kinds |= 1 << pieceId;
    _host.PutPieceByIndex(slot, pieceId, side);
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::MovePiece(const MatchCall& call, bool fromSelf) {
    const std::vector<int32_t>* v = IntArray(call, 2);
    if (!v) return "the argument is not two ints";
    const GameBoard* board = MatchBoard();
    if (!board) return "the match is not initialised";
    const Step step{(*v)[0], (*v)[1]};
    if (auto why = WhyIllegal(*board, fromSelf ? MySide() : OpponentSide(), step)) return why;
    _host.ApplyStep(step.from, step.to);
    // After the step is applied, so that OnBeginTurn listeners see the new position.
    BeginTurn();
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::PutPiece(const MatchCall& call, bool fromSelf) {
    const std::vector<int32_t>* v = IntArray(call, 4);
    if (!v) return "the argument is not four ints";
    // The order in which SendPut packs the values; the two must change together.
    const int32_t cell = (*v)[0], pieceId = (*v)[1], handIndex = (*v)[2], side = (*v)[3];
    if (!InRange(side, 0, 1)) return "a side that is neither 0 nor 1";
    const Cell::PIECE_TYPE sender = fromSelf ? MySide() : OpponentSide();
    if (SideOf(side) != sender) return "a drop for the other member's side";
    const GameBoard* board = MatchBoard();
    if (!board) return "the match is not initialised";
    // MakeDrop is given the hand slot before the piece kind, while ApplyDrop below gets the kind
    // first.
    if (auto why = WhyIllegal(*board, sender, MakeDrop(cell, handIndex, pieceId))) return why;
    _host.ApplyDrop(cell, pieceId, handIndex, side);
    BeginTurn();
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::ShowSerif(const MatchCall& call, bool fromSelf) {
    const std::vector<int32_t>* v = IntArray(call, 1);
    if (!v) return "the argument is not one int";
    if (!InRange((*v)[0], 0, SerifCount - 1)) return "no such phrase";
    if (fromSelf) return "sent to the others only";
    _host.ShowOpponentSerif((*v)[0]);
    return std::nullopt;
}

IngameNetworkManager::Verdict IngameNetworkManager::ShowResultReceived(const MatchCall& call, bool fromSelf) {
    const int32_t* value = Int(call);
    if (!value || !InRange(*value, 0, 1)) return "the argument is not the int 0 or 1";
    if (fromSelf) return "sent to the others only";
    // A member may concede at any time; that this phone lost is taken only when its own board shows it.
    if (*value == 1 && !OwnKingTaken()) return "a claimed win that the board here does not show";
    ShowResult(*value);
    return std::nullopt;
}

const GameBoard* IngameNetworkManager::MatchBoard() const {
    // The host may hold a board earlier, but the sides mean nothing until the first hand is
    // decided, so calls that need the board are refused until the view is built.
    return gameViewBuilt ? _host.Board() : nullptr;
}

bool IngameNetworkManager::OwnKingTaken() const {
    const GameBoard* board = MatchBoard();
    if (!board) return false;
    // Both side and kind are compared, so the opponent's King does not count as this player's.
    return std::none_of(board->cells.begin(), board->cells.end(), [this](const Cell& cell) {
        return cell.currentType == MySide() && cell.id == static_cast<int32_t>(Const::Piece::King);
    });
}
