// A member that sends every kind of wrong call to an honest phone: nothing it sends is applied, nothing
// crashes, each refusal names the sender, and a move, drop or layout piece that cannot be taken ends the
// match as the member leaving would.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "MatchFixture.h"

namespace {

using namespace match_test;
using Side = Cell::PIECE_TYPE;

// The hostile member: a bare end of the pair, driven by hand; it hears what the honest phone sends.
struct Hostile : IMatchChannelListener {
    // Only records and never answers, so whatever this member sends is sent by the test itself.
    void OnMatchCall(const MatchCall& call) override { heard.push_back(call); }
    void OnPlayerLeft(int32_t) override {}
    void OnLeftRoom() override {}
    void OnConnectionLost() override {}
    // In order of arrival. The fixture looks here for the message that says which side this member
    // plays.
    std::vector<MatchCall> heard;
};

// An honest master and a hostile second member that went through the handshake correctly.
struct HostileMatch {
    // Plays the second member's half of the handshake by hand: it announces itself, learns its
    // side from the master's reply, asks for the match view and then places its six pieces. The
    // phone under test sits on the first end and is the master, so its refusals name sender 2.
    HostileMatch() : honest(pair.First(), 3) {
        // Set before anything is sent, so that the master's reply about the first hand is
        // recorded.
        pair.Second().SetListener(&hostile);
        PrepareRoom(pair);
        honest.match.Open(StandardLayout());
        Send(IngameNetworkManager::CheckReadyCall, CallTarget::Others, int32_t{1});
        const auto hand = std::find_if(hostile.heard.begin(), hostile.heard.end(), [](const MatchCall& c) {
            return c.method == IngameNetworkManager::SetHandToOtherCall;
        });
        EXPECT_NE(hand, hostile.heard.end());
        // The flag speaks of the member that receives it: true makes the hostile member MINE,
        // false OPPONENT.
        hostileSide = std::get<bool>(hand->arg) ? Side::MINE : Side::OPPONENT;
        Send(IngameNetworkManager::UpdateGameViewCall, CallTarget::All, int32_t{1});
        for (const LayoutPiece& piece : StandardLayout()) {
            // The three ints are slot, kind and side. The side has to be the one the master gave
            // this member, since a piece for the other side is refused.
            Send(IngameNetworkManager::PutPieceByLayoutCall, CallTarget::All,
                 std::vector<int32_t>{piece.slot, piece.kind, static_cast<int32_t>(hostileSide)});
        }
        EXPECT_TRUE(honest.overlays.FinishStart());
        pair.Deliver();
        EXPECT_TRUE(honest.match.isPlaying());
        // The correct handshake must leave no refusal behind, because the tests count refusals
        // from zero.
        EXPECT_TRUE(honest.rejected.empty());
    }

    // Delivers at once, so the honest phone has already dealt with the call when this returns and
    // its state can be checked on the next line.
    void Send(const std::string& method, CallTarget target, const MatchArgument& arg) {
        pair.Second().Call(method, target, arg);
        pair.Deliver();
    }

    const GameBoard& Board() const { return *honest.match.Board(); }
    Side HonestSide() const { return OtherSide(hostileSide); }

    // A legal move by whichever side is to move, until `side` is.
    void GiveTurnTo(Side side) {
        // One move is enough, since the turn passes after each. When the turn is already right the
        // board is left as it is.
        if (Board().SideToMove() == side) return;
        if (side == hostileSide) {
            // The honest side moves by a tap on its own match, then the pair delivers what it
            // sent. Taking the first legal move keeps every run the same.
            ASSERT_TRUE(Tap(honest.match, LegalMoves(Board()).front()));
            pair.Deliver();
        } else {
            // The hostile side has no match of its own, so its legal step is read from the honest
            // board and sent as a bare call.
            const Step step = Board().GetLegalSteps(hostileSide).front();
            Send(IngameNetworkManager::MovePieceCall, CallTarget::All,
                 std::vector<int32_t>{step.from, step.to});
        }
        // Shows that the move was really taken. An ASSERT leaves only this function, so the
        // calling test goes on after a failure here.
        ASSERT_EQ(Board().SideToMove(), side);
    }

