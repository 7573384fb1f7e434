// Whole matches between two controllers over the in-process channel pair: the handshake, the turn flow,
// the clocks and every way a match ends, with both boards and logs kept identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "MatchFixture.h"

namespace {

using namespace match_test;
using Side = Cell::PIECE_TYPE;

class Duel : public ::testing::Test {
  public:
    void MakePhones(uint64_t seedA, uint64_t seedB) {
        a = std::make_unique<Phone>(pair.First(), seedA);
        b = std::make_unique<Phone>(pair.Second(), seedB);
    }

    // Both phones open the match screen at once; the start overlays finish; the first turn begins.
    void Start(const std::vector<LayoutPiece>& layout = StandardLayout(), uint64_t seedA = 1,
               uint64_t seedB = 2) {
        if (!a) MakePhones(seedA, seedB);
        PrepareRoom(pair);
        a->match.Open(layout);
        b->match.Open(layout);
        pair.Deliver();
        ASSERT_TRUE(a->overlays.FinishStart());
        ASSERT_TRUE(b->overlays.FinishStart());
        pair.Deliver();
        ASSERT_TRUE(a->match.isPlaying() && b->match.isPlaying());
    }

    Phone& Mover() { return a->match.IsMyTurn(a->match.GetMyType()) ? *a : *b; }
    Phone& Waiter() { return &Mover() == a.get() ? *b : *a; }

    void Frame() {
        a->match.Update();
        b->match.Update();
    }
    // Both phones' clocks after `ms` more on the shared clock.
    void Wait(int32_t ms) {
        pair.AdvanceClock(ms);
        Frame();
        pair.Deliver();
    }

    void Play(const MatchMove& move) {
        ASSERT_TRUE(Tap(Mover().match, move));
        pair.Deliver();
    }

    // The same board on both phones, and the same log: each phone places its own layout first, so the twelve
    // starting entries come in another order; everything after them in the same.
    void ExpectInStep() {
        ASSERT_TRUE(a->match.Board() && b->match.Board());
        EXPECT_EQ(BoardState(*a->match.Board()), BoardState(*b->match.Board()));
        EXPECT_EQ(a->match.Board()->turnCount, b->match.Board()->turnCount);
        EXPECT_EQ(LogInCommonOrder(a->match.Log()), LogInCommonOrder(b->match.Log()))
            << a->match.Log().ToJsonText() << "\n"
            << b->match.Log().ToJsonText();
    }
    static std::vector<std::string> LogInCommonOrder(const GameLog& log) {
        std::vector<std::string> entries;
        for (const Log& entry : log.Log()) entries.push_back(entry.ToJsonText());
        const auto news = std::min<size_t>(entries.size(), 12);
        std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(news));
        return entries;
    }

    bool Decided() const { return !a->overlays.endAnimations.empty() || !b->overlays.endAnimations.empty(); }

    // Tapped moves chosen with `random`, each followed by a second on the clock, until the match is decided.
    void PlayRandomly(Random& random, int32_t maxPlies) {
        for (int32_t ply = 0; ply < maxPlies && !Decided(); ++ply) {
            const std::vector<MatchMove> moves = LegalMoves(*Mover().match.Board());
            if (moves.empty()) return;
            Play(moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))]);
            Wait(1000);
            ExpectInStep();
        }
    }

    void FinishEnds() {
        a->overlays.FinishEnd();
        b->overlays.FinishEnd();
        pair.Deliver();
    }

    LocalChannelPair pair;
    std::unique_ptr<Phone> a;  // the master
    std::unique_ptr<Phone> b;
};

// ---- The handshake ----

enum class Opening { BothAtOnce, MasterFirst, OtherFirst };

