#include "TwoPhones.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include "ScreenTests.h"
#include "ingame/BattleEndAnimationController.h"
#include "online/RoomManager.h"
#include "records/data/SaveKeys.h"
#include "rules/Const.h"

namespace twophones {

namespace {

using namespace std::chrono_literals;
using V = Const::View;

// Front row Villager, Wolf, Teller; back row Hunter, King, Night.
const char* const StartingLayout = "0,0\n1,4\n2,5\n3,3\n4,1\n5,2";

}  // namespace

Phone::Phone(const std::string& name, const std::string& serverUrl) {
    app = std::make_unique<AppHarness>(
        AppHarnessOptions{.savedBefore =
                              [name](Prefs& prefs) {
                                  screentests::Saved({}, screentests::Played(name, 5))(prefs);
                                  prefs.SetString(Const::SaveKeys::PieceLayout(), StartingLayout);
                              },
                          .configure = [serverUrl] { RoomManager::serverUrl = serverUrl; }});
    app->Run([this] { view = IngameView::I; });
}

V Phone::Current() {
    V current = V::None;
    app->Run([&] { current = app->Views().CurrentView()->viewType(); });
    return current;
}

bool Phone::ResultShown() {
    return view->overlays.result->IsShown();
}

std::optional<bool> Phone::ShownHeadline() {
    if (!ResultShown()) return std::nullopt;
    const bool win = (*app)->IsShown(Result + "/WinContents");
    const bool lose = (*app)->IsShown(Result + "/LoseContents");
    if (win == lose) return std::nullopt;
    return win;
}

std::string Phone::CellPath(int32_t cell, const char* part) {
    return Ingame + "/Board/Cell" + std::to_string(cell) + "/" + part;
}

std::string Phone::HandSlotPath(int32_t slot) {
    return Ingame + "/MyHands/Viewport/Content/Slot" + std::to_string(slot) + "/Frame/Piece";
}

void Phone::ScrollHandTo(int32_t slot) {
    HandView& hand = *view->myHands;
    if (!hand.scroll) return;
    app->Run([&] {
        const float range = hand.scroll->ScrollRange().x;
        if (range <= 0) return;
        // The slot's centre in the middle of the viewport, as far as the row goes.
        const float viewport = hand.scroll->GetNode().Size().x;
        const float offset = hand.slotWidth * (static_cast<float>(slot) + 0.5f) - viewport / 2;
        hand.scroll->SetHorizontalValue(std::clamp(offset / range, 0.f, 1.f));
    });
    (*app)->Frames(1);
}

bool Until(Phone* first, Phone* second, const std::function<bool()>& done, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        if (first) (*first)->Frames(1);
        if (second) (*second)->Frames(1);
        if (done()) return true;
        std::this_thread::sleep_for(200us);
    }
    return false;
}

bool StartRandomMatch(Phone& first, Phone& second, bool fromTitle) {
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
        if (!Until(&first, &second, [&] { return phone->InApp<bool>([] { return RoomManager::InRoom(); }); }))
            return false;
    }
    return Until(&first, &second,
                 [&] { return first.Current() == V::Ingame && second.Current() == V::Ingame; }) &&
           Until(&first, &second, [&] { return first.Match().isPlaying() && second.Match().isPlaying(); });
}

Phone& Mover(Phone& first, Phone& second) {
    return first.Match().IsMyTurn(first.Match().GetMyType()) ? first : second;
}

std::string Difference(Phone& first, Phone& second) {
    std::ostringstream out;
    const GameBoard& a = first.Board();
    const GameBoard& b = second.Board();
    if (a.turnCount != b.turnCount) out << "turn " << a.turnCount << " against " << b.turnCount << "; ";
    for (int32_t cell = 0; cell < GameBoard::countCell; ++cell)
        if (!(a.GetCellByIndex(cell) == b.GetCellByIndex(cell))) out << "cell " << cell << "; ";
    auto ids = [](const std::vector<std::unique_ptr<Piece>>& hand) {
        std::vector<int32_t> kinds;
        for (const auto& piece : hand) kinds.push_back(piece->id);
        return kinds;
    };
    if (ids(a.myHands) != ids(b.otherHands)) out << "the first player's hand; ";
    if (ids(a.otherHands) != ids(b.myHands)) out << "the second player's hand; ";
    const auto logA = first.Match().Log().Log();
    const auto logB = second.Match().Log().Log();
    if (logA.size() != logB.size()) {
        out << "log length " << logA.size() << " against " << logB.size() << "; ";
        return out.str();
    }
    for (size_t i = BattleEndAnimationController::PlacementEntries; i < logA.size(); ++i) {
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
    if (count == 0) throw std::runtime_error("no legal move");
    const size_t pick = std::uniform_int_distribution<size_t>(0, count - 1)(random);
    if (pick < steps.size()) {
        const Step& step = steps[pick];
        return {Phone::CellPath(step.from, "Piece"), Phone::CellPath(step.to, "Highlight")};
    }
    const Drop& drop = drops[pick - steps.size()];
    return {Phone::HandSlotPath(drop.handIndex), Phone::CellPath(drop.cellIndex, "Highlight"),
            drop.handIndex};
}

}  // namespace twophones