    // Declared before honest, because members are built in this order and the phone is built on
    // the pair's first end.
    LocalChannelPair pair;
    Phone honest;
    Hostile hostile;
    // NONE until the constructor has read the master's reply.
    Side hostileSide = Side::NONE;
};

// The turn that must hold when the call is sent. Either leaves the match just as the handshake
// left it, for calls whose refusal does not hang on whose turn it is.
enum class Turn { Either, Hostile, Honest };

// One wrong call and what must follow from it. The argument is a function because it often depends
// on the board of the match it is sent into, which does not exist when the table is built.
struct WrongCall {
    const char* what;
    Turn turn;
    std::string method;
    CallTarget target;
    // The argument, from the honest board and the hostile side.
    std::function<MatchArgument(const GameBoard&, Side hostile)> arg;
    // True in the rows for moves, puts and layout pieces. It is false for phrases, results,
    // handshake calls and unknown names, which are refused while the match goes on.
    bool endsMatch;
};

// Gives the table's lambdas a definite return type, since a lambda cannot deduce one from a bare
// braced list.
std::vector<int32_t> Ints(std::initializer_list<int32_t> values) {
    return values;
}
int32_t SideValue(Side side) {
    return static_cast<int32_t>(side);
}

// A cell of `side` and a cell its piece may not go to.
Step IllegalStepOf(const GameBoard& board, Side side) {
    // Takes the first piece of the side that has some cell it may not go to. The cell it stands on
    // is passed over, so the result is a real change of place.
    for (int32_t from = 0; from < GameBoard::countCell; ++from) {
        if (board.GetCellByIndex(from).currentType != side) continue;
        const std::vector<int32_t> targets = OfferedTargets(board, from);
        for (int32_t to = 0; to < GameBoard::countCell; ++to) {
            if (to != from && std::find(targets.begin(), targets.end(), to) == targets.end())
                return {from, to};
        }
    }
    // No cell at all, for a board where no such pair exists.
    return {-1, -1};
}

// The lowest empty index, or -1 on a full board. Rows use it so that the target cell of a put is a
// proper one and the fault lies elsewhere.
int32_t EmptyCell(const GameBoard& board) {
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
        if (board.GetCellByIndex(cell).IsEmpty()) return cell;
    }
    return -1;
}

