#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/PlayerStats.h"
#include "ingame/IngameNetworkManager.h"
#include "ingame/IngameScreen.h"
#include "rules/GameBoard.h"
#include "rules/GameLog.h"
#include "rules/IBoardEffects.h"
#include "rules/Timer.h"

// One piece of the stored starting layout: setup slot 0-5 and piece kind 0-5.
struct LayoutPiece {
    int32_t slot = 0;
    int32_t kind = 0;
};

// The match on this phone, without the screen: the turn flow, the two clocks and every way a match ends.
// It owns, per match, the board, the log and both clocks, and drives the screen and its overlays through
// IIngameScreen and IIngameOverlays; the match screen draws from it and turns taps into its input calls.
// The two phones talk through the channel given (it does not matter what carries it).
//
// Sides are absolute: MINE (0) is the player who moves first, on both phones.
//
// Make it with the scene, like the screen it serves, and keep it: the other phone may announce itself before
// this one opens the match screen, and that announcement must find the match listening.
//
//   IngameMatch match(channel, screen, overlays);
//   match.Open(layout);   // each time the match screen opens
//   match.Update();       // every frame
class IngameMatch : private IIngameNetworkHost, private IBoardEffects {
  public:
    static constexpr int32_t defaultTimerTimeToSec = 120;
    static constexpr int32_t defaultCountDownToSec = 10;
    static constexpr const char* RepetitionCaption = "千日手";
    static constexpr const char* TimeUpCaption = "時間\n切れ";

    // What a clock label shows: the text, and whether its animation is in the count-down state.
    struct ClockLabel {
        std::string text;
        bool countDown = false;
        bool operator==(const ClockLabel&) const = default;
    };

    // `seed` drives the first-hand draw and the phrases picked at random.
    IngameMatch(IMatchChannel& channel, IIngameScreen& screen, IIngameOverlays& overlays, uint64_t seed = 1);
    ~IngameMatch() override;
    IngameMatch(const IngameMatch&) = delete;
    IngameMatch& operator=(const IngameMatch&) = delete;

    // The match screen opened: a fresh match, announced to the other phone. `layout` is the stored starting
    // layout, placed once both phones know who moves first.
    void Open(std::vector<LayoutPiece> layout);
    // Every frame (from the first Open on): watches the connection until the match is decided here, and
    // advances the mover's clock from the shared clock while the match runs.
    void Update();
    // This player gives up (nothing once his time is up or the match is over).
    void Surrender();

    // ---- Input (the local player's taps) ----
    // Chooses the piece on `cell` and answers its targets: none unless the match runs, it is the local
    // player's turn and the piece is his.
    std::vector<int32_t> HighlightSelectables(int32_t cell);
    // Chooses hand slot `slot` of the local hand and answers the cells it may be put on.
    std::vector<int32_t> HighlightPutable(int32_t slot);
    // Sends the step of the chosen piece to `to`, or the put of the chosen hand piece onto `cell`, when it
    // is one that was offered; false (and nothing sent) otherwise.
    bool SendMove(int32_t to);
    bool SendPut(int32_t cell);

    // ---- State ----
    Cell::PIECE_TYPE GetMyType() const { return network.MySide(); }
    Cell::PIECE_TYPE GetOpponentType() const { return network.OpponentSide(); }
    bool IsMyTurn(Cell::PIECE_TYPE type) const;
    bool isPlaying() const { return _isPlaying; }
    bool isEndGame() const { return _isEndGame; }
    // The result this phone showed first (true: a win); nothing before.
    std::optional<bool> ShownResult() const { return shownResult; }
    const GameBoard* Board() const override { return gameBoard.get(); }
    const GameLog& Log() const { return gameLog; }
    const Timer& MyTimer() const { return *myTimer; }
    const Timer& OtherTimer() const { return *otherTimer; }
    const PlayerStats& OpponentStats() const { return opponentStats; }
    int32_t SelectedIndex() const { return selectedIndex; }
    IngameNetworkManager& Network() { return network; }

    // The clock labels as they show now.
    ClockLabel MyClockLabel() const;
    ClockLabel OpponentClockLabel() const;

    // Last-move lookups over the log: the destination / origin of that side's last entry when it is a step,
    // and the first index of that side's last entry when it has the kind given; -1 otherwise.
    int32_t GetLastMoveIndex(Cell::PIECE_TYPE type) const;
    int32_t GetLastBeforeMoveIndex(Cell::PIECE_TYPE type) const;
    int32_t GetLastBeforeMoveIndex(Cell::PIECE_TYPE type, ::Log::LogType logType) const;

  private:
    // IIngameNetworkHost
    bool IsMatchOver() const override;
    void SetOpponentGame() override { _screen.SetOpponentGame(); }
    void UpdateGame() override { _screen.UpdateGame(); }
    void HideStartOverlay(std::function<void()> then) override { _overlays.HideStart(std::move(then)); }
    void PutPieceByIndex(int32_t slot, int32_t pieceId, int32_t side) override;
    void ApplyStep(int32_t from, int32_t to) override;
    void ApplyDrop(int32_t cell, int32_t pieceId, int32_t handIndex, int32_t side) override;
    void ShowOpponentSerif(int32_t index) override { _overlays.ShowOpponentSerif(index); }
    void ShowResultOverlay(bool isWon) override;

    // IBoardEffects: the board's outward effects go to the _screen.
    void PlaySound(Const::SE sound) override { _screen.PlaySound(sound); }
    void SpawnMoveEffect(int32_t cell) override { _screen.SpawnMoveEffect(cell); }
    void SpawnHitEffect(int32_t cell) override { _screen.SpawnHitEffect(cell); }
    void TellerAttacked() override;
    void ShowWereWolfFound() override;
    void DisableHighlightLastMove() override { _screen.DisableHighlightLastMove(); }
    void ColorLastPutPiece() override { _screen.ColorLastPutPiece(); }

    void OnInitialized();
    void OnGameStart();
    void OnBeginTurn();
    void GameEndExecution();
    // An end found on this phone's own board or clocks: the end animation, then the result.
    void EndMatch(bool isWon, const std::string& caption);
    void OnMyTimeUp();
    void OnOtherTimeUp();
    void OnDisconnect();
    // The local bubble shows the phrase and the other phone's opponent bubble too.
    void SaySerif(int32_t shown, int32_t sent);
    PlayerStats GetOpponentStats() const;
    Timer& TimerOf(Cell::PIECE_TYPE side) const;
    Timer& MoverTimer() const;
    ClockLabel LabelOf(const Timer& timer, bool isMover) const;
    const ::Log* LastEntryOf(Cell::PIECE_TYPE type) const;

    IIngameScreen& _screen;
    IIngameOverlays& _overlays;
    IngameNetworkManager network;
    Random random;

    std::unique_ptr<GameBoard> gameBoard;
    GameLog gameLog;
    std::unique_ptr<Timer> myTimer;
    std::unique_ptr<Timer> otherTimer;
    PlayerStats opponentStats;
    std::vector<LayoutPiece> layout;
    int32_t selectedIndex = -1;
    bool _isOpen = false;  // opened at least once: the frames watch the connection from then on
    bool _isPlaying = false;
    bool _isEndGame = false;
    // The end this phone found first (true: a win); later ends of the same match change nothing.
    std::optional<bool> decidedWin;
    std::optional<bool> shownResult;
};

// The piece that won a match ended by a King capture: the kind of the log's last entry, except that a King
// stepping onto a Wolf lost to it (a hidden Wolf took the attacking King).
Const::Piece WinningPiece(const GameLog& log);
