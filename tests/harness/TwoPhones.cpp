/*
 * Drives two app scenes side by side and works out the taps that play a match between them. A
 * Phone builds its scene from saved preferences and, when given a clock, puts a second match
 * behind the same view, fed by a channel that reads the time ahead. Until is the pump beneath the
 * waits: it runs frames on both phones so that calls sent by one can reach the other. The move
 * choosers only read a board and return scene paths or steps; nothing is played until the caller
 * taps them. Difference then compares what the two phones hold.
 */
#include "TwoPhones.h"

#include <algorithm>
#include <deque>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "ScreenTests.h"
#include "ingame/BattleEndAnimationController.h"
#include "online/RoomChannel.h"
#include "online/RoomManager.h"
#include "platform/Services.h"
#include "records/data/SaveKeys.h"
#include "rules/Const.h"
#include "rules/Position.h"

namespace twophones {

namespace {

using namespace std::chrono_literals;
using V = Const::View;

// Front row Villager, Wolf, Teller; back row Hunter, King, Night.
const char* const StartingLayout = "0,0\n1,4\n2,5\n3,3\n4,1\n5,2";

// The app's channel over the room manager's connection, but with the shared clock ahead by the skip.
class SkippedClockChannel : public IMatchChannel {
  public:
    // Keeps a reference to the clock, not a copy, so the clock has to outlive the channel.
    SkippedClockChannel(net::RoomClient& client, const ClockSkip& skip) : room(client), clock(skip) {}

    void SetListener(IMatchChannelListener* listener) override { room.SetListener(listener); }
    void Call(const std::string& method, CallTarget target, const MatchArgument& arg) override {
        room.Call(method, target, arg);
    }
    int32_t LocalMember() const override { return room.LocalMember(); }
    bool IsMasterClient() const override { return room.IsMasterClient(); }
    bool IsConnected() const override { return room.IsConnected(); }
    void SetRoomOpen(bool open) override { room.SetRoomOpen(open); }
    void SetProperty(const std::string& key, const MatchProperty& value) override {
        room.SetProperty(key, value);
    }
    std::optional<MatchProperty> GetProperty(const std::string& key) const override {
        return room.GetProperty(key);
    }
    // The skip is read again at every call, so a Skip made in the middle of a match shows at the
    // next reading. After Skip(120000) the time reads two minutes ahead of the room's.
    int32_t ServerTime() const override { return ClockElapsed(room.ServerTime(), -clock.AheadMs()); }