// The table is built once and shared by all matches. That works because the rows hold no match
// state: board and side are passed in when the argument is made.
const std::vector<WrongCall>& WrongCalls() {
    using M = IngameNetworkManager;
    using B = const GameBoard&;
    static const std::vector<WrongCall> rows = {
        // Arguments of the wrong type or length.
        {"a move as an int", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B, Side) { return int32_t{7}; }, true},
        {"a move as a bool", Turn::Hostile, M::MovePieceCall, CallTarget::All, [](B, Side) { return true; },
         true},
        {"a move of three ints", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B board, Side s) {
             // Starts from a legal step, so the extra int is the only thing wrong.
             const Step step = board.GetLegalSteps(s).front();
             return Ints({step.from, step.to, 0});
         },
         true},
        {"a move of one int", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B, Side) { return Ints({9}); }, true},
        {"an empty move", Turn::Hostile, M::MovePieceCall, CallTarget::All, [](B, Side) { return Ints({}); },
         true},
        {"a put of two ints", Turn::Hostile, M::PutPieceCall, CallTarget::All,
         [](B, Side) {
             // A put has four ints: cell, kind, hand position and side. Here the last two are
             // absent.
             return Ints({7, 0});
         },
         true},
        {"a put as a bool", Turn::Hostile, M::PutPieceCall, CallTarget::All, [](B, Side) { return false; },
         true},
        {"a layout piece of two ints", Turn::Either, M::PutPieceByLayoutCall, CallTarget::All,
         [](B, Side) {
             // A layout piece has three ints, and the side is the one left out.
             return Ints({0, 0});
         },
         true},
        {"a phrase as an int", Turn::Either, M::ShowSerifCall, CallTarget::Others,
         [](B, Side) { return int32_t{1}; }, false},
        {"a phrase of two ints", Turn::Either, M::ShowSerifCall, CallTarget::Others,
         [](B, Side) {
             // A phrase travels as an array of one int, so both the bare int above and this pair
             // have the wrong shape.
             return Ints({1, 2});
         },
         false},
        {"a result as an array", Turn::Either, M::ShowResultCall, CallTarget::Others,
         [](B, Side) { return Ints({0}); }, false},
        {"a result as a bool", Turn::Either, M::ShowResultCall, CallTarget::Others,
         [](B, Side) { return true; }, false},
        {"an announcement as a bool", Turn::Either, M::CheckReadyCall, CallTarget::Others,
         [](B, Side) { return true; }, false},
        {"the first hand as an int", Turn::Either, M::SetHandToOtherCall, CallTarget::Others,
         [](B, Side) { return int32_t{1}; }, false},
        {"a call nobody knows", Turn::Either, "Explode", CallTarget::All, [](B, Side) { return int32_t{1}; },
         false},
        // Indexes out of range.
        {"a move from cell -1", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B, Side) {
             return Ints({-1, 6});
         },
         true},
        {"a move to cell 15", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B board, Side s) {
             // The piece is one that can move, which leaves the target as the only fault. Cell 15
             // is one past the last.
             return Ints({board.GetLegalSteps(s).front().from, 15});
         },
         true},
        {"a move between the extremes", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B, Side) {
             // Any arithmetic on these before the range check would show: the difference of the
             // two does not fit in an int.
             return Ints({INT_MIN, INT_MAX});
         },
         true},
        {"a put on cell 15", Turn::Hostile, M::PutPieceCall, CallTarget::All,
         [](B, Side s) {
             return Ints({15, 0, 0, SideValue(s)});
         },
         true},
        {"a put from hand position -1", Turn::Hostile, M::PutPieceCall, CallTarget::All,
         [](B board, Side s) {
             // The cell is empty and the side is right, so the cell and side checks have nothing
             // to object to.
             return Ints({EmptyCell(board), 0, -1, SideValue(s)});
         },
         true},
        {"a put for side 2", Turn::Hostile, M::PutPieceCall, CallTarget::All,
         [](B board, Side) {
             // The sides are sent as small ints, and 2 stands for neither of them.
             return Ints({EmptyCell(board), 0, 0, 2});
         },
         true},
        {"a layout piece in slot 6", Turn::Either, M::PutPieceByLayoutCall, CallTarget::All,
         [](B, Side s) {
             // A layout has slots 0 to 5, so 6 is the first number past the end. The kinds in the
             // next row are bounded in the same way.
             return Ints({6, 0, SideValue(s)});
         },
         true},
        {"a layout piece of kind 6", Turn::Either, M::PutPieceByLayoutCall, CallTarget::All,
         [](B, Side s) {
             return Ints({0, 6, SideValue(s)});
         },
         true},
        {"a layout piece for side 7", Turn::Either, M::PutPieceByLayoutCall, CallTarget::All,
         [](B, Side) {
             return Ints({0, 0, 7});
         },
         true},
        {"phrase 9", Turn::Either, M::ShowSerifCall, CallTarget::Others, [](B, Side) { return Ints({9}); },
         false},
        {"phrase -1", Turn::Either, M::ShowSerifCall, CallTarget::Others, [](B, Side) { return Ints({-1}); },
         false},
        {"a claimed win", Turn::Either, M::ShowResultCall, CallTarget::Others,
         [](B, Side) { return int32_t{1}; }, false},
        {"result 2", Turn::Either, M::ShowResultCall, CallTarget::Others, [](B, Side) { return int32_t{2}; },
         false},
        // The other side's pieces.
        {"a move of the other side's piece", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B board, Side s) {
             // The step would be legal for its owner, so what must be noticed is who sent it.
             const Step step = board.GetLegalSteps(OtherSide(s)).front();
             return Ints({step.from, step.to});
         },
         true},
        {"a put for the other side", Turn::Hostile, M::PutPieceCall, CallTarget::All,
         [](B board, Side s) {
             // The hostile member is to move, but the fourth int names the honest side.
             return Ints({EmptyCell(board), 0, 0, SideValue(OtherSide(s))});
         },
         true},
        {"a layout piece for the other side", Turn::Either, M::PutPieceByLayoutCall, CallTarget::All,
         [](B, Side s) {
             return Ints({0, 0, SideValue(OtherSide(s))});
         },
         true},
        // Out of turn.
        {"a legal-looking move out of turn", Turn::Honest, M::MovePieceCall, CallTarget::All,
         [](B board, Side s) {
             // The step is in the hostile side's own list of legal steps, but the honest side is
             // to move, so the turn alone is wrong.
             const Step step = board.GetLegalSteps(s).front();
             return Ints({step.from, step.to});
         },
         true},
        // Against the rules.
        {"an illegal step", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B board, Side s) {
             // The piece is the sender's own and both cells are on the board; only the rules of
             // movement forbid the step.
             const Step step = IllegalStepOf(board, s);
             return Ints({step.from, step.to});
         },
         true},
        {"a step from an empty cell", Turn::Hostile, M::MovePieceCall, CallTarget::All,
         [](B board, Side) {
             return Ints({EmptyCell(board), EmptyCell(board) + 1});
         },
         true},
        {"a put of a piece not in hand", Turn::Hostile, M::PutPieceCall, CallTarget::All,
         [](B board, Side s) {
             // Unlike the row for hand position -1, the position is a possible one, so the refusal
             // has to come from what the hand really holds.
             return Ints({EmptyCell(board), 1, 0, SideValue(s)});
         },
         true},
        {"a layout piece of a kind placed already", Turn::Either, M::PutPieceByLayoutCall, CallTarget::All,
         [](B, Side s) {
             // Slot, kind and side are each in range. The handshake has already placed the side's
             // whole layout, so this kind would be on the board twice.
             return Ints({0, 1, SideValue(s)});
         },
         true},
        // The handshake again.
        {"a second announcement", Turn::Either, M::CheckReadyCall, CallTarget::Others,
         [](B, Side) { return int32_t{1}; }, false},
        {"the first hand told to the master", Turn::Either, M::SetHandToOtherCall, CallTarget::Others,
         [](B, Side) { return true; }, false},
        {"a second match view", Turn::Either, M::UpdateGameViewCall, CallTarget::All,
         [](B, Side) { return int32_t{1}; }, false},
    };
    return rows;
}

