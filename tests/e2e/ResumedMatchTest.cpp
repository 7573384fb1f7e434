// Two whole app scenes play matches on their match screens by taps, each through a TCP relay of its own that
// the test breaks: at the start of the match, during the layouts, with a move in flight, at the result, and
// at random moments from a thread of its own. A short break changes nothing the players see but a small
// mark: both phones end with the same board and log, every move once, and the result the moves decided. A
// break longer than the grace ends the match as a lost connection always did.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "AppHarness.h"
#include "LocalRoomService.h"
#include "TcpRelay.h"
#include "TwoPhones.h"
#include "ingame/IngameView.h"
#include "online/RoomManager.h"
#include "records/GameRecord.h"
#include "records/data/MatchResult.h"
#include "rules/Const.h"

namespace {

using namespace std::chrono_literals;
using twophones::Ingame;
using twophones::KingTaken;
using twophones::Phone;

// The grace of the service and of the phones: short, so that the test of a break longer than it is quick.
constexpr auto Grace = 1500ms;
const std::string Message = "Modals/MessageModal/Panel";
const std::string Mark = Ingame + "/ReconnectingMark/Mark";

class ResumedMatchTest : public ::testing::Test {
  protected:
    ResumedMatchTest() {
        first = std::make_unique<Phone>("あかり", firstRelay.Url());
        second = std::make_unique<Phone>("ゆうと", secondRelay.Url());
        for (Phone* phone : {first.get(), second.get()})
            phone->app->Run([] { RoomManager::resumeGrace = std::chrono::duration<float>(Grace).count(); });
    }

    bool Until(const std::function<bool()>& done, int rounds = 40000) {
        return twophones::Until(first.get(), second.get(), done, rounds);
    }
    TcpRelay& RelayOf(Phone& phone) { return &phone == first.get() ? firstRelay : secondRelay; }
    Phone& Mover() { return twophones::Mover(*first, *second); }
    Phone& Other(Phone& phone) { return &phone == first.get() ? *second : *first; }

    // Neither phone told its player of a lost connection.
    void ExpectNoLostConnection() {
        EXPECT_FALSE((*first)->IsShown(Message)) << (*first)->Label(Message + "/Header");
        EXPECT_FALSE((*second)->IsShown(Message)) << (*second)->Label(Message + "/Header");
    }

    // The mover plays `taps`, no sooner after the last ply than the service's message rate allows;
    // `inFlight` runs right after the tap that completes the move. Then both boards have it, once.
    void Play(const twophones::Taps& taps, const std::function<void(Phone& mover)>& inFlight = {}) {
        using Clock = std::chrono::steady_clock;
        Until([&] { return Clock::now() - lastPly >= 150ms; });
        lastPly = Clock::now();
        Phone& mover = Mover();
        const int32_t turn = mover.Board().turnCount;
        const size_t logged = mover.Match().Log().Log().size();
        if (taps.handSlot >= 0) mover.ScrollHandTo(taps.handSlot);
        mover->Tap(taps.first);
        ASSERT_TRUE(mover->IsShown(taps.second)) << "the target " << taps.second << " is offered";
        mover->Tap(taps.second);
        if (inFlight) inFlight(mover);
        ASSERT_TRUE(
            Until([&] { return first->Board().turnCount > turn && second->Board().turnCount > turn; }));
        EXPECT_EQ(first->Board().turnCount, turn + 1) << "the move was applied once";
        EXPECT_EQ(second->Board().turnCount, turn + 1) << "the move was applied once";
        EXPECT_EQ(mover.Match().Log().Log().size(), logged + 1);
        EXPECT_EQ(twophones::Difference(*first, *second), "");
        ExpectNoLostConnection();
    }

    // The result each phone shows agrees with the board: the side whose King was taken lost; by a
    // repetition, both.
    void ExpectResultOfTheBoard() {
        ASSERT_TRUE(Until([&] { return first->ShownHeadline() && second->ShownHeadline(); }));
        for (Phone* phone : {first.get(), second.get()}) {
            const bool mineTaken = KingTaken(phone->Board(), phone->Match().GetMyType());
            const bool theirsTaken = KingTaken(phone->Board(), phone->Match().GetOpponentType());
            if (mineTaken || theirsTaken) {
                EXPECT_EQ(phone->ShownHeadline(), theirsTaken && !mineTaken);
            } else {
                EXPECT_EQ(phone->ShownHeadline(), false) << "a repetition: both lose";
            }
        }
        EXPECT_EQ(twophones::Difference(*first, *second), "");
        ExpectNoLostConnection();
    }