TEST_F(Duel, EveryOpeningOrderGivesOneDrawAndOppositeHands) {
    for (Opening opening : {Opening::BothAtOnce, Opening::MasterFirst, Opening::OtherFirst}) {
        for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            SCOPED_TRACE(testing::Message() << "opening " << static_cast<int>(opening) << ", seed " << seed);
            LocalChannelPair room;
            Phone master(room.First(), seed);
            Phone other(room.Second(), seed + 100);
            PrepareRoom(room);
            Phone& first = opening == Opening::OtherFirst ? other : master;
            Phone& second = &first == &master ? other : master;
            first.match.Open(StandardLayout());
            if (opening != Opening::BothAtOnce)
                room.Deliver();  // the first's announcement finds nobody ready
            second.match.Open(StandardLayout());
            room.Deliver();

            EXPECT_TRUE(master.match.Network().IsInitialized());
            EXPECT_TRUE(other.match.Network().IsInitialized());
            EXPECT_NE(master.match.Network().IsFirstHand, other.match.Network().IsFirstHand);
            EXPECT_FALSE(room.IsOpen());
            // The second player sees the board turned; each phone placed all twelve pieces.
            EXPECT_EQ(master.screen.turned, !master.match.Network().IsFirstHand);
            EXPECT_EQ(other.screen.turned, !other.match.Network().IsFirstHand);
            ASSERT_TRUE(master.match.Board() && other.match.Board());
            EXPECT_EQ(master.match.Log().Log().size(), 12u);
            EXPECT_EQ(BoardState(*master.match.Board()), BoardState(*other.match.Board()));
            EXPECT_TRUE(master.rejected.empty());
            EXPECT_TRUE(other.rejected.empty());
            // The match begins only when the start overlay has gone.
            EXPECT_FALSE(master.match.isPlaying());
            EXPECT_TRUE(master.overlays.FinishStart() && other.overlays.FinishStart());
            room.Deliver();
            EXPECT_TRUE(master.match.isPlaying() && other.match.isPlaying());
            // The player who moves second says 1 or 2 at the first turn start, then both say 0.
            Phone& firstHand = master.match.Network().IsFirstHand ? master : other;
            Phone& secondHand = &firstHand == &master ? other : master;
            EXPECT_EQ(firstHand.overlays.mySerifs, std::vector<int32_t>{0});
            ASSERT_EQ(secondHand.overlays.mySerifs.size(), 2u);
            EXPECT_TRUE(secondHand.overlays.mySerifs[0] == 1 || secondHand.overlays.mySerifs[0] == 2);
            EXPECT_EQ(secondHand.overlays.mySerifs[1], 0);
            EXPECT_EQ(firstHand.overlays.opponentSerifs, secondHand.overlays.mySerifs);
            EXPECT_EQ(secondHand.overlays.opponentSerifs, firstHand.overlays.mySerifs);
            EXPECT_EQ(master.overlays.startOpponent, "Bob");
            EXPECT_EQ(other.overlays.startOpponent, "Alice");
        }
    }
}

TEST_F(Duel, LayoutsFillTheHomeRowsMirroredForTheSecondPlayer) {
    Start();
    // Front row Villager, Wolf, Teller; back row Hunter, King, Night, each seen from its owner.
    EXPECT_EQ(CellsText(a->match.Board()->cells), "nkh\ntwv\n...\nVWT\nHKN");
}

// ---- Whole matches ----

// Where a King was taken: the side that made the last entry wins, unless its King walked into a hidden Wolf.
Side KingCaptureWinner(const GameLog& log) {
    const Log& last = log.Log().back();
    return WinningPiece(log) == Const::Piece::Wolf &&
                   last.PieceID() == static_cast<int32_t>(Const::Piece::King)
               ? OtherSide(last.CurrentType())
               : last.CurrentType();
}