// Sends each row into a match of its own, so that neither a refusal nor an ended match carries
// over to the next row.
TEST(HostilePeer, EveryWrongCallIsRefusedAndNeverApplied) {
    for (const WrongCall& row : WrongCalls()) {
        SCOPED_TRACE(row.what);
        HostileMatch m;
        if (row.turn == Turn::Hostile) m.GiveTurnTo(m.hostileSide);
        if (row.turn == Turn::Honest) m.GiveTurnTo(m.HonestSide());
        // The snapshot is taken after the turn is arranged, because GiveTurnTo may itself play a
        // move and lengthen the log.
        const std::string board = BoardState(m.Board());
        const size_t logLength = m.honest.match.Log().Log().size();
        const size_t serifs = m.honest.overlays.opponentSerifs.size();

        m.Send(row.method, row.target, row.arg(m.Board(), m.hostileSide));

        EXPECT_EQ(BoardState(m.Board()), board);
        EXPECT_EQ(m.honest.match.Log().Log().size(), logLength);
        EXPECT_EQ(m.honest.overlays.opponentSerifs.size(), serifs);
        // An ASSERT, since the lines below read the first entry and would run past an empty list.
        ASSERT_EQ(m.honest.rejected.size(), 1u);
        EXPECT_EQ(m.honest.rejected[0].sender, 2);
        EXPECT_EQ(m.honest.rejected[0].method, row.method);
        EXPECT_FALSE(m.honest.rejected[0].reason.empty());
        if (row.endsMatch) {
            // As though the member had left: a win here, and nothing more from it is taken.
            EXPECT_EQ(m.honest.match.ShownResult(), true);
            EXPECT_FALSE(m.honest.match.isPlaying());
            // A legal step can be offered only on the hostile side's turn, so the row sent out of
            // turn skips this part.
            if (m.Board().SideToMove() == m.hostileSide) {
                const Step step = m.Board().GetLegalSteps(m.hostileSide).front();
                m.Send(IngameNetworkManager::MovePieceCall, CallTarget::All,
                       std::vector<int32_t>{step.from, step.to});
                EXPECT_EQ(BoardState(m.Board()), board);
                // The second refusal is for a step that was legal: once a wrong call has ended the
                // match, even a correct move is turned away.
                EXPECT_EQ(m.honest.rejected.size(), 2u);
            }
        } else {
            // The match goes on.
            EXPECT_FALSE(m.honest.match.ShownResult().has_value());
            EXPECT_TRUE(m.honest.match.isPlaying());
            // For this the hostile member may have to make a legal move first, which must be
            // accepted despite its earlier wrong call.
            m.GiveTurnTo(m.HonestSide());
            const size_t before = m.honest.match.Log().Log().size();
            EXPECT_TRUE(Tap(m.honest.match, LegalMoves(m.Board()).front()));
            m.pair.Deliver();
            EXPECT_EQ(m.honest.match.Log().Log().size(), before + 1);
            // Still the one refusal from the row itself, so neither of the later moves was
            // refused.
            EXPECT_EQ(m.honest.rejected.size(), 1u);
        }
    }
}

