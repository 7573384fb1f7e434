/*
 * Plays one side of a match by itself: each frame Update advances the match, opens a turn when the
 * board's turn count has changed, polls the worker thread for its answer and plays it once a short
 * pause is over. Question numbers tie the two threads together, so an answer that was replaced or
 * cancelled meanwhile is dropped. Job, answer and cancel mark are shared under one mutex; cut is
 * atomic because the search reads it through its clock without that lock. A second strategy on the
 * frame thread fills in when the worker gives no move or time runs short.
 */
#include "computer/ComputerOpponent.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "ingame/MoveCheck.h"

// ---- ComputerThinker ----

ComputerThinker::ComputerThinker(std::unique_ptr<rules::Strategy> chosen) : strategy(std::move(chosen)) {
    // A cut search sees its clock jump far past any budget.
    strategy->SetClock([this] { return rules::SteadyMilliseconds() + (cut.load() ? 1e12 : 0.0); });
    worker = std::thread([this] { Run(); });
}

ComputerThinker::~ComputerThinker() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        job.reset();
        // Run clears cut only after it has found stopping unset under this same lock, so once both
        // are set here the cut stays in force.
        cut = true;
    }
    wake.notify_all();
    // The thread must be joined before the members it uses go away; destroying a std::thread that
    // is still joinable ends the program.
    worker.join();
}

void ComputerThinker::Ask(int64_t question, rules::Observation observation, uint64_t seed, int32_t budgetMs) {
    {
        std::lock_guard lock(mutex);
        // A search already running is not cut by this. It finishes, finds a job waiting and drops
        // its own result.
        job = Job{question, std::move(observation), seed, budgetMs};
        done.reset();
    }
    wake.notify_all();
}

std::optional<std::optional<rules::Move>> ComputerThinker::Answer(int64_t question) {
    std::lock_guard lock(mutex);
    // The outer optional is empty while no answer is there; an inner empty one means the strategy
    // finished without a move.
    if (!done || done->question != question) return std::nullopt;
    return done->move;
}

void ComputerThinker::Cancel(int64_t question) {
    std::lock_guard lock(mutex);
    // The mark only rises, so cancelling an older number cannot revive a newer one.
    cancelled = std::max(cancelled, question);
    if (job && job->question <= question) job.reset();
    if (thinking != 0 && thinking <= question) cut = true;
}

void ComputerThinker::Run() {
    for (;;) {
        Job next;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || job.has_value(); });
            if (stopping) return;
            next = std::move(*job);
            job.reset();
            thinking = next.question;
            // Cleared in the same locked step that sets thinking: a Cancel finds the question
            // either still waiting or under way, and its cut cannot be wiped by this line.
            cut = false;
        }
        std::optional<rules::Move> move;
        try {
            // Runs without the mutex, so Ask, Answer and Cancel on the frame thread do not wait
            // for the search.
            move = strategy->Choose(next.observation, next.seed, next.budgetMs);
        } catch (const std::exception& error) {
            spdlog::error("computer: the strategy failed ({}); a quick move stands in", error.what());
        }
        std::lock_guard lock(mutex);
        thinking = 0;
        // A newer question has come meanwhile, or this one was given up: the answer is nobody's.
        if (!job && next.question > cancelled) done = Done{next.question, move};
    }
}

// ---- ComputerOpponent ----

namespace {

// Every legal move of `side` on `board`, in the board's order: steps, then drops.
std::vector<MatchMove> LegalMoves(const GameBoard& board, Cell::PIECE_TYPE side) {
    std::vector<MatchMove> moves;
    for (const Step& step : board.GetLegalSteps(side)) moves.emplace_back(step);
    for (const Drop& drop : board.GetLegalDrops(side)) moves.emplace_back(drop);
    return moves;
}

}  // namespace

ComputerOpponent::ComputerOpponent(IMatchChannel& channel, std::unique_ptr<rules::Strategy> strategy,
                                   Style chosenStyle, uint64_t matchSeed)
    : match(channel, screen, overlays, matchSeed),
      thinker(std::move(strategy)),
      quick(rules::MakeStrategy("greedy")),
      style(chosenStyle),
      random(matchSeed ^ 0xc0ffeeULL),
      seed(matchSeed) {}

ComputerOpponent::~ComputerOpponent() = default;

