// moonfold-duel: plays whole matches between two headless app scenes in one process, through a room service
// (an embedded one on an ephemeral loopback port unless --server names one), each side tapping a legal move
// chosen at random, and checks after every ply that both phones hold the same match. One line per match,
// then the summary as the last line; the exit code is not 0 when a match did not finish or the phones
// disagreed.
//
// --mode chooses how the players play: `random` (the default), `shuffle` (a few random plies, then both
// shuffle a piece out and back until a position comes round a fourth time), `stall` (a few random plies,
// then the side to move stops and its clock runs out: the shared clock is skipped on, ten seconds at a
// time, rather than waited out) or `mixed` (the three in turn, match by match).

#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "TwoPhones.h"
#include "base/CommandLine.h"
#include "online/RoomManager.h"
#include "server/Server.h"

namespace {

using Clock = std::chrono::steady_clock;
using twophones::Phone;

// A match that has not ended after this many plies counts as not finished (the fourth repetition of a
// position ends a match, so random play ends long before).
constexpr int MaxPlies = 2000;
// How many rounds of frames a move may take to show on both phones, and the end to show its results.
// (The end animation takes a few seconds of scene time, a few hundred rounds.)
constexpr int MoveRounds = 20000;
constexpr int ResultRounds = 6000;
// The least time between two plies. The room service closes a connection that sends more than 50 messages a
// second, and a ply costs the master up to five (the move, a bubble, three clock values in the room): taps
// as fast as frames run would get it closed in the middle of a match, which no player's fingers could do.
constexpr auto MinPlyInterval = std::chrono::milliseconds(150);

const char* const ReviewDeny = "Modals/ConfirmModal/Panel/DenyButton";
const char* const ReviewHeader = "レビューのお願い";

enum class Ending { None, King, Repetition, TimeUp };

enum class Mode { Random, Shuffle, Stall, Mixed };

// The plies played at random before a shuffle or a stall begins, at most.
constexpr int OpeningPlies = 6;
// A stalled side's clock: skipped on this much, then this many rounds of frames, up to this many times.
constexpr int32_t StallSkipMs = 10'000;
constexpr int StallRounds = 20;
constexpr int StallSkips = 20;

struct Outcome {
    Ending ending = Ending::None;
    bool desync = false;
    int plies = 0;
    std::string note;  // why it did not finish, or where the phones first differed
};

const char* Name(Ending ending) {
    switch (ending) {
        case Ending::King:
            return "king";
        case Ending::Repetition:
            return "repetition";
        case Ending::TimeUp:
            return "timeup";
        case Ending::None:
            break;
    }
    return "unfinished";
}

bool TimeIsUp(const Timer& timer) {
    return timer.time() <= -timer.countDownTime();
}

// How the match on the first phone ended, judged from what both phones show.
Ending EndingOf(Phone& first, Phone& second) {
    const std::optional<bool> a = first.ShownHeadline(), b = second.ShownHeadline();
    if (!a || !b) return Ending::None;
    const GameBoard& board = first.Board();
    if (*a != *b && twophones::KingTaken(board, first.Match().GetMyType()) !=
                        twophones::KingTaken(board, first.Match().GetOpponentType()))
        return Ending::King;
    if (!*a && !*b) return Ending::Repetition;  // the fourth repetition: both players lose
    if (*a != *b && (TimeIsUp(first.Match().MyTimer()) || TimeIsUp(first.Match().OtherTimer())))
        return Ending::TimeUp;
    return Ending::None;
}

// What a phone shows of the end, for a note.
std::string State(Phone& phone) {
    const std::optional<bool> headline = phone.ShownHeadline();
    const std::optional<bool> shown = phone.Match().ShownResult();
    const Cell::PIECE_TYPE me = phone.Match().GetMyType();
    return std::string("turn ") + std::to_string(phone.Board().turnCount) +
           (phone.Match().isPlaying() ? " playing" : " stopped") +
           (phone.Match().isEndGame() ? " ended" : "") +
           " result=" + (shown ? (*shown ? "win" : "loss") : "none") +
           " headline=" + (headline ? (*headline ? "win" : "loss") : "none") +
           " kings=" + (twophones::KingTaken(phone.Board(), me) ? "0" : "1") +
           (twophones::KingTaken(phone.Board(), phone.Match().GetOpponentType()) ? "0" : "1");
}

class Duel {
  public:
    // A stall needs the shared clock skipped on: then the phones play matches of the duel's making (see
    // twophones::ClockSkip).
    Duel(const std::string& url, std::uint32_t seed, std::vector<double>& moveTimes, bool skippableClock)
        : moveMs(moveTimes),
          first("あかり", url, skippableClock ? &clock : nullptr),
          second("ゆうと", url, skippableClock ? &clock : nullptr),
          random(seed) {}

