#pragma once

// Two match controllers (or one and a hand-driven peer) over the in-process channel pair, with screens and
// overlays that only write down what they were asked to do. The start overlay and the end animation wait
// until the test lets them finish; the clock moves only when the test moves it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ingame/IngameMatch.h"
#include "ingame/LocalChannelPair.h"

namespace match_test {

struct RecordingOverlays : IIngameOverlays {
    void InitializeStart(const PlayerStats& opponent) override { startOpponent = opponent.name; }
    void HideStart(std::function<void()> then) override { pendingStart = std::move(then); }
    void StopStart() override { pendingStart = nullptr; }
    void ResetTurnBanner() override {}
    void StartTurnBanner(bool isMyTurn) override { banners.push_back(isMyTurn); }
    void ShowMySerif(int32_t index) override { mySerifs.push_back(index); }
    void ShowOpponentSerif(int32_t index) override { opponentSerifs.push_back(index); }
    void ShowEndAnimation(const GameLog&, bool isWon, const std::string& caption,
                          std::function<void()> done) override {
        endAnimations.push_back({isWon, caption});
        pendingEnd = std::move(done);
    }
    void BlockEndTouches(bool) override {}
    void HideResult() override {}
    void ShowResult(bool isWon, bool isFriendMatch, int32_t opponentRate) override {
        results.push_back({isWon, isFriendMatch, opponentRate});
    }

    // The start overlay's wait is over.
    bool FinishStart() {
        if (!pendingStart) return false;
        auto then = std::move(pendingStart);
        pendingStart = nullptr;
        then();
        return true;
    }
    // The end animation reached its event.
    bool FinishEnd() {
        if (!pendingEnd) return false;
        auto done = std::move(pendingEnd);
        pendingEnd = nullptr;
        done();
        return true;
    }

    struct End {
        bool isWon;
        std::string caption;
    };
    struct Shown {
        bool isWon;
        bool isFriendMatch;
        int32_t opponentRate;
    };
    std::string startOpponent;
    std::function<void()> pendingStart;
    std::function<void()> pendingEnd;
    std::vector<bool> banners;
    std::vector<int32_t> mySerifs;
    std::vector<int32_t> opponentSerifs;
    std::vector<End> endAnimations;
    std::vector<Shown> results;
};

struct RecordingScreen : IIngameScreen {
    void SetOpponentGame() override { turned = true; }
    void ResetView() override { turned = false; }
    void PlaySound(Const::SE sound) override { sounds.push_back(sound); }
    void Vibrate() override { ++vibrations; }
    void OpenDisconnectMessage(std::function<void()> closed) override { pendingMessage = std::move(closed); }
    bool IsRatedMatch() const override { return rated; }

    bool CloseMessage() {
        if (!pendingMessage) return false;
        auto closed = std::move(pendingMessage);
        pendingMessage = nullptr;
        closed();
        return true;
    }

    bool turned = false;
    bool rated = false;
    std::vector<Const::SE> sounds;
    int32_t vibrations = 0;
    std::function<void()> pendingMessage;
};

// The starting layout every test phone uses: slot -> kind.
inline std::vector<LayoutPiece> StandardLayout() {
    // Front row Villager, Wolf, Teller; back row Hunter, King, Night.
    return {{0, 0}, {1, 4}, {2, 5}, {3, 3}, {4, 1}, {5, 2}};
}

inline std::string StatsText(const std::string& name, int32_t rate) {
    PlayerStats stats;
    stats.name = name;
    stats.userRate.SetRateDirectly(rate);
    return stats.ToJsonText();
}

// One phone: its controller with its recording screen and overlays.
struct Phone {
    Phone(IMatchChannel& channel, uint64_t seed) : match(channel, screen, overlays, seed) {
        match.Network().OnRejectedCall.Add(
            [this](int32_t sender, const std::string& method, const std::string& why) {
                rejected.push_back({sender, method, why});
            });
    }

    struct Rejected {
        int32_t sender;
        std::string method;
        std::string reason;
    };
    RecordingScreen screen;
    RecordingOverlays overlays;
    IngameMatch match;
    std::vector<Rejected> rejected;
};

// The room as the matching screen leaves it: both records published, the clocks at the main time.
inline void PrepareRoom(LocalChannelPair& pair) {
    pair.First().SetProperty(IngameNetworkManager::UserDataKey(1), StatsText("Alice", 1000));
    pair.First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::MINE), 120000);
    pair.First().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::OPPONENT), 120000);
    pair.Second().SetProperty(IngameNetworkManager::UserDataKey(2), StatsText("Bob", 900));
    pair.Deliver();
}

// Every legal step and drop of the side to move on `board`.
inline std::vector<MatchMove> LegalMoves(const GameBoard& board) {
    std::vector<MatchMove> moves;
    for (const Step& step : board.GetLegalSteps(board.SideToMove())) moves.emplace_back(step);
    for (const Drop& drop : board.GetLegalDrops(board.SideToMove())) moves.emplace_back(drop);
    return moves;
}

// The move sent by tapping, as the player would: the piece (or hand slot), then the target.
inline bool Tap(IngameMatch& match, const MatchMove& move) {
    if (const Step* step = std::get_if<Step>(&move)) {
        match.HighlightSelectables(step->from);
        return match.SendMove(step->to);
    }
    const Drop& drop = std::get<Drop>(move);
    match.HighlightPutable(drop.handIndex);
    return match.SendPut(drop.cellIndex);
}

// The board as one text: cells, then the two hands by absolute side.
inline std::string BoardState(const GameBoard& board) {
    std::string text = CellsText(board.cells);
    for (Cell::PIECE_TYPE side : {Cell::PIECE_TYPE::MINE, Cell::PIECE_TYPE::OPPONENT}) {
        text += "|";
        for (const auto& piece : board.HandOf(side)) text += std::to_string(piece->id);
    }
    return text;
}

}  // namespace match_test