TEST(WholeMatches, RandomPlayStaysInStepAndEachEndIsSeenAlikeOnBothPhones) {
    std::set<std::string> endsSeen;
    int32_t wolvesFound = 0;
    int32_t tellerAttacks = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        struct Match : Duel {
            void TestBody() override {}
        } duel;
        duel.Start(StandardLayout(), seed, seed * 7);
        Random random(seed);
        duel.PlayRandomly(random, 400);
        Phone& a = *duel.a;
        Phone& b = *duel.b;
        // An attack on a hidden Wolf happens on both boards: each phone says it and hears the other say it.
        const auto count = [](const std::vector<int32_t>& serifs, int32_t index) {
            return std::count(serifs.begin(), serifs.end(), index);
        };
        const auto wolfSounds =
            std::count(a.screen.sounds.begin(), a.screen.sounds.end(), Const::SE::WolfFound);
        EXPECT_EQ(count(a.overlays.mySerifs, 6), wolfSounds);
        EXPECT_EQ(count(b.overlays.mySerifs, 6), wolfSounds);
        EXPECT_EQ(count(a.overlays.opponentSerifs, 6), wolfSounds);
        EXPECT_EQ(count(b.overlays.mySerifs, 3), count(a.overlays.opponentSerifs, 7));
        EXPECT_EQ(count(a.overlays.mySerifs, 3), count(b.overlays.mySerifs, 3));
        wolvesFound += static_cast<int32_t>(wolfSounds);
        tellerAttacks += static_cast<int32_t>(count(a.overlays.mySerifs, 3));
        if (!duel.Decided()) continue;
        ASSERT_EQ(a.overlays.endAnimations.size(), 1u);
        ASSERT_EQ(b.overlays.endAnimations.size(), 1u);
        const auto endA = a.overlays.endAnimations[0];
        const auto endB = b.overlays.endAnimations[0];
        EXPECT_EQ(endA.caption, endB.caption);
        duel.FinishEnds();
        ASSERT_EQ(a.match.ShownResult().has_value(), true);
        ASSERT_EQ(b.match.ShownResult().has_value(), true);
        EXPECT_TRUE(a.match.isEndGame() && b.match.isEndGame());
        duel.ExpectInStep();
        if (endA.caption == IngameMatch::RepetitionCaption) {
            endsSeen.insert("repetition");
            EXPECT_FALSE(*a.match.ShownResult());
            EXPECT_FALSE(*b.match.ShownResult());
            continue;
        }
        ASSERT_EQ(endA.caption, "");
        const Side winner = KingCaptureWinner(a.match.Log());
        EXPECT_EQ(*a.match.ShownResult(), winner == a.match.GetMyType());
        EXPECT_EQ(*b.match.ShownResult(), winner == b.match.GetMyType());
        endsSeen.insert(WinningPiece(a.match.Log()) == Const::Piece::Wolf &&
                                a.match.Log().Log().back().PieceID() ==
                                    static_cast<int32_t>(Const::Piece::King)
                            ? "wolf took the king"
                            : "king taken");
    }
    EXPECT_TRUE(endsSeen.contains("king taken"));
    EXPECT_TRUE(endsSeen.contains("wolf took the king"));
    EXPECT_GT(wolvesFound, 0);
    EXPECT_GT(tellerAttacks, 0);
}

TEST_F(Duel, FourthRepetitionIsALossOnBothPhones) {
    // Kings in the front rows, stepping out and back.
    Start({{0, 0}, {1, 1}, {2, 5}, {3, 3}, {4, 4}, {5, 2}});
    std::vector<Step> outward;
    for (int32_t ply = 0; ply < 40 && !Decided(); ++ply) {
        const GameBoard& board = *Mover().match.Board();
        const Side side = board.SideToMove();
        const size_t own = static_cast<size_t>(side);
        if (outward.size() <= own) outward.resize(2, Step{-1, -1});
        Step step = outward[own];
        if (step.from >= 0 && board.GetCellByIndex(step.to).currentType == side) {
            step = {step.to, step.from};  // back home
        } else {
            const int32_t king = static_cast<int32_t>(
                std::find_if(board.cells.begin(), board.cells.end(),
                             [&](const Cell& c) { return c.currentType == side && c.id == 1; }) -
                board.cells.begin());
            for (int32_t target : OfferedTargets(board, king)) {
                if (board.GetCellByIndex(target).IsEmpty()) {
                    step = {king, target};
                    break;
                }
            }
            outward[own] = step;
        }
        Play(step);
        ExpectInStep();
    }
    ASSERT_TRUE(Decided());
    EXPECT_EQ(a->overlays.endAnimations.at(0).caption, IngameMatch::RepetitionCaption);
    EXPECT_EQ(b->overlays.endAnimations.at(0).caption, IngameMatch::RepetitionCaption);
    FinishEnds();
    EXPECT_EQ(a->match.ShownResult(), false);
    EXPECT_EQ(b->match.ShownResult(), false);
}