// Both sides play legal moves drawn with `seed` until the hostile member holds a piece and is to move;
// false when the match ended first. The same seed gives the same match every time.
bool PlayUntilTheHostileHoldsAPiece(HostileMatch& m, uint64_t seed) {
    // The generator is made anew from the seed on each call, so the draws do not depend on earlier
    // matches.
    Random random(seed);
    while (m.honest.match.isPlaying()) {
        // Checked before a move is drawn, so on true the turn is still the hostile side's and the
        // piece is still in its hand.
        if (!m.Board().HandOf(m.hostileSide).empty() && m.Board().SideToMove() == m.hostileSide) return true;
        const std::vector<MatchMove> moves = LegalMoves(m.Board());
        const MatchMove& move = moves[static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())))];
        // The honest side's moves go through its own match and the hostile side's through bare
        // calls, as in GiveTurnTo.
        if (m.Board().SideToMove() != m.hostileSide) {
            Tap(m.honest.match, move);
            m.pair.Deliver();
        } else if (const Step* step = std::get_if<Step>(&move)) {
            m.Send(IngameNetworkManager::MovePieceCall, CallTarget::All, Ints({step->from, step->to}));
        } else {
            const Drop& drop = std::get<Drop>(move);
            // Cell, kind, hand position and side, in the order the honest phone reads them.
            m.Send(IngameNetworkManager::PutPieceCall, CallTarget::All,
                   Ints({drop.cellIndex, drop.pieceId, drop.handIndex, SideValue(m.hostileSide)}));
        }
    }
    return false;
}

