// Two whole app scenes in one process, each with its own data folder, meet through a real room service on
// an ephemeral loopback port and play matches on their match screens by taps, as two players would. Scene
// time runs in fixed steps on both; the network runs in real time, so every wait runs frames on both apps,
// sleeping a little each round, and gives up only after a long while.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "AppHarness.h"
#include "ScreenTests.h"
#include "TwoPhones.h"
#include "ingame/IngameView.h"
#include "online/RoomManager.h"
#include "records/GameRecord.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"
#include "records/data/RatedMatchGuard.h"
#include "rules/Const.h"
#include "server/Server.h"

namespace {

using V = Const::View;

const std::string Title = AppHarness::Title;
using twophones::Ingame;
using twophones::KingTaken;
using twophones::Layout;
using twophones::Phone;
using twophones::Result;

class MatchScreenTest : public ::testing::Test {
  protected:
    // With `skippableClock`, the phones' matches read the shared clock through `clock` (see ClockSkip).
    explicit MatchScreenTest(bool skippableClock = false) {
        server::ServerSettings settings;
        settings.port = 0;
        service = std::make_unique<server::Server>(settings);
        service->Start();
        const std::string url = "ws://127.0.0.1:" + std::to_string(service->Port());
        const twophones::ClockSkip* skip = skippableClock ? &clock : nullptr;
        first = std::make_unique<Phone>("あかり", url, skip);
        second = std::make_unique<Phone>("ゆうと", url, skip);
    }

    ~MatchScreenTest() override {
        first.reset();
        second.reset();
        service->Stop();
    }

    // Runs a frame on each app (a phone that is gone is skipped) until `done` holds; false after a long
    // while.
    bool Until(const std::function<bool()>& done, int rounds = 40000) {
        return twophones::Until(first.get(), second.get(), done, rounds);
    }
    void Frames(int count) {
        Until([&] { return --count <= 0; });
    }

    void StartRandomMatch(bool fromTitle = true) {
        ASSERT_TRUE(twophones::StartRandomMatch(*first, *second, fromTitle));
    }

    // The first player makes a friend room from the title, the second joins it by its number.
    void StartFriendMatch() {
        const std::string friendScreen = AppHarness::Screen("FriendMatchMake");
        for (Phone* phone : {first.get(), second.get()}) {
            (**phone).Tap(Title + "/FriendMatchButton");
            Frames(2);
            (**phone).Tap(Layout + "/MatchButton");
            Frames(1);
            ASSERT_EQ(phone->Current(), V::FriendMatchMake);
        }
        (*first)->Tap(friendScreen + "/CreateRoomButton");
        ASSERT_TRUE(Until([&] { return first->InApp<bool>([] { return RoomManager::InRoom(); }); }));
        const std::string room = first->InApp<std::string>([] { return RoomManager::CurrentRoom()->name; });
        (*second)->Type(friendScreen + "/RoomNumberField", room);
        (*second)->Tap(friendScreen + "/EnterRoomButton");
        ASSERT_TRUE(Until([&] { return first->Current() == V::Ingame && second->Current() == V::Ingame; }));
        ASSERT_TRUE(Until([&] { return first->Match().isPlaying() && second->Match().isPlaying(); }));
    }

    Phone& Mover() { return twophones::Mover(*first, *second); }
    Phone& Waiter() { return &Mover() == first.get() ? *second : *first; }

    // The side to move plays one step by taps: a King capture when it has one, else a capture, else any
    // step; then both phones have applied it.
    void PlayOneStep(std::mt19937& random) {
        Phone& mover = Mover();
        const GameBoard& board = mover.Board();
        const Cell::PIECE_TYPE side = mover.Match().GetMyType();
        std::vector<Step> steps = board.GetLegalSteps(side);
        ASSERT_FALSE(steps.empty());
        auto score = [&](const Step& step) {
            const Cell& target = board.GetCellByIndex(step.to);
            if (target.currentType != OtherSide(side)) return 0;
            return target.id == static_cast<int32_t>(Const::Piece::King) ? 2 : 1;
        };
        std::shuffle(steps.begin(), steps.end(), random);
        std::stable_sort(steps.begin(), steps.end(),
                         [&](const Step& a, const Step& b) { return score(a) > score(b); });
        const Step step = steps.front();
        const int32_t turn = board.turnCount;
        mover->Tap(mover.CellPath(step.from, "Piece"));
        ASSERT_TRUE(mover->IsShown(mover.CellPath(step.to, "Highlight"))) << "the target is offered";
        mover->Tap(mover.CellPath(step.to, "Highlight"));
        ASSERT_TRUE(
            Until([&] { return first->Board().turnCount > turn && second->Board().turnCount > turn; }));
    }