TEST_F(Duel, SurrenderIsALossHereAndAWinThere) {
    Start();
    a->screen.rated = true;
    Play(LegalMoves(*Mover().match.Board()).front());
    a->match.Surrender();
    pair.Deliver();
    EXPECT_EQ(a->match.ShownResult(), false);
    EXPECT_EQ(b->match.ShownResult(), true);
    EXPECT_TRUE(a->overlays.endAnimations.empty() && b->overlays.endAnimations.empty());
    // The rated flag and the opponent's rate reach the result overlay.
    ASSERT_EQ(a->overlays.results.size(), 1u);
    EXPECT_FALSE(a->overlays.results[0].isFriendMatch);
    EXPECT_EQ(a->overlays.results[0].opponentRate, 900);
    EXPECT_TRUE(b->overlays.results.at(0).isFriendMatch);
    EXPECT_EQ(b->overlays.results.at(0).opponentRate, 1000);
    EXPECT_FALSE(a->match.isPlaying() || b->match.isPlaying());
    // The other phone leaving after the result changes nothing.
    pair.Leave(pair.Second());
    pair.Deliver();
    EXPECT_EQ(a->overlays.results.size(), 1u);
}

TEST_F(Duel, TakeKingIsALossThereOnlyWhenItsBoardShowsItsKingTaken) {
    Start();
    // Nothing was taken: the claim is refused over there.
    a->match.Network().TakeKing(true);
    pair.Deliver();
    EXPECT_EQ(a->match.ShownResult(), true);
    EXPECT_FALSE(b->match.ShownResult().has_value());
    ASSERT_EQ(b->rejected.size(), 1u);
    EXPECT_EQ(b->rejected[0].method, IngameNetworkManager::ShowResultCall);
    EXPECT_TRUE(b->match.isPlaying());
}

TEST_F(Duel, TakeKingAfterAKingCaptureIsTaken) {
    Start();
    Random random(4);
    PlayRandomly(random, 400);
    ASSERT_TRUE(Decided());
    ASSERT_EQ(a->overlays.endAnimations.at(0).caption, "");
    Phone& winner = a->overlays.endAnimations[0].isWon ? *a : *b;
    Phone& loser = &winner == a.get() ? *b : *a;
    winner.match.Network().TakeKing(true);
    pair.Deliver();
    EXPECT_TRUE(loser.rejected.empty());
    EXPECT_EQ(loser.match.ShownResult(), false);
    EXPECT_EQ(winner.match.ShownResult(), true);
}

TEST_F(Duel, TheOpponentLeavingIsAWinAndLeavingResetsTheHandshake) {
    Start();
    pair.Leave(pair.Second());
    EXPECT_FALSE(b->match.Network().IsInitialized());
    EXPECT_FALSE(b->match.Network().IsReady());
    pair.Deliver();
    EXPECT_EQ(a->match.ShownResult(), true);
}

TEST_F(Duel, TheOpponentLeavingBeforeThisPhoneOpenedItsMatchShowsNothing) {
    MakePhones(1, 2);
    PrepareRoom(pair);
    b->match.Open(StandardLayout());
    pair.Leave(pair.Second());
    pair.Deliver();
    EXPECT_TRUE(a->overlays.results.empty());
}

TEST_F(Duel, TheOpponentLeavingAfterTheEndIsDecidedChangesNothing) {
    // The King capture's loser must not be handed a win by a winner who leaves during the end animation.
    Start();
    Random random(5);
    PlayRandomly(random, 400);
    ASSERT_TRUE(Decided());
    Phone& loser = a->overlays.endAnimations.at(0).isWon ? *b : *a;
    Phone& winner = &loser == a.get() ? *b : *a;
    pair.Leave(&winner == a.get() ? pair.First() : pair.Second());
    pair.Deliver();
    EXPECT_FALSE(loser.match.ShownResult().has_value());
    loser.overlays.FinishEnd();
    EXPECT_EQ(loser.match.ShownResult(), false);
}