  private:
    RoomChannel room;
    const ClockSkip& clock;
};

}  // namespace

Phone::Phone(const std::string& name, const std::string& serverUrl, const ClockSkip* clock) {
    app = std::make_unique<AppHarness>(
        AppHarnessOptions{.savedBefore =
                              [name](Prefs& prefs) {
                                  // The record and the layout are written through savedBefore, so
                                  // the app finds them as data saved by an earlier run.
                                  screentests::Saved({}, screentests::Played(name, 5))(prefs);
                                  prefs.SetString(Const::SaveKeys::PieceLayout(), StartingLayout);
                              },
                          .configure = [serverUrl] { RoomManager::serverUrl = serverUrl; }});
    // One frame is run only when the match screen or its match does not exist yet; the pointer
    // taken next is kept for the phone's whole life.
    if (!IngameView::I || !IngameView::I->match) (*app)->Frames(1);
    app->Run([this] { view = IngameView::I; });
    // Without a clock the app's own match stays in place, and the destructor then has nothing to
    // put back.
    if (!clock) return;
    app->Run([&] {
        appMatch = view->match;
        // The app's match hears nothing more: the test's plays on the same connection instead.
        if (appMatch) appMatch->Network().Channel().SetListener(nullptr);
        skippedChannel = std::make_unique<SkippedClockChannel>(*RoomManager::Client(), *clock);
        // The match works on the channel by reference, and the same view is passed for two of its
        // parameters. Its seed is drawn from the app's own random engine.
        skippedMatch = std::make_unique<IngameMatch>(*skippedChannel, *view, *view,
                                                     (*app)->GetServices().GetRandom().Engine()());
        // The view gets a plain pointer while the phone keeps ownership, so Match() and the
        // screen's taps now reach this match.
        view->match = skippedMatch.get();
    });
}

Phone::~Phone() {
    if (!skippedMatch) return;
    // Before the app's scene (and its connection) goes.
    app->Run([&] {
        // The order matters: the view is turned back to the app's match before the other is
        // destroyed, so it never points at a freed one, and the match goes before the channel it
        // refers to.
        view->match = appMatch;
        skippedMatch.reset();
        skippedChannel.reset();
    });
}

V Phone::Current() {
    V current = V::None;
    app->Run([&] { current = app->Views().CurrentView()->viewType(); });
    return current;
}

bool Phone::ResultShown() {
    return view->overlays.result->IsShown();
}

// No value covers three cases: the overlay is closed, neither headline shows, or both do.
std::optional<bool> Phone::ShownHeadline() {
    if (!ResultShown()) return std::nullopt;
    const bool win = (*app)->IsShown(Result + "/WinContents");
    const bool lose = (*app)->IsShown(Result + "/LoseContents");
    if (win == lose) return std::nullopt;
    return win;
}

// Cell 7 with the part Piece gives the board path ending in /Board/Cell7/Piece. The index is not
// checked against the board.
std::string Phone::CellPath(int32_t cell, const char* part) {
    return Ingame + "/Board/Cell" + std::to_string(cell) + "/" + part;
}

std::string Phone::HandSlotPath(int32_t slot) {
    return Ingame + "/MyHands/Viewport/Content/Slot" + std::to_string(slot) + "/Frame/Piece";
}

// Turns a slot index into the scroll's 0 to 1 value. With slots 100 wide, a viewport of 300 and a
// range of 400, slot 3 has its centre at 350, so the offset is 200 and the value 0.5.
void Phone::ScrollHandTo(int32_t slot) {
    HandView& hand = *view->myHands;
    if (!hand.scroll) return;
    app->Run([&] {
        const float range = hand.scroll->ScrollRange().x;
        // A row that fits its viewport has no range; leaving here avoids dividing by zero. Only
        // the lambda returns, so the frame below still runs.
        if (range <= 0) return;
        // The slot's centre in the middle of the viewport, as far as the row goes.
        const float viewport = hand.scroll->GetNode().Size().x;
        const float offset = hand.slotWidth * (static_cast<float>(slot) + 0.5f) - viewport / 2;
        // The clamp holds the end slots at the row's ends: in the same example slot 0 gives an
        // offset of -100, which becomes 0.
        hand.scroll->SetHorizontalValue(std::clamp(offset / range, 0.f, 1.f));
    });
    (*app)->Frames(1);
}

// The condition is tested after the frames, so even one that already holds costs a frame on each
// phone.
bool Until(Phone* first, Phone* second, const std::function<bool()>& done, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        if (first) (*first)->Frames(1);
        if (second) (*second)->Frames(1);
        if (done()) return true;
        // Gives the network real time to work. At the default 40000 rounds the sleeps alone make a
        // failed wait last at least 8 seconds.
        std::this_thread::sleep_for(200us);
    }
    return false;
}

bool StartRandomMatch(Phone& first, Phone& second, bool fromTitle) {
    // Runs an exact number of frames on both phones by counting down inside the condition: with 2,
    // the first round leaves 1 and goes on, the second leaves 0 and stops.
    auto frames = [&](int count) { Until(&first, &second, [&] { return --count <= 0; }); };
    for (Phone* phone : {&first, &second}) {
        // An interstitial left up by the result is closed first, once it offers its close button.
        if ((**phone).IsShown("Ads/Interstitial")) {
            if (!Until(&first, &second, [&] { return (**phone).IsShown("Ads/Interstitial/CloseButton"); }))
                return false;
            (**phone).Tap("Ads/Interstitial/CloseButton");
        }
        if (fromTitle) {
            (**phone).Tap(std::string(AppHarness::Title) + "/RandomMatchButton");
            frames(2);
        }
        (**phone).Tap(Layout + "/MatchButton");
        frames(1);
        // InRoom is read inside this phone's own app. The loop does not reach the second phone
        // until this holds for the first.
        if (!Until(&first, &second, [&] { return phone->InApp<bool>([] { return RoomManager::InRoom(); }); }))
            return false;
    }
    // The playing test is reached only once both phones show the match screen. Each wait has its
    // own full count of rounds.
    return Until(&first, &second,
                 [&] { return first.Current() == V::Ingame && second.Current() == V::Ingame; }) &&
           Until(&first, &second, [&] { return first.Match().isPlaying() && second.Match().isPlaying(); });
}