// The wrong kind or the wrong cell can be the reason for a refusal only when a piece is really
// held, so a match is first played on to that point.
TEST(HostilePeer, APutMustBeOfThePieceHeldAtThatHandPositionOntoAnEmptyCell) {
    uint64_t seed = 1;
    // Each seed is tried on a match that is thrown away at once; only the number is kept. Seeds 1
    // to 39 are tried before the test gives up.
    while (!PlayUntilTheHostileHoldsAPiece(*std::make_unique<HostileMatch>(), seed)) {
        ASSERT_LT(++seed, 40u) << "no seed gave the hostile member a piece in hand";
    }
    struct Row {
        const char* what;
        std::function<std::vector<int32_t>(const GameBoard&, Side, int32_t held)> arg;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"another kind than the one held",
         [](const GameBoard& board, Side s, int32_t held) {
             // The remainder keeps the kind within 0 to 5: a held 5 becomes 0. The number is thus
             // a proper kind, and only the hand can show it to be wrong.
             return Ints({EmptyCell(board), (held + 1) % 6, 0, SideValue(s)});
         },
         "that side holds no such piece there"},
        {"onto an occupied cell",
         [](const GameBoard& board, Side s, int32_t held) {
             int32_t occupied = 0;
             while (board.GetCellByIndex(occupied).IsEmpty()) ++occupied;
             // Kind, hand position and side are all correct here, so only the occupied cell is
             // left to object to.
             return Ints({occupied, held, 0, SideValue(s)});
         },
         "the cell is not empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HostileMatch m;
        // Replays the seed found above in a new match, which brings each row to the same position.
        ASSERT_TRUE(PlayUntilTheHostileHoldsAPiece(m, seed));
        ASSERT_TRUE(m.honest.rejected.empty());
        const std::string board = BoardState(m.Board());
        // The front of the hand is position 0, the position both rows send.
        const int32_t held = m.Board().HandOf(m.hostileSide).front()->id;
        m.Send(IngameNetworkManager::PutPieceCall, CallTarget::All, row.arg(m.Board(), m.hostileSide, held));
        EXPECT_EQ(BoardState(m.Board()), board);
        ASSERT_EQ(m.honest.rejected.size(), 1u);
        // The exact words are compared, so a refusal for some other reason does not pass.
        EXPECT_EQ(m.honest.rejected[0].reason, row.reason);
        EXPECT_EQ(m.honest.match.ShownResult(), true);
    }
}

TEST(HostilePeer, AHandshakeOutOfOrderIsRefused) {
    // A member that asks for the first hand before announcing itself, then says who moves first itself.
    LocalChannelPair pair;
    Phone honest(pair.First(), 3);
    Hostile hostile;
    pair.Second().SetListener(&hostile);
    PrepareRoom(pair);
    honest.match.Open(StandardLayout());
    // The three calls are queued and delivered together, in order. No announcement comes before
    // them, so the honest master has not begun the handshake.
    pair.Second().Call(IngameNetworkManager::SelectFirstHandCall, CallTarget::Master, int32_t{0});
    pair.Second().Call(IngameNetworkManager::UpdateGameViewCall, CallTarget::All, int32_t{1});
    pair.Second().Call(IngameNetworkManager::MovePieceCall, CallTarget::All, std::vector<int32_t>{9, 6});
    pair.Deliver();
    EXPECT_FALSE(honest.match.Network().IsInitialized());
    // None of the calls may have created a board, so there is nothing for the move to be applied
    // to.
    EXPECT_EQ(honest.match.Board(), nullptr);
    ASSERT_EQ(honest.rejected.size(), 3u);
    EXPECT_EQ(honest.rejected[0].method, IngameNetworkManager::SelectFirstHandCall);
    EXPECT_EQ(honest.rejected[1].method, IngameNetworkManager::UpdateGameViewCall);
    EXPECT_EQ(honest.rejected[2].method, IngameNetworkManager::MovePieceCall);
    // The refused move ends the match before it began, as a leave would.
    EXPECT_EQ(honest.match.ShownResult(), true);
}