TEST_F(Duel, ALostConnectionIsALossOnceTheMessageIsClosed) {
    Start();
    pair.Disconnect(pair.First());
    Frame();
    EXPECT_TRUE(a->match.isEndGame());
    EXPECT_FALSE(a->match.isPlaying());
    EXPECT_FALSE(a->match.ShownResult().has_value());
    ASSERT_TRUE(a->screen.CloseMessage());
    EXPECT_EQ(a->match.ShownResult(), false);
    pair.Deliver();
    EXPECT_EQ(b->match.ShownResult(), true);
    // Once over, the connection is not watched again.
    Frame();
    EXPECT_FALSE(a->screen.pendingMessage);
}

TEST_F(Duel, ALostConnectionDuringTheStartOverlayCancelsTheStart) {
    MakePhones(1, 2);
    PrepareRoom(pair);
    a->match.Open(StandardLayout());
    b->match.Open(StandardLayout());
    pair.Deliver();
    ASSERT_TRUE(a->overlays.pendingStart);
    pair.Disconnect(pair.First());
    Frame();
    EXPECT_FALSE(a->overlays.pendingStart);
    ASSERT_TRUE(a->screen.CloseMessage());
    EXPECT_EQ(a->match.ShownResult(), false);
}

TEST_F(Duel, AMoveThatArrivesAfterTheEndIsStillApplied) {
    Start();
    Phone& mover = Mover();
    Phone& waiter = Waiter();
    // The mover's move is on its way while the other phone's clock for him runs out.
    ASSERT_TRUE(Tap(mover.match, LegalMoves(*mover.match.Board()).front()));
    pair.AdvanceClock(131000);
    waiter.match.Update();
    waiter.match.Update();
    ASSERT_EQ(waiter.overlays.endAnimations.size(), 1u);
    EXPECT_TRUE(waiter.overlays.endAnimations[0].isWon);
    waiter.overlays.FinishEnd();
    ASSERT_TRUE(waiter.match.isEndGame());
    pair.Deliver();
    // The same board; the entry is stamped with each phone's own view of the mover's clock (run out here).
    EXPECT_EQ(BoardState(*waiter.match.Board()), BoardState(*mover.match.Board()));
    ASSERT_EQ(waiter.match.Log().Log().size(), mover.match.Log().Log().size());
    EXPECT_EQ(waiter.match.Log().Log().back().Index(), mover.match.Log().Log().back().Index());
    EXPECT_EQ(waiter.match.Log().Log().back().RemainingTime(), -10.0f);
    EXPECT_TRUE(waiter.rejected.empty());
}

TEST_F(Duel, SoundsAndVibrationsOfTheMatch) {
    Start();
    EXPECT_EQ(a->screen.sounds.front(), Const::SE::Start);
    EXPECT_EQ(b->screen.sounds.front(), Const::SE::Start);
    // Each turn start vibrates once; a piece of this player going into the other's hand once more.
    Random random(8);
    int32_t puts = 0;
    for (int32_t ply = 0; ply < 60 && !Decided(); ++ply) {
        const std::vector<MatchMove> moves = LegalMoves(*Mover().match.Board());
        const MatchMove move = moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))];
        const int32_t vibrationsA = a->screen.vibrations, vibrationsB = b->screen.vibrations;
        const size_t handOfBSide = a->match.Board()->HandOf(b->match.GetMyType()).size();
        const size_t handOfASide = a->match.Board()->HandOf(a->match.GetMyType()).size();
        const auto movesSoundA =
            std::count(a->screen.sounds.begin(), a->screen.sounds.end(), Const::SE::PieceMove);
        Play(move);
        const bool aLostAPiece = a->match.Board()->HandOf(b->match.GetMyType()).size() > handOfBSide;
        const bool bLostAPiece = a->match.Board()->HandOf(a->match.GetMyType()).size() > handOfASide;
        EXPECT_EQ(a->screen.vibrations - vibrationsA, 1 + (aLostAPiece ? 1 : 0));
        EXPECT_EQ(b->screen.vibrations - vibrationsB, 1 + (bLostAPiece ? 1 : 0));
        if (std::holds_alternative<Drop>(move)) {
            ++puts;
            EXPECT_EQ(std::count(a->screen.sounds.begin(), a->screen.sounds.end(), Const::SE::PieceMove),
                      movesSoundA + 1);
        }
    }
    EXPECT_GT(puts, 0);
    // The end (raised while the capture is under way) plays its sound once on each phone.
    ASSERT_TRUE(Decided());
    EXPECT_EQ(std::count(a->screen.sounds.begin(), a->screen.sounds.end(), Const::SE::Finish), 1);
    EXPECT_EQ(std::count(b->screen.sounds.begin(), b->screen.sounds.end(), Const::SE::Finish), 1);
}