    // Both phones hold the same board, hands and log.
    void ExpectSameMatch() { EXPECT_EQ(twophones::Difference(*first, *second), ""); }

    // Each phone shows the result it decided, and the two agree: `firstWins` on the first, the other on
    // the second.
    void ExpectResults(bool firstWins) {
        ASSERT_TRUE(Until([&] { return first->ShownHeadline() && second->ShownHeadline(); }));
        EXPECT_EQ(first->ShownHeadline(), firstWins);
        EXPECT_EQ(second->ShownHeadline(), !firstWins);
        EXPECT_EQ(first->Match().ShownResult(), firstWins);
        EXPECT_EQ(second->Match().ShownResult(), !firstWins);
    }

    // A rated match was recorded once on `phone`: the match is complete, the game is the last of the
    // history with its result, the win counted.
    void ExpectRecorded(Phone& phone, bool won, int32_t winsBefore) {
        phone.app->Run([&] {
            EXPECT_FALSE(RatedMatchGuard::IsPending());
            ASSERT_FALSE(MatchResult::Logs().empty());
            EXPECT_EQ(MatchResult::Logs().back().IsWin(), won);
            EXPECT_EQ(MatchResult::Logs().back().Log().size(), phone.Match().Log().Log().size());
            EXPECT_EQ(DataManager::I->playerStats.winCount(), winsBefore + (won ? 1 : 0));
        });
    }

    // Every way out of the result leaves the room service: the title, another match (the layout screen)
    // and the replay of the match.
    void Leave(Phone& phone, const char* button, V to) {
        phone->Tap(Result + "/" + button);
        ASSERT_TRUE(Until([&] { return phone.Current() == to; }));
        ASSERT_TRUE(Until([&] { return !phone.InApp<bool>([] { return RoomManager::IsConnected(); }); }));
    }
    void LeaveToTitle(Phone& phone) { Leave(phone, "TitleButton", V::Title); }

    // Plays by taps until a King is taken and both phones show their results; true when the first
    // player won.
    bool PlayToKingCapture(uint32_t seed) {
        std::mt19937 random(seed);
        for (int moves = 0; moves < 200 && !first->Match().ShownResult() && first->Match().isPlaying();
             ++moves) {
            PlayOneStep(random);
            if (HasFatalFailure()) return false;
            ExpectSameMatch();
        }
        EXPECT_TRUE(Until([&] { return first->ResultShown() && second->ResultShown(); }));
        const Cell::PIECE_TYPE firstSide = first->Match().GetMyType();
        EXPECT_NE(KingTaken(first->Board(), firstSide), KingTaken(first->Board(), OtherSide(firstSide)))
            << "the match ended by a King capture";
        return KingTaken(first->Board(), OtherSide(firstSide));
    }

    int32_t Battles(Phone& phone) {
        return phone.InApp<int32_t>([] { return DataManager::I->playerStats.battleCount(); });
    }
    size_t Stored(Phone& phone) {
        return phone.InApp<size_t>([] { return MatchResult::Logs().size(); });
    }

    int32_t Wins(Phone& phone) {
        return phone.InApp<int32_t>([] { return DataManager::I->playerStats.winCount(); });
    }
    int32_t Rate(Phone& phone) {
        return phone.InApp<int32_t>([] { return DataManager::I->playerStats.userRate.GetCurrentRate(); });
    }