    // One match played in `mode` (Random, Shuffle or Stall).
    Outcome Play(bool fromTitle, Mode mode) {
        Outcome outcome;
        if (!twophones::StartRandomMatch(first, second, fromTitle)) {
            outcome.note = "the match did not start";
            return outcome;
        }
        const int opening =
            mode == Mode::Random ? MaxPlies : std::uniform_int_distribution<int>(0, OpeningPlies)(random);
        auto running = [&] {
            return !first.Match().ShownResult() && first.Match().isPlaying() && second.Match().isPlaying();
        };
        while (running()) {
            if (outcome.plies >= MaxPlies) {
                outcome.note = "no end after " + std::to_string(MaxPlies) + " plies";
                return outcome;
            }
            if (mode == Mode::Stall && outcome.plies >= opening) {
                Stall();
                break;
            }
            const bool shuffle = mode == Mode::Shuffle && outcome.plies >= opening;
            if (!PlayOnePly(outcome, shuffle)) return outcome;
            ++outcome.plies;
        }
        if (!twophones::Until(
                &first, &second, [&] { return first.ShownHeadline() && second.ShownHeadline(); },
                ResultRounds)) {
            outcome.note = "no result shown on both phones (" + State(first) + " / " + State(second) + ")";
            return outcome;
        }
        Check(outcome);
        outcome.ending = EndingOf(first, second);
        if (outcome.ending == Ending::None && outcome.note.empty()) outcome.note = "an end of another kind";
        return outcome;
    }

    // Both players go from the result to the layout screen of the next match. A player who is asked for a
    // review in the store (after some rated wins) says no first.
    bool Leave() {
        for (Phone* phone : {&first, &second}) {
            if ((**phone).IsShown(ReviewDeny) &&
                (**phone).Label("Modals/ConfirmModal/Panel/Header") == ReviewHeader) {
                twophones::Until(&first, &second, [count = 30]() mutable { return --count <= 0; });
                (**phone).Tap(ReviewDeny);
                if (!twophones::Until(&first, &second, [&] { return !(**phone).IsShown(ReviewDeny); }))
                    return false;
            }
            (**phone).Tap(twophones::Result + "/ReMatchButton");
            if (!twophones::Until(&first, &second,
                                  [&] { return phone->Current() == Const::View::PutPiece; }) ||
                !twophones::Until(&first, &second, [&] {
                    return !phone->InApp<bool>([] { return RoomManager::IsConnected(); });
                }))
                return false;
        }
        return true;
    }

  private:
    // The side to move plays one legal move by taps, a random one or its shuffle; false when it could not
    // (noted in `outcome`).
    bool PlayOnePly(Outcome& outcome, bool shuffle) {
        twophones::Until(&first, &second, [&] { return Clock::now() - lastPly >= MinPlyInterval; });
        lastPly = Clock::now();
        Phone& mover = twophones::Mover(first, second);
        Phone& waiter = &mover == &first ? second : first;
        const twophones::Taps taps =
            shuffle ? twophones::ShuffleMove(mover.Match())
                    : twophones::RandomMove(mover.Board(), mover.Match().GetMyType(), random);
        const int32_t turn = mover.Board().turnCount;
        if (taps.handSlot >= 0) mover.ScrollHandTo(taps.handSlot);
        mover->Tap(taps.first);
        if (!mover->IsShown(taps.second)) {
            outcome.note = "the target " + taps.second + " was not offered";
            return false;
        }
        const Clock::time_point tapped = Clock::now();
        mover->Tap(taps.second);
        std::optional<double> shown;
        const bool applied = twophones::Until(
            &first, &second,
            [&] {
                if (!shown && waiter.Board().turnCount > turn)
                    shown = std::chrono::duration<double, std::milli>(Clock::now() - tapped).count();
                return shown && mover.Board().turnCount > turn;
            },
            MoveRounds);
        if (!applied) {
            outcome.note = "a move did not reach both boards";
            return false;
        }
        moveMs.push_back(*shown);
        Check(outcome);
        return true;
    }