Phone& Mover(Phone& first, Phone& second) {
    // Only the first phone is asked, so while a move is still on its way to the second, the answer
    // follows the first phone's board.
    return first.Match().IsMyTurn(first.Match().GetMyType()) ? first : second;
}

std::string Difference(Phone& first, Phone& second) {
    std::ostringstream out;
    const GameBoard& a = first.Board();
    const GameBoard& b = second.Board();
    if (a.turnCount != b.turnCount) out << "turn " << a.turnCount << " against " << b.turnCount << "; ";
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell)
        if (!(a.GetCellByIndex(cell) == b.GetCellByIndex(cell))) out << "cell " << cell << "; ";
    // The hands hold owning pointers, which would differ between phones even for equal pieces, so
    // the kinds are compared instead. Order counts: the same kinds in other positions are a
    // difference.
    auto ids = [](const std::vector<std::unique_ptr<Piece>>& hand) {
        std::vector<int32_t> kinds;
        for (const auto& piece : hand) kinds.push_back(piece->id);
        return kinds;
    };
    // Each board keeps its own player's hand in myHands, so the comparison is crosswise.
    if (ids(a.myHands) != ids(b.otherHands)) out << "the first player's hand; ";
    if (ids(a.otherHands) != ids(b.myHands)) out << "the second player's hand; ";
    const auto logA = first.Match().Log().Log();
    const auto logB = second.Match().Log().Log();
    // Stops here on unequal lengths, because the loop below uses one index for both logs.
    if (logA.size() != logB.size()) {
        out << "log length " << logA.size() << " against " << logB.size() << "; ";
        return out.str();
    }
    for (size_t i = BattleEndAnimationController::PlacementEntries; i < logA.size(); ++i) {
        // Both ends of both index ranges are given to std::equal, so ranges of unequal length
        // count as different and neither is read past its end.
        const bool same = logA[i].Type() == logB[i].Type() && logA[i].PieceID() == logB[i].PieceID() &&
                          logA[i].CurrentType() == logB[i].CurrentType() &&
                          std::equal(logA[i].Index().begin(), logA[i].Index().end(), logB[i].Index().begin(),
                                     logB[i].Index().end());
        if (!same) out << "log entry " << i << "; ";
    }
    return out.str();
}

bool KingTaken(const GameBoard& board, Cell::PIECE_TYPE side) {
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell) {
        const Cell& c = board.GetCellByIndex(cell);
        if (c.currentType == side && c.id == static_cast<int32_t>(Const::Piece::King)) return false;
    }
    return true;
}

Taps RandomMove(const GameBoard& board, Cell::PIECE_TYPE side, std::mt19937& random) {
    const std::vector<Step> steps = board.GetLegalSteps(side);
    const std::vector<Drop> drops = board.GetLegalDrops(side);
    const size_t count = steps.size() + drops.size();
    // Must come before the draw: with a count of 0, count - 1 would wrap round to the largest
    // size_t.
    if (count == 0) throw std::runtime_error("no legal move");
    // One draw covers both lists laid end to end. With 8 steps and 3 drops it gives 0 to 10, and 9
    // means the second drop.
    const size_t pick = std::uniform_int_distribution<size_t>(0, count - 1)(random);
    if (pick < steps.size()) {
        const Step& step = steps[pick];
        return {Phone::CellPath(step.from, "Piece"), Phone::CellPath(step.to, "Highlight")};
    }
    const Drop& drop = drops[pick - steps.size()];
    // The slot goes along with the paths so that the caller can pass it to ScrollHandTo before
    // tapping.
    return {Phone::HandSlotPath(drop.handIndex), Phone::CellPath(drop.cellIndex, "Highlight"),
            drop.handIndex};
}

Taps StepTaps(const Step& step) {
    return {Phone::CellPath(step.from, "Piece"), Phone::CellPath(step.to, "Highlight")};
}