void ComputerOpponent::Open() {
    const rules::StartingLayout kinds = rules::ChooseLayout(random.Next() | uint64_t{random.Next()} << 32);
    layout.clear();
    for (int32_t slot = 0; slot < static_cast<int32_t>(kinds.size()); ++slot)
        layout.push_back({slot, kinds[static_cast<size_t>(slot)]});
    // Turn counts start from 0, so -1 makes the first turn of its own look new to Update.
    turn = -1;
    chosen.reset();
    match.Open(layout);
}

rules::Observation ComputerOpponent::Observe() const {
    const Cell::PIECE_TYPE side = match.GetMyType();
    // The log carries how the other side's pieces have moved; the board alone is the fallback.
    Result<rules::Observation> observed = rules::Observation::Of(match.Log().Log(), side);
    if (observed) return std::move(observed).Value();
    spdlog::warn("computer: the match log gives no observation ({}); the board alone stands in",
                 observed.Error());
    return rules::Observation::Of(*match.Board(), side);
}

void ComputerOpponent::BeginTurn(int32_t turnCount, double now, double left) {
    turn = turnCount;
    turnStart = now;
    chosen.reset();
    const float share = static_cast<float>(random.Below(1001)) / 1000.0f;
    pause = style.pauseMin + (style.pauseMax - style.pauseMin) * share;
    // A tenth of the time left, within the level's own limit: the clock always keeps enough for the move.
    const double budget =
        std::clamp((left - SafetySeconds) * 100.0, 10.0, static_cast<double>(style.thinkMs));
    // Raised before use, so the first question is 1 and 0 stays free to mean that the worker is
    // idle.
    ++question;
    thinker.Ask(question, Observe(), seed ^ (static_cast<uint64_t>(turnCount) * 0x9e3779b97f4a7c15ULL),
                static_cast<int32_t>(budget));
}

void ComputerOpponent::Update(double now, float dt) {
    match.Update();
    const GameBoard* board = match.Board();
    if (!board || !match.isPlaying() || !match.IsMyTurn(match.GetMyType())) {
        // The turn check limits the cancel to the first frame after a turn ends.
        if (turn >= 0) thinker.Cancel(question);
        turn = -1;
        return;
    }
    // Seconds until this side's time is up: the main time left, then the count-down.
    const double left = match.MyTimer().time() + IngameMatch::defaultCountDownToSec;
    if (turn != board->turnCount) BeginTurn(board->turnCount, now, left);

    if (!chosen) {
        if (std::optional<std::optional<rules::Move>> answer = thinker.Answer(question)) {
            if (*answer) {
                chosen = **answer;
            } else {
                chosen = quick->Choose(Observe(), seed, 0);
            }
        }
    }
    // The move must reach the other side before a frame or two more could take the clock past zero.
    const double margin = std::max(SafetySeconds, 3.0 * static_cast<double>(dt));
    // Near the end the pause is skipped: with frames of 0.016 s the margin is 1 s, so a ready
    // answer goes out at once from 2 s left.
    if (chosen && (now - turnStart >= pause || left <= 2 * margin)) {
        Play(*chosen);
    } else if (left <= margin) {
        thinker.Cancel(question);
        ++hurriedMoves;
        spdlog::info("computer: {:.2f} s left and no answer yet; a quick move", left);
        Play(quick->Choose(Observe(), seed, 0));
    }
}

// The highlight call stores the selected cell or hand slot that the send call then reads, so it
// has to come first; its list of targets is not needed here.
bool ComputerOpponent::TryPlay(const rules::Move& move) {
    if (move.IsDrop()) {
        match.HighlightPutable(move.hand);
        return match.SendPut(move.to);
    }
    match.HighlightSelectables(move.from);
    return match.SendMove(move.to);
}

void ComputerOpponent::Play(const rules::Move& move) {
    chosen.reset();
    if (TryPlay(move)) return;
    spdlog::error("computer: the move {}->{} (hand {}) was refused; the first legal move stands in",
                  move.from, move.to, move.hand);
    const std::vector<MatchMove> moves = LegalMoves(*match.Board(), match.GetMyType());
    if (moves.empty()) return;
    // Steps are listed before drops, so a drop is at the front only when no step is legal.
    if (const Step* step = std::get_if<Step>(&moves.front())) {
        TryPlay(rules::Move::Step(step->from, step->to));
    } else {
        const Drop& drop = std::get<Drop>(moves.front());
        TryPlay(rules::Move::Drop(drop.cellIndex, drop.handIndex));
    }
}
