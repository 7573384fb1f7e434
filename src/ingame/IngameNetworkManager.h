#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Event.h"
#include "ingame/MatchChannel.h"
#include "ingame/MoveCheck.h"
#include "rules/Cell.h"
#include "rules/Random.h"

class GameBoard;

// What the network component asks of the match it serves (IngameMatch implements it).
class IIngameNetworkHost {
  public:
    virtual ~IIngameNetworkHost() = default;
    // The board, once the match has been initialised; null before.
    virtual const GameBoard* Board() const = 0;
    // The match is decided or over on this phone: an opponent who leaves now changes nothing.
    virtual bool IsMatchOver() const = 0;
    // This phone moves second: the board is shown turned.
    virtual void SetOpponentGame() = 0;
    virtual void UpdateGame() = 0;
    // The start overlay hides after its wait, then runs `then`.
    virtual void HideStartOverlay(std::function<void()> then) = 0;
    // A piece of a starting layout: checked values (slot 0-5, kind 0-5, side 0 or 1).
    virtual void PutPieceByIndex(int32_t slot, int32_t pieceId, int32_t side) = 0;
    // A move or drop the rules allow the side to move.
    virtual void ApplyStep(int32_t from, int32_t to) = 0;
    virtual void ApplyDrop(int32_t cell, int32_t pieceId, int32_t handIndex, int32_t side) = 0;
    virtual void ShowOpponentSerif(int32_t index) = 0;
    // Shows the result on this phone (the result overlay counts only the first of a match).
    virtual void ShowResultOverlay(bool isWon) = 0;
};

// Keeps the two phones of a match in step: the ready and first-hand handshake, every move, drop, layout
// piece, speech bubble and early result as a remote call, and both clocks on the channel's shared clock.
// Both phones run the same code; the room's master draws the first hand and writes the clocks.
//
// Every received call is checked before anything happens: the argument's type and length, each index, the
// sender, and for a move or drop that the rules allow the sender's side now (WhyIllegal). A call that fails
// is dropped and logged with its sender and the reason; a failed move, drop or layout piece from the other
// member ends the match as if it had left (the boards could no longer agree) and nothing more from it is
// taken.
class IngameNetworkManager : private IMatchChannelListener {
  public:
    // The remote calls and room properties.
    static constexpr const char* CheckReadyCall = "CheckReady";
    static constexpr const char* SelectFirstHandCall = "SelectFirstHand";
    static constexpr const char* SetHandToOtherCall = "SetHandToOther";
    static constexpr const char* UpdateGameViewCall = "UpdateGameView";
    static constexpr const char* PutPieceByLayoutCall = "PutPieceByLayout";
    static constexpr const char* MovePieceCall = "MovePiece";
    static constexpr const char* PutPieceCall = "PutPiece";
    static constexpr const char* ShowSerifCall = "ShowSerif";
    static constexpr const char* ShowResultCall = "ShowResult";
    static constexpr const char* StartTurnTimeKey = "StartTurnTime";
    // "{0}Timer" of the side's name: "MINETimer", "OPPONENTTimer".
    static std::string TimerKey(Cell::PIECE_TYPE side);
    // "userData{0}": 1 for the master's record, 2 for the other member's.
    static std::string UserDataKey(int32_t number);
    // The board cell of layout slot `slot` (0-5) of `side`: the first hand's pieces fill cells 9-14, the
    // second hand's cells 5 down to 0 (mirrored, so that on his turned board they stand where he put them);
    // -1 for any other side.
    static int32_t LayoutCell(int32_t slot, Cell::PIECE_TYPE side);
    static constexpr int32_t SerifCount = 9;  // the stock phrases both phones hold
    static constexpr int32_t MainTimeMs = 120000;

    IngameNetworkManager(IMatchChannel& channel, IIngameNetworkHost& host, uint64_t seed);
    ~IngameNetworkManager() override;
    IngameNetworkManager(const IngameNetworkManager&) = delete;
    IngameNetworkManager& operator=(const IngameNetworkManager&) = delete;