    twophones::ClockSkip clock;
    std::unique_ptr<server::Server> service;
    std::unique_ptr<Phone> first;
    std::unique_ptr<Phone> second;
};

TEST_F(MatchScreenTest, ARandomMatchPlayedByTapsEndsByKingCaptureAlikeOnBothPhones) {
    const int32_t winsFirst = Wins(*first), winsSecond = Wins(*second);
    const int32_t battlesFirst = Battles(*first);
    ASSERT_NO_FATAL_FAILURE(StartRandomMatch());
    // One phone moves first; the other sees the board turned.
    EXPECT_NE(first->Match().GetMyType(), second->Match().GetMyType());
    Phone& turned = first->Match().GetMyType() == Cell::PIECE_TYPE::OPPONENT ? *first : *second;
    EXPECT_EQ(turned.view->gameBoardObject->Rotation(), 180);
    EXPECT_EQ((*first)->PlainLabel(Ingame + "/MyBar/NamePanel/Name"), "あかり");
    EXPECT_EQ((*first)->PlainLabel(Ingame + "/OpponentBar/NamePanel/Name"), "ゆうと");

    const bool firstWins = PlayToKingCapture(7);
    ASSERT_FALSE(HasFatalFailure());
    ExpectSameMatch();
    ExpectResults(firstWins);
    ExpectRecorded(*first, firstWins, winsFirst);
    ExpectRecorded(*second, !firstWins, winsSecond);
    EXPECT_EQ(Battles(*first), battlesFirst + 1) << "a random match counts as a battle";
    LeaveToTitle(*first);
    LeaveToTitle(*second);
}

TEST_F(MatchScreenTest, TheSurrenderButtonEndsTheMatchAsALossHereAndAWinThere) {
    ASSERT_NO_FATAL_FAILURE(StartRandomMatch());
    std::mt19937 random(3);
    PlayOneStep(random);
    ASSERT_FALSE(HasFatalFailure());
    (*first)->Tap(Ingame + "/SurrenderButton");
    const std::string accept = "Modals/SurrenderModal/Panel/AcceptButton";
    ASSERT_TRUE(Until([&] { return (*first)->IsShown(accept); }));
    Frames(30);
    (*first)->Tap(accept);
    ExpectResults(false);
    ExpectSameMatch();
    EXPECT_EQ(first->Board().turnCount, 1) << "nothing moved after the surrender";
    Leave(*first, "ReMatchButton", V::PutPiece);
    Leave(*second, "GameRecordButton", V::GameRecord);
}

// A friend room by its number: the match is played to a King capture, stored in both histories, and
// neither rated nor counted.
TEST_F(MatchScreenTest, AFriendMatchByRoomNumberIsStoredButNotRated) {
    const int32_t winsFirst = Wins(*first), winsSecond = Wins(*second);
    const int32_t battlesFirst = Battles(*first), battlesSecond = Battles(*second);
    const size_t storedFirst = Stored(*first), storedSecond = Stored(*second);
    ASSERT_NO_FATAL_FAILURE(StartFriendMatch());

    const bool firstWins = PlayToKingCapture(13);
    ASSERT_FALSE(HasFatalFailure());
    ExpectSameMatch();
    ExpectResults(firstWins);
    EXPECT_EQ(Wins(*first), winsFirst);
    EXPECT_EQ(Wins(*second), winsSecond);
    EXPECT_EQ(Battles(*first), battlesFirst);
    EXPECT_EQ(Battles(*second), battlesSecond);
    EXPECT_EQ(Stored(*first), storedFirst + 1);
    EXPECT_EQ(Stored(*second), storedSecond + 1);
    EXPECT_NE((*first)->PlainLabel(Result + "/RateLabel").find("フレンドマッチ"), std::string::npos);
    LeaveToTitle(*first);
    LeaveToTitle(*second);
}

// The same match screen serves the next match: both players go again from the result, and the new match
// starts afresh.
TEST_F(MatchScreenTest, AnotherMatchFromTheResultStartsAfresh) {
    ASSERT_NO_FATAL_FAILURE(StartRandomMatch());
    std::mt19937 random(11);
    PlayOneStep(random);
    ASSERT_FALSE(HasFatalFailure());
    second->app->Run([&] { second->Match().Surrender(); });
    ExpectResults(true);
    Leave(*first, "ReMatchButton", V::PutPiece);
    Leave(*second, "ReMatchButton", V::PutPiece);

    ASSERT_NO_FATAL_FAILURE(StartRandomMatch(false));
    EXPECT_EQ(first->Board().turnCount, 0);
    EXPECT_FALSE(first->ResultShown());
    EXPECT_FALSE(second->ResultShown());
    EXPECT_EQ(first->Match().Log().Log().size(), 12u) << "the placements of the new match only";
    PlayOneStep(random);
    ASSERT_FALSE(HasFatalFailure());
    PlayOneStep(random);
    ASSERT_FALSE(HasFatalFailure());
    ExpectSameMatch();
    first->app->Run([&] { first->Match().Surrender(); });
    ExpectResults(false);
}

// The second phone's connection goes: it tells its player and loses once he closes the message; the first
// phone sees the opponent leave and wins.
TEST_F(MatchScreenTest, TheOpponentLeavingIsAWinAndTheLostConnectionALoss) {
    ASSERT_NO_FATAL_FAILURE(StartRandomMatch());
    std::mt19937 random(5);
    PlayOneStep(random);
    ASSERT_FALSE(HasFatalFailure());
    PlayOneStep(random);
    ASSERT_FALSE(HasFatalFailure());
    second->app->Run([] { RoomManager::Disconnect(); });
    const std::string close = "Modals/MessageModal/Panel/CloseButton";
    ASSERT_TRUE(Until([&] { return (*second)->IsShown(close); }));
    EXPECT_EQ((*second)->Label("Modals/MessageModal/Panel/Header"), "通信エラー");
    ASSERT_TRUE(Until([&] { return first->ShownHeadline().has_value(); }));
    EXPECT_EQ(first->ShownHeadline(), true);
    EXPECT_FALSE(second->ResultShown()) << "the loss waits for the message to close";
    Frames(30);
    (*second)->Tap(close);
    ExpectResults(true);
    ExpectSameMatch();
    LeaveToTitle(*first);
    LeaveToTitle(*second);
}

// The room service goes away mid-match: each phone tells its player and counts the match lost once he
// closes the message.
TEST_F(MatchScreenTest, ALostRoomServiceIsALossOnBothPhonesOnceTheMessageIsClosed) {
    ASSERT_NO_FATAL_FAILURE(StartRandomMatch());
    std::mt19937 random(17);
    PlayOneStep(random);
    ASSERT_FALSE(HasFatalFailure());
    service->Stop();
    const std::string close = "Modals/MessageModal/Panel/CloseButton";
    ASSERT_TRUE(Until([&] { return (*first)->IsShown(close) && (*second)->IsShown(close); }));
    EXPECT_FALSE(first->ResultShown());
    EXPECT_FALSE(second->ResultShown());
    Frames(30);
    (*first)->Tap(close);
    (*second)->Tap(close);
    ASSERT_TRUE(Until([&] { return first->ShownHeadline() && second->ShownHeadline(); }));
    EXPECT_EQ(first->ShownHeadline(), false);
    EXPECT_EQ(second->ShownHeadline(), false);
    ExpectSameMatch();
    LeaveToTitle(*first);
}

// ---- The ends that take a line of play: each in a random (rated) and a friend match ----

enum class EndBy { HiddenWolfTakesTheKing, FourthRepetition, TimeUp };

struct EndCase {
    const char* name;
    EndBy end;
    bool friendMatch;
};

class MatchEnds : public MatchScreenTest, public ::testing::WithParamInterface<EndCase> {
  protected:
    // Only a time-up needs the shared clock moved on.
    MatchEnds() : MatchScreenTest(GetParam().end == EndBy::TimeUp) {}

