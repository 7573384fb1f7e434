#pragma once

// Two whole app scenes in one process, each with its own data folder, that meet through a room service and
// play on their match screens by taps, as two players would. Scene time runs in fixed steps on both; the
// network runs in real time, so every wait runs frames on both apps, sleeping a little each round, and gives
// up after a bounded number of rounds.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "AppHarness.h"
#include "ingame/IngameView.h"
#include "ingame/MatchChannel.h"
#include "rules/Cell.h"
#include "rules/GameBoard.h"
#include "shell/Screens.h"

namespace twophones {

inline const std::string Ingame = AppHarness::Screen("Ingame");
inline const std::string Layout = AppHarness::Screen("PutPiece");
inline const std::string Result = Ingame + "/IngameResult/Panel";

// The room service's shared clock as the phones made with it read it: ahead by what the test skipped, the
// same on every one of them. A turn clock runs out without its two minutes being waited out. The service
// and the apps' own code are untouched: only the channel the test gives the phone's match adds the skip.
class ClockSkip {
  public:
    void Skip(int32_t ms) { aheadMs += ms; }
    int32_t AheadMs() const { return aheadMs; }

  private:
    std::atomic<int32_t> aheadMs{0};
};

// One phone: its app scene (a played record under `name`, a saved starting layout) and its match screen.
// With a ClockSkip, the match screen plays a match of the test's own making, the same as the app's but for
// its reading of the shared clock through `clock` (which must outlive the phone).
struct Phone {
    Phone(const std::string& name, const std::string& serverUrl, const ClockSkip* clock = nullptr);
    ~Phone();
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    platform::Harness& operator*() { return **app; }
    platform::Harness* operator->() { return &**app; }

    Const::View Current();
    template <class T>
    T InApp(const std::function<T()>& read) {
        T value{};
        app->Run([&] { value = read(); });
        return value;
    }
    IngameMatch& Match() { return *view->match; }
    const GameBoard& Board() { return *view->Board(); }
    bool ResultShown();
    // The result overlay's headline: true for the win, false for the loss, none while neither shows.
    std::optional<bool> ShownHeadline();
    static std::string CellPath(int32_t cell, const char* part);
    static std::string HandSlotPath(int32_t slot);
    // Scrolls the local hand row, as a swipe would, so that slot `slot` is in view.
    void ScrollHandTo(int32_t slot);

    std::unique_ptr<AppHarness> app;
    IngameView* view = nullptr;

  private:
    IngameMatch* appMatch = nullptr;  // the app's own, set aside while the skipped clock's plays
    std::unique_ptr<IMatchChannel> skippedChannel;
    std::unique_ptr<IngameMatch> skippedMatch;
};

// Runs a frame on each phone (a null one is skipped) until `done` holds; false after `rounds` rounds.
bool Until(Phone* first, Phone* second, const std::function<bool()>& done, int rounds = 40000);

// Both players start a random match (from the title, or from the layout screen the result leads to) and
// wait until it runs on both phones; false when it does not. An advertisement the result left up is closed
// first, as a player would. The second starts once the first waits in its room: two random joins at the
// same moment both find no room and each makes one of its own.
bool StartRandomMatch(Phone& first, Phone& second, bool fromTitle = true);

// The phone whose turn it is.
Phone& Mover(Phone& first, Phone& second);

// Where the two phones' matches differ, empty when they hold the same board, hands and log. The twelve
// placements at the head of the logs come in a different order on each phone, and the clocks may differ.
std::string Difference(Phone& first, Phone& second);

// A side whose King is no longer on the board.
bool KingTaken(const GameBoard& board, Cell::PIECE_TYPE side);

// One legal move for the side to move, by the taps that play it: a piece then a highlighted target, or a
// hand piece then a cell.
struct Taps {
    std::string first;
    std::string second;
    int32_t handSlot = -1;  // the hand slot tapped first, or -1 for a board piece
};
// Chooses uniformly among every legal step and put of `side` on `board`.
Taps RandomMove(const GameBoard& board, Cell::PIECE_TYPE side, std::mt19937& random);

// The mover shuffles one piece out and back: the step back of its last step when that is open, else the
// first step onto an empty cell from which the piece can step straight back (else the first step onto an
// empty cell). When both players shuffle, a position soon comes round a fourth time. Nothing is ever taken.
Taps ShuffleMove(IngameMatch& match);

// The taps of a board step.
Taps StepTaps(const Step& step);

// The shortest line of steps onto empty cells from the position on `board` after which the side to move
// has its King step onto the other side's hidden Wolf (the Wolf takes it); that King step is the line's
// last. Empty when none is found within `maxPlies`.
std::vector<Step> KingOntoHiddenWolfLine(const GameBoard& board, int32_t maxPlies = 10);

}  // namespace twophones