    void ExpectReplayEnds(Phone& phone, rules::Ending ending) {
        phone.app->Run([&] {
            ASSERT_FALSE(MatchResult::Logs().empty());
            auto replay = GameRecord::Open(MatchResult::Logs().back());
            ASSERT_TRUE(replay) << replay.Error();
            EXPECT_EQ(replay.Value().Ending(), ending);
        });
    }

    int Resumes(Phone& phone) {
        return phone.InApp<int>([] { return RoomManager::Client()->ResumeTotals().resumes; });
    }

    LocalRoomService service{0, Grace};
    TcpRelay firstRelay{service.Port()};
    TcpRelay secondRelay{service.Port()};
    std::unique_ptr<Phone> first;  // the phones go before the relays and the service
    std::unique_ptr<Phone> second;
    std::chrono::steady_clock::time_point lastPly;
};

// A line of play that ends with a King stepping onto a hidden Wolf, broken at every kind of moment: the
// result is the one the line decides (the attacker loses), the same on both phones and in both replays.
TEST_F(ResumedMatchTest, BreaksAtEveryMomentLeaveTheResultOfTheMoves) {
    // The start of the match (its opening calls) and the layouts: the first phone's connection as both
    // screens open, the second's once the first match runs.
    for (Phone* phone : {first.get(), second.get()}) {
        (**phone).Tap(std::string(AppHarness::Title) + "/RandomMatchButton");
        Until([count = 2]() mutable { return --count <= 0; });
        (**phone).Tap(twophones::Layout + "/MatchButton");
        ASSERT_TRUE(Until([&] { return phone->InApp<bool>([] { return RoomManager::InRoom(); }); }));
    }
    ASSERT_TRUE(Until(
        [&] { return first->Current() == Const::View::Ingame || second->Current() == Const::View::Ingame; }));
    firstRelay.CutAll();
    ASSERT_TRUE(Until([&] { return first->Match().isPlaying() || second->Match().isPlaying(); }));
    secondRelay.ResetAll();
    ASSERT_TRUE(Until([&] { return first->Match().isPlaying() && second->Match().isPlaying(); }));
    ExpectNoLostConnection();

    const std::vector<Step> line = twophones::KingOntoHiddenWolfLine(first->Board());
    ASSERT_FALSE(line.empty()) << "no line leads a King onto a hidden Wolf";
    Phone* attacker = nullptr;
    for (size_t ply = 0; ply < line.size(); ++ply) {
        attacker = &Mover();
        const bool last = ply + 1 == line.size();
        switch (last ? 4 : ply % 4) {
            case 0:  // the mover taps while its connection is being resumed: the mark shows, the taps wait
                RelayOf(Mover()).CutAll();
                ASSERT_TRUE(Until([&] { return Mover()->IsShown(Mark); }));
                ASSERT_NO_FATAL_FAILURE(Play(twophones::StepTaps(line[ply])));
                break;
            case 1:  // the move in flight, the waiter's connection reset
                ASSERT_NO_FATAL_FAILURE(Play(twophones::StepTaps(line[ply]),
                                             [&](Phone& mover) { RelayOf(Other(mover)).ResetAll(); }));
                break;
            case 2:  // the move in flight, both connections cut
                ASSERT_NO_FATAL_FAILURE(Play(twophones::StepTaps(line[ply]), [&](Phone&) {
                    firstRelay.CutAll();
                    secondRelay.CutAll();
                }));
                break;
            case 3:  // both connections stalled for a while
                ASSERT_NO_FATAL_FAILURE(Play(twophones::StepTaps(line[ply]), [&](Phone&) {
                    firstRelay.StallAll(400ms);
                    secondRelay.StallAll(400ms);
                }));
                break;
            default:  // the move that ends the match, both connections reset as it goes
                ASSERT_NO_FATAL_FAILURE(Play(twophones::StepTaps(line[ply]), [&](Phone&) {
                    firstRelay.ResetAll();
                    secondRelay.ResetAll();
                }));
                break;
        }
    }
    ASSERT_TRUE(Until([&] { return first->ResultShown() && second->ResultShown(); }));
    // The result overlay shows while the last move's calls are still being resumed: break once more.
    firstRelay.CutAll();
    ASSERT_NO_FATAL_FAILURE(ExpectResultOfTheBoard());
    EXPECT_EQ(first->ShownHeadline(), attacker != first.get()) << "the Wolf took the attacking King";
    EXPECT_TRUE(KingTaken(first->Board(), attacker->Match().GetMyType()));
    ExpectReplayEnds(*first, rules::Ending::KingTaken);
    ExpectReplayEnds(*second, rules::Ending::KingTaken);
    EXPECT_GT(Resumes(*first), 0);
    EXPECT_GT(Resumes(*second), 0);
    EXPECT_TRUE(Until([&] { return !(*first)->IsShown(Mark); })) << "the mark goes once resumed";
}

// Random plays through whole matches while each phone's connection is broken at random moments, about
// every 700 ms: every match ends alike on both phones, with the result of its board.
TEST_F(ResumedMatchTest, RandomBreaksThroughWholeMatchesChangeNothing) {
    std::mt19937 random(3);
    RandomBreaks firstBreaks(firstRelay, 700ms, 1);
    RandomBreaks secondBreaks(secondRelay, 700ms, 2);
    for (int match = 0; match < 2; ++match) {
        SCOPED_TRACE("match " + std::to_string(match));
        ASSERT_TRUE(twophones::StartRandomMatch(*first, *second, match == 0));
        for (int ply = 0; ply < 300 && !first->Match().ShownResult() && first->Match().isPlaying() &&
                          second->Match().isPlaying();
             ++ply) {
            Phone& mover = Mover();
            ASSERT_NO_FATAL_FAILURE(
                Play(twophones::RandomMove(mover.Board(), mover.Match().GetMyType(), random)));
        }
        ASSERT_NO_FATAL_FAILURE(ExpectResultOfTheBoard());
        if (match == 0) {
            for (Phone* phone : {first.get(), second.get()}) {
                (**phone).Tap(twophones::Result + "/ReMatchButton");
                ASSERT_TRUE(Until([&] { return phone->Current() == Const::View::PutPiece; }));
            }
        }
    }
    EXPECT_GT(firstBreaks.Breaks() + secondBreaks.Breaks(), 0);
}

// The second phone's network goes for longer than the grace: it tells its player of the lost connection
// and the first phone sees its opponent leave and wins, as without resumes, only later.
TEST_F(ResumedMatchTest, ABreakLongerThanTheGraceEndsTheMatchAsALostConnection) {
    ASSERT_TRUE(twophones::StartRandomMatch(*first, *second));
    std::mt19937 random(5);
    ASSERT_NO_FATAL_FAILURE(
        Play(twophones::RandomMove(Mover().Board(), Mover().Match().GetMyType(), random)));
    secondRelay.SetRefusing(true);
    secondRelay.CutAll();
    ASSERT_TRUE(Until([&] { return (*second)->IsShown(Mark); }));
    EXPECT_FALSE((*second)->IsShown(Message)) << "not while it resumes";
    ASSERT_TRUE(Until([&] { return (*second)->IsShown(Message + "/CloseButton"); }));
    EXPECT_EQ((*second)->Label(Message + "/Header"), "通信エラー");
    EXPECT_FALSE((*second)->IsShown(Mark));
    ASSERT_TRUE(Until([&] { return first->ShownHeadline().has_value(); }));
    EXPECT_EQ(first->ShownHeadline(), true);
    Until([count = 30]() mutable { return --count <= 0; });
    (*second)->Tap(Message + "/CloseButton");
    ASSERT_TRUE(Until([&] { return second->ShownHeadline().has_value(); }));
    EXPECT_EQ(second->ShownHeadline(), false);
}

// The matching screen waits through a break: its mark shows, no reconnect dialog opens, and the match
// starts once the second player comes.
TEST_F(ResumedMatchTest, TheMatchingScreenWaitsThroughABreak) {
    const std::string matching = AppHarness::Screen("StartMatching");
    (*first)->Tap(std::string(AppHarness::Title) + "/RandomMatchButton");
    Until([count = 2]() mutable { return --count <= 0; });
    (*first)->Tap(twophones::Layout + "/MatchButton");
    ASSERT_TRUE(Until([&] { return first->InApp<bool>([] { return RoomManager::InRoom(); }); }));
    firstRelay.SetRefusing(true);
    firstRelay.CutAll();
    ASSERT_TRUE(Until([&] { return (*first)->IsShown(matching + "/ReconnectingMark/Mark"); }));
    Until([count = 200]() mutable { return --count <= 0; });
    EXPECT_FALSE((*first)->IsShown("Modals/ConfirmModal/Panel")) << "no reconnect dialog";
    firstRelay.SetRefusing(false);
    ASSERT_TRUE(Until([&] { return !(*first)->IsShown(matching + "/ReconnectingMark/Mark"); }));
    EXPECT_TRUE(first->InApp<bool>([] { return RoomManager::InRoom(); }));
    (*second)->Tap(std::string(AppHarness::Title) + "/RandomMatchButton");
    Until([count = 2]() mutable { return --count <= 0; });
    (*second)->Tap(twophones::Layout + "/MatchButton");
    ASSERT_TRUE(Until([&] { return first->Match().isPlaying() && second->Match().isPlaying(); }));
    EXPECT_FALSE((*first)->IsShown("Modals/ConfirmModal/Panel"));
}

}  // namespace
