/*
 * Builds a match screen look-alike from fixed data: bars, a 3 by 5 board with pieces, a touch
 * blocker and the overlays. The overlays are then connected to fields of the stage, so a caller
 * steers them by changing isPlaying or gameLog and reads leaveCount to see whether the room was
 * left. The wiring comes last because it needs both the blocker and the built overlays.
 */
#include "ingame/stage/OverlayStage.h"

#include <fmt/format.h>

#include "platform/Services.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"

using platform::Color;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace {

constexpr Vec2 BoardSize{420, 700};
// Scales a margin of 24 on a width of 720 to this board: 24 * 420 / 720 = 14.
constexpr float BoardMargin = 24.f * BoardSize.x / 720.f;

// A middle-game position as the local player sees it: his pieces face up at the bottom, the opponent's
// backs at the top, one Wolf revealed.
const char* const Position[15] = {"Back",        "Back",     nullptr,  "Back",   nullptr,
                                  "WolfShowing", nullptr,    nullptr,  "Hunter", "Night",
                                  nullptr,       "Villager", "Teller", "King",   nullptr};

// Where the match screen has its bars and hand rows (ingame/IngameScene).
void Bar(Node& root, std::string name, Vec2 anchor, float y, float height, Color face) {
    Node& bar = root.AddChild(std::move(name)).Place(anchor, {0, y}, {700, height});
    Ui::Fill(bar, face, "UI/RoundRect").SetRaycastTarget(false);
}

}  // namespace

OverlayStage& BuildOverlayStage(Node& frame) {
    Node& root = ShellScene::ScreenRoot(frame, "Ingame");
    auto& stage = root.AddComponent<OverlayStage>();

    Bar(root, "OpponentBar", {0.5f, 1}, -170, 76, Colors::NightLight);
    Bar(root, "OtherHands", {0.5f, 1}, -258, 72, Colors::NightLight.WithAlpha(0.6f));
    Bar(root, "MyHands", {0.5f, 0}, 240, 124, Colors::NightLight.WithAlpha(0.6f));
    Bar(root, "MyBar", {0.5f, 0}, 140, 76, Colors::Moon);

    Node& board = root.AddChild("Board").Place({0.5f, 0.5f}, {0, -10}, BoardSize);
    Ui::Fill(board, Color::White(), "Board/Board").SetRaycastTarget(false);
    // The margins leave 392 by 672, so a cell is about 130.7 wide and 134.4 high.
    const Vec2 cell{(BoardSize.x - 2 * BoardMargin) / 3, (BoardSize.y - 2 * BoardMargin) / 5};
    for (int i = 0; i < 15; ++i) {
        const float column = static_cast<float>(i % 3), row = static_cast<float>(i / 3);
        // Positions are cell centres measured from the board's centre with y upwards: cell 0 lies
        // at about (-130.7, 268.8) and cell 14 at (130.7, -268.8).
        const Vec2 at{-BoardSize.x / 2 + BoardMargin + cell.x * (column + 0.5f),
                      BoardSize.y / 2 - BoardMargin - cell.y * (row + 0.5f)};
        Node& node = board.AddChild(fmt::format("Cell{}", i)).Place({0.5f, 0.5f}, at, cell);
        stage.cells[i] = &node;
        if (!Position[i]) continue;
        Node& piece = node.AddChild("Piece").Place({0.5f, 0.5f}, {0, 0}, {108, 118});
        auto& image = Ui::Fill(piece, Color::White(), std::string("Piece/") + Position[i]);
        image.SetPreserveAspect(true);
        image.SetRaycastTarget(false);
        // The opponent's pieces point at the local player.
        if (i < 6) piece.SetRotation(180);
    }

    stage.raycastBlocker = &Ui::Fill(Ui::Stretched(root, "RaycastBlocker"), Color::Clear());
    stage.overlays = IngameOverlays::BuildAll(root);
    // This closure and leaveRoom below refer to the stage itself, so they must not run once it is
    // gone.
    stage.overlays.turnTick->isPlaying = [&stage] { return stage.isPlaying; };
    IngameResult& result = *stage.overlays.result;
    result.gameLog = &stage.gameLog;
    result.raycastBlocker = stage.raycastBlocker;
    result.leaveRoom = [&stage] { ++stage.leaveCount; };
    return stage;
}