// ---- The clocks ----

struct ClockRow {
    int32_t elapsedMs;  // since the turn began
    std::string moverLabel;
    bool countDown;
};

TEST_F(Duel, TheMoversClockLabelsThroughMainTimeAndCountDownToTimeUp) {
    Start();
    Phone& mover = Mover();
    Phone& waiter = Waiter();
    EXPECT_EQ(mover.match.MyClockLabel(), (IngameMatch::ClockLabel{"02:00", false}));
    EXPECT_EQ(waiter.match.MyClockLabel(), (IngameMatch::ClockLabel{"02:00", false}));
    const std::vector<ClockRow> rows = {
        {500, "01:59", false}, {108999, "00:11", false}, {109600, "10", true}, {119600, "0", false},
        {120000, "0", false},  {120500, "9", true},      {125000, "5", true},  {130000, "0", false},
    };
    int32_t elapsed = 0;
    for (const ClockRow& row : rows) {
        SCOPED_TRACE(row.elapsedMs);
        Wait(row.elapsedMs - elapsed);
        elapsed = row.elapsedMs;
        const IngameMatch::ClockLabel expected{row.moverLabel, row.countDown};
        EXPECT_EQ(mover.match.MyClockLabel(), expected);
        EXPECT_EQ(waiter.match.OpponentClockLabel(), expected);
        EXPECT_EQ(waiter.match.MyClockLabel(), (IngameMatch::ClockLabel{"02:00", false}));
        EXPECT_TRUE(mover.overlays.endAnimations.empty());
    }
    // The count-down began once, with its bubble on this phone and the other's.
    EXPECT_EQ(std::count(mover.overlays.mySerifs.begin(), mover.overlays.mySerifs.end(), 8), 1);
    EXPECT_EQ(waiter.overlays.opponentSerifs.back(), 8);
    // Just past the count-down: the time-up, a loss for the mover and a win for the other, his clock at -10.
    Wait(1);
    ASSERT_EQ(mover.overlays.endAnimations.size(), 1u);
    EXPECT_EQ(mover.overlays.endAnimations[0].caption, IngameMatch::TimeUpCaption);
    EXPECT_FALSE(mover.overlays.endAnimations[0].isWon);
    ASSERT_EQ(waiter.overlays.endAnimations.size(), 1u);
    EXPECT_TRUE(waiter.overlays.endAnimations[0].isWon);
    EXPECT_EQ(mover.match.MyTimer().time(), -10.0f);
    EXPECT_EQ(waiter.match.OtherTimer().time(), -10.0f);
    EXPECT_EQ(mover.match.MyClockLabel(), (IngameMatch::ClockLabel{"0", false}));
    // His time is up: surrender does nothing; the clocks stand still.
    mover.match.Surrender();
    Wait(5000);
    EXPECT_EQ(mover.match.MyTimer().time(), -10.0f);
    FinishEnds();
    EXPECT_EQ(mover.match.ShownResult(), false);
    EXPECT_EQ(waiter.match.ShownResult(), true);
}