    // The mover taps `taps`, no sooner after the last ply than the room service's message rate allows (a ply
    // costs the master up to five messages), and both boards have it.
    void Play(const twophones::Taps& taps) {
        using Clock = std::chrono::steady_clock;
        Until([&] { return Clock::now() - lastPly >= std::chrono::milliseconds(150); });
        lastPly = Clock::now();
        Phone& mover = Mover();
        const int32_t turn = mover.Board().turnCount;
        mover->Tap(taps.first);
        ASSERT_TRUE(mover->IsShown(taps.second)) << "the target " << taps.second << " is offered";
        mover->Tap(taps.second);
        ASSERT_TRUE(
            Until([&] { return first->Board().turnCount > turn && second->Board().turnCount > turn; }));
    }

    struct Record {
        int32_t wins, battles, rate;
        size_t stored;
    };
    Record RecordOf(Phone& phone) { return {Wins(phone), Battles(phone), Rate(phone), Stored(phone)}; }

    // What the end did to a phone's record: a rated match counts and moves the rating, a friend match is
    // only stored; the stored game replays to the same end.
    void ExpectRecord(Phone& phone, const Record& before, bool won, rules::Ending ending) {
        const Record after = RecordOf(phone);
        EXPECT_EQ(after.stored, before.stored + 1);
        if (GetParam().friendMatch) {
            EXPECT_EQ(after.wins, before.wins);
            EXPECT_EQ(after.battles, before.battles);
            EXPECT_EQ(after.rate, before.rate);
        } else {
            ExpectRecorded(phone, won, before.wins);
            EXPECT_EQ(after.battles, before.battles + 1);
            if (won)
                EXPECT_GT(after.rate, before.rate);
            else
                EXPECT_LT(after.rate, before.rate);
        }
        phone.app->Run([&] {
            ASSERT_FALSE(MatchResult::Logs().empty());
            auto replay = GameRecord::Open(MatchResult::Logs().back());
            ASSERT_TRUE(replay) << replay.Error();
            EXPECT_EQ(replay.Value().Ending(), ending);
        });
    }

