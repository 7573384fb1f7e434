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
//
// --drop-every S puts a TCP relay of its own in front of each phone and breaks each phone's connection (a cut
// or a reset) at random moments around every S seconds: the sessions are resumed, and the matches must end
// as without the breaks. A line of resume figures comes before the summary.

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
#include <stdexcept>
#include <string>
#include <vector>

#include "LocalRoomService.h"
#include "TcpRelay.h"
#include "TwoPhones.h"
#include "base/CommandLine.h"
#include "net/ServiceUrl.h"
#include "online/RoomManager.h"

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

// The relays in front of the phones and their random breaks (--drop-every).
struct Breaking {
    Breaking(uint16_t servicePort, std::chrono::milliseconds every, std::uint32_t seed)
        : firstRelay(servicePort),
          secondRelay(servicePort),
          firstBreaks(firstRelay, every, seed * 2 + 1),
          secondBreaks(secondRelay, every, seed * 2 + 2) {}
    int Broken() { return firstRelay.Totals().broken + secondRelay.Totals().broken; }

    TcpRelay firstRelay;
    TcpRelay secondRelay;
    RandomBreaks firstBreaks;
    RandomBreaks secondBreaks;
};

// The wall times from each tap that completes a move to the other phone's board showing it: of the moves
// during which no connection broke, and of those during which one did.
struct MoveTimes {
    std::vector<double> clean;
    std::vector<double> broken;
};

class Duel {
  public:
    // A stall needs the shared clock skipped on: then the phones play matches of the duel's making (see
    // twophones::ClockSkip). With `breaking`, each phone goes through its relay.
    Duel(const std::string& url, std::uint32_t seed, MoveTimes& moveTimes, bool skippableClock,
         Breaking* breakingRelays)
        : moveMs(moveTimes),
          breaking(breakingRelays),
          first("あかり", breaking ? breaking->firstRelay.Url() : url, skippableClock ? &clock : nullptr),
          second("ゆうと", breaking ? breaking->secondRelay.Url() : url, skippableClock ? &clock : nullptr),
          random(seed) {}

    // The two phones' resume counts, summed.
    net::RoomClient::ResumeCounts ResumeTotals() {
        net::RoomClient::ResumeCounts sum;
        for (Phone* phone : {&first, &second}) {
            const auto counts = phone->InApp<net::RoomClient::ResumeCounts>(
                [] { return RoomManager::Client()->ResumeTotals(); });
            sum.drops += counts.drops;
            sum.resumes += counts.resumes;
            sum.resentRequests += counts.resentRequests;
            sum.duplicates += counts.duplicates;
        }
        return sum;
    }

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
        const int brokenBefore = Broken();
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
        // A break that came while the move was on its way, or a resume still going on when it was made.
        (Broken() != brokenBefore ? moveMs.broken : moveMs.clean).push_back(*shown);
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

    // Connections broken so far (none without --drop-every); a phone still resuming counts as one more.
    int Broken() {
        if (!breaking) return 0;
        const bool resuming = first.InApp<bool>([] { return RoomManager::IsResuming(); }) ||
                              second.InApp<bool>([] { return RoomManager::IsResuming(); });
        return breaking->Broken() * 2 + (resuming ? 1 : 0);
    }

    MoveTimes& moveMs;
    Breaking* breaking;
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

// The service's count of messages replayed to resumed sessions, from its metrics text.
std::string ReplayedCount(const LocalRoomService& service) {
    const std::string text = service.MetricsText();
    const std::string name = "moonfold_messages_replayed_total ";
    const size_t at = text.find("\n" + name);
    if (at == std::string::npos) return "?";
    const size_t from = at + 1 + name.size();
    return text.substr(from, text.find('\n', from) - from);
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
    double dropEvery = 0;
    cli.add_option(
           "--drop-every", dropEvery,
           "Break each phone's connection at random moments around every this many seconds (through a "
           "relay of the duel's own); the sessions must resume")
        ->check(CLI::Range(0.05, 3600.0));
    if (auto exitCode = CommandLine::Parse(cli, argc, argv)) return *exitCode;
    spdlog::set_level(spdlog::level::warn);  // the apps' and the service's chatter would bury the match lines

    std::unique_ptr<LocalRoomService> service;
    int finished = 0, king = 0, repetition = 0, timeup = 0, desync = 0;
    MoveTimes moveMs;
    std::unique_ptr<Breaking> breaking;
    int exitCode = 0;
    try {
        if (serverUrl.empty()) {
            service = std::make_unique<LocalRoomService>();
            serverUrl = service->Url();
        }
        if (dropEvery > 0) {
            const std::optional<net::ServiceUrl> url = net::ParseServiceUrl(serverUrl);
            if (!url || url->secure) throw std::runtime_error("--drop-every relays ws:// services only");
            breaking = std::make_unique<Breaking>(
                url->port, std::chrono::milliseconds(static_cast<int64_t>(dropEvery * 1000)), seed);
        }
        Duel duel(serverUrl, seed, moveMs, mode == Mode::Stall || mode == Mode::Mixed, breaking.get());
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
        if (breaking) {
            const net::RoomClient::ResumeCounts counts = duel.ResumeTotals();
            const double clean = Percentile(moveMs.clean, 50), broken = Percentile(moveMs.broken, 50);
            std::printf(
                "breaks=%d drops=%d resumes=%d resent_requests=%d duplicates=%d replayed=%s "
                "moves=%zu moves_with_break=%zu median_move_ms=%.1f median_move_with_break_ms=%.1f "
                "added_ms=%.1f\n",
                breaking->Broken(), counts.drops, counts.resumes, counts.resentRequests, counts.duplicates,
                service ? ReplayedCount(*service).c_str() : "?", moveMs.clean.size(), moveMs.broken.size(),
                clean, broken, broken - clean);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moonfold-duel: %s\n", e.what());
        exitCode = 1;
    }
    if (service) service->Stop();
    std::vector<double> allMoves = moveMs.clean;
    allMoves.insert(allMoves.end(), moveMs.broken.begin(), moveMs.broken.end());
    std::printf("matches=%d finished=%d king=%d repetition=%d timeup=%d desync=%d p99_move_ms=%.1f\n",
                matches, finished, king, repetition, timeup, desync, Percentile(allMoves, 99));
    if (desync > 0 || finished < matches) exitCode = 1;
    return exitCode;
}
