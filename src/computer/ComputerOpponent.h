#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ingame/IngameMatch.h"
#include "ingame/MatchChannel.h"
#include "ingame/QuietOverlays.h"
#include "rules/Observation.h"
#include "rules/Random.h"
#include "rules/Strategy.h"

// A strategy on a thread of its own: the frame thread asks (the observation is copied over) and later
// picks the answer up, so that a long think never holds a frame. One question at a time: a new one drops
// the old, whose answer is never given.
class ComputerThinker {
  public:
    explicit ComputerThinker(std::unique_ptr<rules::Strategy> strategy);
    // Stops the search under way (its clock runs out) and waits for the thread.
    ~ComputerThinker();
    ComputerThinker(const ComputerThinker&) = delete;
    ComputerThinker& operator=(const ComputerThinker&) = delete;

    void Ask(int64_t question, rules::Observation observation, uint64_t seed, int32_t budgetMs);
    // The answer to `question` once it is there: a move, or nothing when the strategy failed.
    std::optional<std::optional<rules::Move>> Answer(int64_t question);
    // Gives `question` up: not started if it still waits, else its search is cut short (its clock jumps
    // past any budget). A search whose first look at the clock comes after the cut runs to its budget.
    void Cancel(int64_t question);

  private:
    struct Job {
        int64_t question = 0;
        rules::Observation observation;
        uint64_t seed = 0;
        int32_t budgetMs = 0;
    };
    struct Done {
        int64_t question = 0;
        std::optional<rules::Move> move;
    };
    void Run();

    std::unique_ptr<rules::Strategy> strategy;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> job;
    std::optional<Done> done;
    bool stopping = false;
    int64_t thinking = 0;          // the question the worker is on, 0 for none
    int64_t cancelled = 0;         // every question up to this one is given up
    std::atomic<bool> cut{false};  // the search under way is cut short
    std::thread worker;            // last: it starts once everything above is made
};

// The computer's side of a match: a match controller of its own, with no screen, on its end of the channel,
// speaking the same messages as a phone. It places a layout of its own choosing, and on its turns asks
// the strategy (given only what its side may know) and plays the answer after a short pause, as a person
// would. It never lets its clock run out: the search's budget comes from the time left, and when the
// time is nearly gone before an answer has come, it plays a quick one-ply move instead.
class ComputerOpponent {
  public:
    struct Style {
        int32_t thinkMs = 300;  // the most one move may think
        float pauseMin = 0.6f;  // the wait before a move shows, drawn between these (seconds)
        float pauseMax = 1.6f;
    };
    // Seconds of its clock it keeps in hand at least: below them it plays at once.
    static constexpr double SafetySeconds = 1.0;

    ComputerOpponent(IMatchChannel& channel, std::unique_ptr<rules::Strategy> strategy, Style style,
                     uint64_t seed);
    ~ComputerOpponent();
    ComputerOpponent(const ComputerOpponent&) = delete;
    ComputerOpponent& operator=(const ComputerOpponent&) = delete;

    // A fresh match: a new layout, announced to the other side.
    void Open();
    // Every frame, once the channel has delivered: `now` is the scene clock in seconds, `dt` the frame's
    // length.
    void Update(double now, float dt);

    const IngameMatch& Match() const { return match; }
    // The layout it placed last: kind per setup slot.
    const std::vector<LayoutPiece>& Layout() const { return layout; }
    // Moves played in haste (the time nearly gone before the strategy answered), since it was made.
    int32_t HurriedMoves() const { return hurriedMoves; }

  private:
    void BeginTurn(int32_t turn, double now, double left);
    rules::Observation Observe() const;
    // Plays `move` through the controller's input, or the first legal move if it is refused.
    void Play(const rules::Move& move);
    bool TryPlay(const rules::Move& move);

    IIngameScreen screen;
    QuietOverlays overlays;
    IngameMatch match;
    ComputerThinker thinker;
    std::unique_ptr<rules::Strategy> quick;  // on the frame thread, for a move in haste
    Style style;
    Random random;
    uint64_t seed;
    std::vector<LayoutPiece> layout;

    int32_t turn = -1;  // the turn being thought about, -1 while it is not the computer's
    int64_t question = 0;
    double turnStart = 0;
    double pause = 0;
    std::optional<rules::Move> chosen;
    int32_t hurriedMoves = 0;
};