    std::string EndCaption(Phone& phone) {
        return phone.InApp<std::string>([&] { return phone.view->overlays.endAnimation->text->GetText(); });
    }

    std::chrono::steady_clock::time_point lastPly;
};

TEST_P(MatchEnds, BothPhonesShowTheEndTheirResultsAndRecords) {
    // Ratings with room to go down as well as up.
    for (Phone* phone : {first.get(), second.get()}) {
        phone->app->Run([] {
            DataManager::I->playerStats.userRate.SetRateDirectly(1500);
            DataManager::Save();
        });
    }
    const Record beforeFirst = RecordOf(*first), beforeSecond = RecordOf(*second);
    if (GetParam().friendMatch) {
        ASSERT_NO_FATAL_FAILURE(StartFriendMatch());
    } else {
        ASSERT_NO_FATAL_FAILURE(StartRandomMatch());
    }
    std::optional<bool> firstWins;  // none: both lose
    rules::Ending ending = rules::Ending::None;
    std::string caption;
    switch (GetParam().end) {
        case EndBy::HiddenWolfTakesTheKing: {
            const std::vector<Step> line = twophones::KingOntoHiddenWolfLine(first->Board());
            ASSERT_FALSE(line.empty()) << "no line leads a King onto a hidden Wolf";
            Phone* attacker = nullptr;
            for (const Step& step : line) {
                attacker = &Mover();
                ASSERT_NO_FATAL_FAILURE(Play(twophones::StepTaps(step)));
            }
            firstWins = attacker != first.get();
            ending = rules::Ending::KingTaken;
            ASSERT_TRUE(Until([&] { return first->ResultShown() && second->ResultShown(); }));
            EXPECT_TRUE(KingTaken(first->Board(), attacker->Match().GetMyType())) << "the Wolf took the King";
            EXPECT_EQ(WinningPiece(first->Match().Log()), Const::Piece::Wolf);
            caption = EndCaption(*first);
            EXPECT_NE(caption.find("人狼"), std::string::npos) << caption;
            break;
        }
        case EndBy::FourthRepetition:
            for (int ply = 0; ply < 60 && first->Match().isPlaying() && second->Match().isPlaying(); ++ply)
                ASSERT_NO_FATAL_FAILURE(Play(twophones::ShuffleMove(Mover().Match())));
            ending = rules::Ending::Repetition;
            caption = "千日手";
            break;
        case EndBy::TimeUp: {
            // The side to move stops; its two minutes and ten seconds run out on the shared clock.
            Phone& slow = Mover();
            for (int skips = 0; skips < 20 && slow.Match().isPlaying(); ++skips) {
                clock.Skip(10'000);
                Frames(20);
            }
            firstWins = &slow != first.get();
            caption = "時間\n切れ";
            break;
        }
    }
    ASSERT_TRUE(Until([&] { return first->ShownHeadline() && second->ShownHeadline(); }));
    EXPECT_EQ(first->ShownHeadline(), firstWins.value_or(false));
    EXPECT_EQ(second->ShownHeadline(), firstWins ? !*firstWins : false);
    ExpectSameMatch();
    EXPECT_EQ(EndCaption(*first), caption);
    EXPECT_EQ(EndCaption(*second), caption);
    ExpectRecord(*first, beforeFirst, firstWins.value_or(false), ending);
    ExpectRecord(*second, beforeSecond, firstWins ? !*firstWins : false, ending);
    LeaveToTitle(*first);
    LeaveToTitle(*second);
}

INSTANTIATE_TEST_SUITE_P(
    , MatchEnds,
    ::testing::Values(EndCase{"HiddenWolfTakesTheAttackingKing", EndBy::HiddenWolfTakesTheKing, false},
                      EndCase{"HiddenWolfTakesTheAttackingKingAmongFriends", EndBy::HiddenWolfTakesTheKing,
                              true},
                      EndCase{"FourthRepetitionLosesForBoth", EndBy::FourthRepetition, false},
                      EndCase{"FourthRepetitionLosesForBothAmongFriends", EndBy::FourthRepetition, true},
                      EndCase{"TimeUpLosesForTheSideToMove", EndBy::TimeUp, false},
                      EndCase{"TimeUpLosesForTheSideToMoveAmongFriends", EndBy::TimeUp, true}),
    [](const ::testing::TestParamInfo<EndCase>& param) { return std::string(param.param.name); });

}  // namespace