    // The match screen opened: announces this phone to the other (nothing when the first hand is decided).
    void Initialize();
    // A turn begins: its start on the shared clock (the master also stores it in the room), then OnBeginTurn.
    void BeginTurn();
    // Seconds since the current turn began: from the later of the room's and this phone's turn start.
    float GetElapsedTimeInTurn() const;
    // Master only: the clocks' values at the start of the turn, [first hand's, second hand's] in ms.
    void SetStartTurnTime(const std::vector<int32_t>& ms);
    // The side's clock at the start of the current turn, in seconds (the main time when none is stored).
    float GetStartTurnTime(Cell::PIECE_TYPE side) const;
    // Shows the end of the match here: 0 this player won, 1 he lost.
    void ShowResult(int32_t result);
    // Tells the other phone it lost and shows a win here. The other phone takes it when its own board shows
    // its King taken.
    void TakeKing(bool win);
    // The other member left: a win, once this phone has opened its match and unless it is decided here.
    void OnPlayerLeftRoom(int32_t member);

    // Calls the match sends.
    void SendLayoutPiece(int32_t slot, int32_t pieceId, Cell::PIECE_TYPE side);
    void SendMove(int32_t from, int32_t to);
    void SendPut(int32_t cell, int32_t pieceId, int32_t handIndex, Cell::PIECE_TYPE side);
    void SendSerif(int32_t index);
    // This player gives up: the other phone is told it won.
    void SendSurrender();

    Cell::PIECE_TYPE MySide() const {
        return IsFirstHand ? Cell::PIECE_TYPE::MINE : Cell::PIECE_TYPE::OPPONENT;
    }
    Cell::PIECE_TYPE OpponentSide() const { return OtherSide(MySide()); }
    bool IsReady() const { return isReady; }
    bool IsInitialized() const { return isInitialize; }
    IMatchChannel& Channel() const { return _channel; }

    bool IsFirstHand = false;
    base::Event<> OnGameStart;
    base::Event<> OnGameEnd;
    base::Event<> OnBeginTurn;
    base::Event<> OnInitialized;
    // The channel's notices, for the match: this phone left its room / lost its connection.
    base::Event<> OnLeaveRoom;
    base::Event<> OnDisconnect;
    // A received call was refused: its sender, method and why.
    base::Event<int32_t, const std::string&, const std::string&> OnRejectedCall;

  private:
    void OnMatchCall(const MatchCall& call) override;
    void OnPlayerLeft(int32_t member) override { OnPlayerLeftRoom(member); }
    void OnLeftRoom() override;
    void OnConnectionLost() override { OnDisconnect.Invoke(); }

    // Each handler answers why it refused the call, or nothing when it took it.
    using Verdict = std::optional<std::string>;
    Verdict CheckReady(const MatchCall& call, bool fromSelf);
    Verdict SelectFirstHand(const MatchCall& call, bool fromSelf);
    Verdict SetHandToOther(const MatchCall& call, bool fromSelf);
    Verdict UpdateGameView(const MatchCall& call, bool fromSelf);
    Verdict PutPieceByLayout(const MatchCall& call, bool fromSelf);
    Verdict MovePiece(const MatchCall& call, bool fromSelf);
    Verdict PutPiece(const MatchCall& call, bool fromSelf);
    Verdict ShowSerif(const MatchCall& call, bool fromSelf);
    Verdict ShowResultReceived(const MatchCall& call, bool fromSelf);
    void Refuse(const MatchCall& call, const std::string& reason, bool breaksMatch);
    // The board of this match, once its view is built; null before.
    const GameBoard* MatchBoard() const;
    // This phone's King is no longer on its board.
    bool OwnKingTaken() const;
    // Per-match state back to a fresh match.
    void Reset();
    std::optional<int32_t> IntProperty(const std::string& key) const;

    IMatchChannel& _channel;
    IIngameNetworkHost& _host;
    Random random;

    bool isInitialize = false;
    bool isReady = false;
    // Server-clock milliseconds when the current turn began here.
    int32_t localStartTurnTime = 0;

    // What the handshake has seen of this match.
    int32_t opponentMember = 0;  // the other member, once heard from
    bool opponentReady = false;
    bool selectFirstHandFromSelf = false;
    bool selectFirstHandFromOther = false;
    bool gameViewBuilt = false;
    std::array<int32_t, 2> layoutKinds{};  // per side, a bit per kind already placed
    bool peerBroken = false;               // the other member sent something the boards cannot take
};