Taps ShuffleMove(IngameMatch& match) {
    const GameBoard& board = *match.Board();
    const Cell::PIECE_TYPE side = board.SideToMove();
    const std::vector<Step> steps = board.GetLegalSteps(side);
    // The side's last step reversed: from the cell it ended on to the cell it left.
    const Step back{match.GetLastMoveIndex(side), match.GetLastBeforeMoveIndex(side)};
    // A negative index means there is no last step to reverse. The step must also be legal now and
    // its cell empty, or the shuffle would take a piece.
    if (back.from >= 0 && std::find(steps.begin(), steps.end(), back) != steps.end() &&
        board.GetCellByIndex(back.to).IsEmpty())
        return StepTaps(back);
    const rules::Position position = board.GetPosition();
    std::optional<Step> onward;
    for (const Step& step : steps) {
        if (!position.IsEmpty(step.to)) continue;
        // The step is tried on a copy with a throwaway history, so the real board is untouched.
        rules::Position after = position;
        rules::History history;
        rules::Apply(after, history, rules::Move::Step(step.from, step.to));
        // Targets is a mask with one bit for each cell: for a step from cell 4, bit 4 tells
        // whether the piece could go straight back.
        if ((rules::Targets(after, step.to) >> step.from) & 1u) return StepTaps(step);
        if (!onward) onward = step;
    }
    // Nothing steps back from where it can go (the front pieces step forward only): one steps on, and
    // opens a cell for a piece behind it.
    if (onward) return StepTaps(*onward);
    // Reached when there is no legal step or each one would take a piece.
    throw std::runtime_error("no piece can step onto an empty cell");
}

// A breadth-first search, so the first line found is a shortest one. It tries the steps of both
// sides alike, which makes the line one that the two players can play together, not one that
// either can force.
std::vector<Step> KingOntoHiddenWolfLine(const GameBoard& board, int32_t maxPlies) {
    struct Node {
        rules::Position position;
        std::vector<Step> line;
    };
    // The King step onto the other side's hidden Wolf, when the side to move has one.
    auto kingOntoWolf = [](const rules::Position& position) -> std::optional<Step> {
        const Cell::PIECE_TYPE side = position.SideToMove();
        for (int32_t from = 0; from < rules::cellCount; ++from) {
            if (position.SideAt(from) != side || position.KindAt(from) != rules::king) continue;
            const uint16_t targets = rules::Targets(position, from);
            for (int32_t to = 0; to < rules::cellCount; ++to) {
                if (((targets >> to) & 1u) && position.SideAt(to) == OtherSide(side) &&
                    position.KindAt(to) == rules::wolf && !position.ShownAt(to))
                    return Step{from, to};
            }
        }
        return std::nullopt;
    };
    std::deque<Node> open{{board.GetPosition(), {}}};
    // The parity of the turn is mixed into the key, so the same key at an odd and at an even turn
    // counts as two states.
    std::unordered_set<uint64_t> seen{open.front().position.key ^ open.front().position.turnCount % 2};
    while (!open.empty()) {
        Node node = std::move(open.front());
        open.pop_front();
        // Tested before the depth limit, so a node already maxPlies steps deep can still finish:
        // with 10, the line may hold 11 steps, the King's included.
        if (const std::optional<Step> last = kingOntoWolf(node.position)) {
            node.line.push_back(*last);
            return node.line;
        }
        if (static_cast<int32_t>(node.line.size()) >= maxPlies) continue;
        rules::MoveList moves;
        rules::LegalMoves(node.position, moves);
        for (const rules::Move& move : moves) {
            // Drops and captures are left out, so the pieces on the board stay the same until the
            // King's step.
            if (move.IsDrop() || !node.position.IsEmpty(move.to)) continue;
            Node next{node.position, node.line};
            rules::History history;
            rules::Apply(next.position, history, move);
            // A state met before was reached by a line no longer than this one, so dropping the
            // repeat loses nothing.
            if (!seen.insert(next.position.key ^ static_cast<uint64_t>(next.position.turnCount % 2)).second)
                continue;
            next.line.push_back(Step{move.from, move.to});
            open.push_back(std::move(next));
        }
    }
    return {};
}

}  // namespace twophones