TEST_F(Duel, ASideInCountDownGetsTenFreshSecondsEachTurn) {
    Start();
    Phone& slow = Mover();
    Phone& quick = Waiter();
    // The slow player uses his main time and 3 s of the count-down, then moves.
    Wait(60000);
    Wait(63000);
    ASSERT_TRUE(slow.match.MyTimer().isCountDown());
    Play(LegalMoves(*slow.match.Board()).front());
    Frame();
    // Waiting, his clock shows the full count-down on both phones.
    EXPECT_EQ(slow.match.MyClockLabel(), (IngameMatch::ClockLabel{"10", false}));
    EXPECT_EQ(quick.match.OpponentClockLabel(), (IngameMatch::ClockLabel{"10", false}));
    Wait(2000);
    Play(LegalMoves(*quick.match.Board()).front());
    // His next turn starts the count-down from 10 again.
    Wait(500);
    EXPECT_EQ(slow.match.MyClockLabel(), (IngameMatch::ClockLabel{"9", true}));
    EXPECT_EQ(quick.match.OpponentClockLabel(), (IngameMatch::ClockLabel{"9", true}));
    Wait(9000);
    EXPECT_EQ(slow.match.MyClockLabel(), (IngameMatch::ClockLabel{"0", false}));
    EXPECT_TRUE(slow.overlays.endAnimations.empty());
    // The bubble came once in the match.
    EXPECT_EQ(std::count(slow.overlays.mySerifs.begin(), slow.overlays.mySerifs.end(), 8), 1);
    Wait(501);
    ASSERT_EQ(slow.overlays.endAnimations.size(), 1u);
    EXPECT_EQ(slow.overlays.endAnimations[0].caption, IngameMatch::TimeUpCaption);
    EXPECT_FALSE(slow.overlays.endAnimations[0].isWon);
    // The quick player's clock kept what his turn left.
    EXPECT_EQ(quick.match.MyClockLabel(), (IngameMatch::ClockLabel{"01:58", false}));
}

TEST_F(Duel, TheTurnClockRunsFromTheLaterOfTheOwnAndTheMastersTurnStart) {
    Start();
    if (&Mover() == a.get()) Play(LegalMoves(*a->match.Board()).front());
    ASSERT_EQ(&Mover(), b.get());
    // b moves; the master applies it 4 s later and stores that as the turn's start.
    ASSERT_TRUE(Tap(b->match, LegalMoves(*b->match.Board()).front()));
    pair.AdvanceClock(4000);
    ASSERT_TRUE(pair.DeliverNext());
    EXPECT_EQ(a->match.Network().GetElapsedTimeInTurn(), 0.0f);
    // Until the master's start arrives, b measures from its own.
    EXPECT_EQ(b->match.Network().GetElapsedTimeInTurn(), 4.0f);
    pair.Deliver();
    EXPECT_EQ(b->match.Network().GetElapsedTimeInTurn(), 0.0f);
    pair.AdvanceClock(250);
    EXPECT_EQ(a->match.Network().GetElapsedTimeInTurn(), 0.25f);
    EXPECT_EQ(b->match.Network().GetElapsedTimeInTurn(), 0.25f);
}

TEST_F(Duel, TheTurnClockIsExactAcrossTheWrapOfTheSharedClock) {
    pair.SetServerTime(INT32_MAX - 500);
    Start();
    Wait(1500);
    EXPECT_EQ(Mover().match.Network().GetElapsedTimeInTurn(), 1.5f);
    EXPECT_EQ(Mover().match.MyClockLabel(), (IngameMatch::ClockLabel{"01:58", false}));
}

TEST_F(Duel, ClockValuesInTheRoomAreHeldToTheMainTime) {
    // Any member can write the room's properties: what the clocks start a turn with stays within 0-120 s.
    Start();
    struct Row {
        MatchProperty written;
        float seconds;
    };
    for (const Row& row : std::vector<Row>{{int32_t{99999999}, 120.0f},
                                           {int32_t{-5000}, 0.0f},
                                           {std::string("soon"), 120.0f},
                                           {int32_t{61500}, 61.5f}}) {
        pair.Second().SetProperty(IngameNetworkManager::TimerKey(Cell::PIECE_TYPE::MINE), row.written);
        pair.Deliver();
        EXPECT_EQ(a->match.Network().GetStartTurnTime(Cell::PIECE_TYPE::MINE), row.seconds);
    }
    // A turn start in the future counts from now.
    pair.Second().SetProperty(IngameNetworkManager::StartTurnTimeKey, pair.ServerTime() + 60000);
    pair.Deliver();
    EXPECT_EQ(a->match.Network().GetElapsedTimeInTurn(), 0.0f);
}

}  // namespace