    // The side to move taps nothing more; its clock runs out.
    void Stall() {
        for (int skip = 0; skip < StallSkips && first.Match().isPlaying() && second.Match().isPlaying();
             ++skip) {
            clock.Skip(StallSkipMs);
            twophones::Until(&first, &second, [count = StallRounds]() mutable { return --count <= 0; });
        }
    }

    void Check(Outcome& outcome) {
        const std::string difference = twophones::Difference(first, second);
        if (difference.empty() || outcome.desync) return;
        outcome.desync = true;
        outcome.note = "after ply " + std::to_string(outcome.plies + 1) + ": " + difference;
    }

    // The wall time from each tap that completes a move to the other phone's board showing it.
    std::vector<double>& moveMs;
    Clock::time_point lastPly;
    twophones::ClockSkip clock;  // before the phones, which read it
    Phone first;
    Phone second;
    std::mt19937 random;
};

// The nearest-rank percentile `p` (0-100) of `values`; 0 for none.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli("Plays whole matches between two headless app scenes through a room service.",
                 "moonfold-duel");
    int matches = 0;
    std::string serverUrl;
    std::uint32_t seed = 1;
    cli.add_option("--matches", matches, "How many matches to play")
        ->required()
        ->check(CLI::Range(1, 100000));
    cli.add_option("--server", serverUrl, "The room service (ws://host:port); an embedded one when not given")
        ->check([](const std::string& url) {
            return url.rfind("ws://", 0) == 0 || url.rfind("wss://", 0) == 0
                       ? std::string()
                       : std::string("not a ws:// or wss:// URL");
        });
    cli.add_option("--seed", seed, "Seed of the random moves");
    Mode mode = Mode::Random;
    cli.add_option("--mode", mode,
                   "How the players play: random, shuffle (to a fourth repetition), stall (to a time-up) or "
                   "mixed (the three in turn)")
        ->transform(CLI::CheckedTransformer(std::map<std::string, Mode>{{"random", Mode::Random},
                                                                        {"shuffle", Mode::Shuffle},
                                                                        {"stall", Mode::Stall},
                                                                        {"mixed", Mode::Mixed}}));
    if (auto exitCode = CommandLine::Parse(cli, argc, argv)) return *exitCode;
    spdlog::set_level(spdlog::level::warn);  // the apps' and the service's chatter would bury the match lines

    std::unique_ptr<server::Server> service;
    int finished = 0, king = 0, repetition = 0, timeup = 0, desync = 0;
    std::vector<double> moveMs;
    int exitCode = 0;
    try {
        if (serverUrl.empty()) {
            server::ServerSettings settings;
            settings.host = "127.0.0.1";
            settings.port = 0;
            service = std::make_unique<server::Server>(settings);
            service->Start();
            serverUrl = "ws://127.0.0.1:" + std::to_string(service->Port());
        }
        Duel duel(serverUrl, seed, moveMs, mode == Mode::Stall || mode == Mode::Mixed);
        bool atTitle = true;
        for (int match = 1; match <= matches; ++match) {
            const Mode played = mode == Mode::Mixed
                                    ? std::array{Mode::Random, Mode::Shuffle, Mode::Stall}[(match - 1) % 3]
                                    : mode;
            const Outcome outcome = duel.Play(atTitle, played);
            atTitle = false;
            if (outcome.ending != Ending::None) ++finished;
            king += outcome.ending == Ending::King;
            repetition += outcome.ending == Ending::Repetition;
            timeup += outcome.ending == Ending::TimeUp;
            desync += outcome.desync;
            std::printf("match=%d end=%s plies=%d desync=%d%s%s\n", match, Name(outcome.ending),
                        outcome.plies, outcome.desync ? 1 : 0,
                        outcome.note.empty() ? "" : " note=", outcome.note.c_str());
            std::fflush(stdout);
            if (match < matches && !duel.Leave()) {
                std::fprintf(stderr, "moonfold-duel: the phones did not get back to the next match\n");
                break;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moonfold-duel: %s\n", e.what());
        exitCode = 1;
    }
    if (service) service->Stop();
    std::printf("matches=%d finished=%d king=%d repetition=%d timeup=%d desync=%d p99_move_ms=%.1f\n",
                matches, finished, king, repetition, timeup, desync, Percentile(moveMs, 99));
    if (desync > 0 || finished < matches) exitCode = 1;
    return exitCode;
}