// Here the roles are turned round: the phone under test is the second member and the hostile one
// is the master, whose word on the first hand it has to take.
TEST(HostilePeer, AHostileMastersHandshakeCallsAreTakenOnceAndOnlyFromTheMaster) {
    LocalChannelPair pair;
    Phone honest(pair.Second(), 3);
    Hostile hostile;
    pair.First().SetListener(&hostile);
    PrepareRoom(pair);
    honest.match.Open(StandardLayout());
    auto send = [&](const char* method, CallTarget target, const MatchArgument& arg) {
        pair.First().Call(method, target, arg);
        pair.Deliver();
    };
    send(IngameNetworkManager::CheckReadyCall, CallTarget::Others, int32_t{1});
    send(IngameNetworkManager::SetHandToOtherCall, CallTarget::Others,
         false);  // the honest phone moves second
    for (const LayoutPiece& piece : StandardLayout()) {
        // Side 0 is the master's own, since the honest phone was told that it moves second.
        send(IngameNetworkManager::PutPieceByLayoutCall, CallTarget::All, Ints({piece.slot, piece.kind, 0}));
    }
    ASSERT_TRUE(honest.overlays.FinishStart());
    ASSERT_TRUE(honest.match.isPlaying());
    ASSERT_TRUE(honest.rejected.empty());
    EXPECT_EQ(honest.match.GetMyType(), Side::OPPONENT);

    struct Row {
        const char* method;
        MatchArgument arg;
    };
    // True in the first row is the opposite of what the master said before: had it been applied,
    // the honest phone would have changed sides, which the check of its type after the loop would
    // show.
    for (const Row& row : std::vector<Row>{{IngameNetworkManager::SetHandToOtherCall, true},
                                           {IngameNetworkManager::UpdateGameViewCall, int32_t{1}},
                                           {IngameNetworkManager::SelectFirstHandCall, int32_t{0}}}) {
        SCOPED_TRACE(row.method);
        const size_t before = honest.rejected.size();
        send(row.method, CallTarget::Others, row.arg);
        ASSERT_EQ(honest.rejected.size(), before + 1);
        // The first end of the pair is member 1, so the refusal names the master.
        EXPECT_EQ(honest.rejected.back().sender, 1);
    }
    EXPECT_EQ(honest.match.GetMyType(), Side::OPPONENT);
    EXPECT_TRUE(honest.match.isPlaying());
    // Six placements for each side and nothing more, so no repeated call added an entry.
    EXPECT_EQ(honest.match.Log().Log().size(), 12u);
}

// The fixture's handshake never asks for the first hand, so the first call here is the first ask
// of the match. The second is the same call again, and its refusal must not stop play.
TEST(HostilePeer, AnHonestLateAskForTheFirstHandIsTakenOnceOnly) {
    HostileMatch m;
    m.Send(IngameNetworkManager::SelectFirstHandCall, CallTarget::Master, int32_t{0});
    EXPECT_TRUE(m.honest.rejected.empty());  // both phones may ask when both were ready at once
    m.Send(IngameNetworkManager::SelectFirstHandCall, CallTarget::Master, int32_t{0});
    ASSERT_EQ(m.honest.rejected.size(), 1u);
    EXPECT_TRUE(m.honest.match.isPlaying());
}

// An end by surrender differs from an end by a wrong call: the opponent's legal move, perhaps
// already on its way, still reaches the board.
TEST(HostilePeer, AfterTheEndALegalMoveIsAppliedAndAWrongOneChangesNoResult) {
    HostileMatch m;
    m.GiveTurnTo(m.hostileSide);
    // The honest side gives up, so its result is a loss, shown as false.
    m.honest.match.Surrender();
    EXPECT_EQ(m.honest.match.ShownResult(), false);
    const std::string board = BoardState(m.Board());
    const Step step = m.Board().GetLegalSteps(m.hostileSide).front();
    m.Send(IngameNetworkManager::MovePieceCall, CallTarget::All, std::vector<int32_t>{step.from, step.to});
    EXPECT_NE(BoardState(m.Board()), board);
    const std::string after = BoardState(m.Board());
    // Neither number is a cell. In a running match this call would end it as a win for the honest
    // phone; here the loss has to stand.
    m.Send(IngameNetworkManager::MovePieceCall, CallTarget::All, std::vector<int32_t>{-5, 99});
    EXPECT_EQ(BoardState(m.Board()), after);
    EXPECT_EQ(m.honest.rejected.size(), 1u);
    // One result in all: the refusal did not show a second one over the first.
    EXPECT_EQ(m.honest.overlays.results.size(), 1u);
    EXPECT_EQ(m.honest.match.ShownResult(), false);
}

}  // namespace
