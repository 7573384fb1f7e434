/*
 * Builds the match screen's node tree and wires its widgets into one IngameView, which the caller
 * gets back. BuildIngame collects the piece pictures once, then lets the helpers make the two
 * player bars, the two hand rows and the 15 cells, and stores what they return in the view's
 * fields. Cells, hands and slots keep a pointer back to the view, so it has to be created before
 * them. The order of the AddChild calls matters too: later siblings draw over earlier ones, which
 * is why the drag ghost, the touch catcher and the overlays come last.
 */
#include "ingame/IngameScene.h"

#include <fmt/format.h>

#include "platform/Services.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/ScrollView.h"
#include "shell/AnimationRelays.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"

using platform::Alignment;
using platform::Clip;
using platform::Color;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace IngameScene {

namespace {

// The order here becomes the index order of Pictures::faces and so of each view's pieceSprite:
// Villager is 0, King 1, Wolf 4. Reordering the names changes which face an index shows.
const char* const KindNames[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};

constexpr Vec2 BoardSize{450, 700};
constexpr float BoardMargin = 16;
constexpr Vec2 PieceSize{118, 128};
constexpr int32_t HandSlots = 12;
constexpr float MyHandSlot = 160;    // the local row shows four pieces and a part of the fifth
constexpr float OtherHandSlot = 58;  // the opponent's row shows every piece he can hold

// Decoration only: with the raycast target off, a touch passes through to the button or drag
// handle beneath. Images that must catch touches, such as the cell highlight and the touch
// catcher, call Ui::Fill directly instead.
platform::Image& Picture(Node& node, std::string_view picture, Color color = Color::White()) {
    platform::Image& image = Ui::Fill(node, color, picture);
    image.SetRaycastTarget(false);
    return image;
}

// One set serves all cells and both hand rows. The pointers do not own the pictures, which come
// from the scene's picture service and have to outlive the views.
struct Pictures {
    std::vector<const platform::Picture*> faces;
    const platform::Picture* back = nullptr;
    const platform::Picture* wolf = nullptr;
};

void SetPictures(PieceView& view, const Pictures& pictures) {
    view.pieceSprite = pictures.faces;
    view.defaultSprite = pictures.back;
    view.wolfShowing = pictures.wolf;
}

// A player's bar: the name on its panel and the clock on its own, pulsing while it counts down.
struct Bar {
    platform::Image* nameImage = nullptr;
    platform::Text* name = nullptr;
    platform::Image* timerImage = nullptr;
    platform::Text* timer = nullptr;
    platform::Animator* anim = nullptr;
    AnimationAction* action = nullptr;
};

// The y offset is measured from the anchored edge, so the opponent's bar at the top passes -170
// and the local one at the bottom passes 140. The name panel (440) and the clock panel (240) leave
// a gap of 20 in the 700 wide bar.
Bar MakeBar(Node& root, std::string name, Vec2 anchor, float y) {
    Bar bar;
    Node& node = root.AddChild(std::move(name)).Place(anchor, {0, y}, {700, 76});
    Node& namePanel = node.AddChild("NamePanel").Place({0, 0.5f}, {220, 0}, {440, 76});
    bar.nameImage = &Picture(namePanel, "UI/RoundRect", Colors::NightLight);
    bar.name = &Ui::Label(namePanel, "Name", "", 34, Color::White(), Alignment::MiddleLeft);
    bar.name->GetNode().Stretch({24, 16, 0, 0});
    Ui::NameLabel(*bar.name, 34.f);
    bar.name->SetBold(true);
    Node& timerPanel = node.AddChild("TimerPanel").Place({1, 0.5f}, {-120, 0}, {240, 76});
    bar.timerImage = &Picture(timerPanel, "UI/RoundRect", Colors::NightLight);
    // The clips below find this label by the name "Timer", so renaming the node means changing
    // both clips.
    Node& label = Ui::Stretched(timerPanel, "Timer");
    bar.timer = &label.AddComponent<platform::Text>("02:00", 44, Color::White());
    bar.timer->SetBold(true);
    bar.action = &timerPanel.AddComponent<AnimationAction>();
    // Each one-second pass starts the label at 1.25 times its size and settles it to 1 within 0.35
    // seconds, while the event at time 0 runs the action once per pass. The lambda captures the
    // component pointer, not `bar`, which is a local and gone after the return.
    Clip countDown(1.f);
    countDown.SetLoop()
        .Scale("Timer", 1.25f, 1.f, 0, 0.35f, platform::Ease::OutQuad)
        .AddEvent(0, [action = bar.action] { action->Execute(); });
    // Holds the scale at 1, so a label caught in mid-pulse returns to its normal size when the
    // clock leaves CountDown.
    Clip idle(0.01f);
    idle.Scale("Timer", 1.f, 1.f, 0, 0.01f);
    bar.anim = &timerPanel.AddComponent<platform::Animator>();
    bar.anim->AddState("Idle", std::move(idle)).AddState("CountDown", std::move(countDown));
    return bar;
}

// A board cell: the last-move mark under the piece, the piece (its button and drag handle), the selection
// mark and the highlight over it.
PieceView& MakeCell(IngameView& view, Node& board, int32_t index, const Pictures& pictures) {
    // Three columns by five rows inside the margin: 418 / 3 is about 139.3 wide and 668 / 5 =
    // 133.6 high.
    const Vec2 cell{(BoardSize.x - 2 * BoardMargin) / 3, (BoardSize.y - 2 * BoardMargin) / 5};
    const float column = static_cast<float>(index % 3), row = static_cast<float>(index / 3);
    // The cell's centre measured from the board's centre, with y pointing up, so row 0 is the top
    // row. Index 7 is column 1, row 2 and lands on {0, 0}; index 0 lands at about {-139.3, 267.2}.
    const Vec2 at{-BoardSize.x / 2 + BoardMargin + cell.x * (column + 0.5f),
                  BoardSize.y / 2 - BoardMargin - cell.y * (row + 0.5f)};
    Node& node = board.AddChild(fmt::format("Cell{}", index)).Place({0.5f, 0.5f}, at, cell);
    auto& piece = node.AddComponent<PieceView>();
    piece.ingameView = &view;
    piece.viewIndex = index;
    SetPictures(piece, pictures);
    piece.hitEffect = IngameOverlays::HitEffectTemplate();
    piece.moveEffect = IngameOverlays::MoveEffectTemplate();

    Node& last = Ui::Stretched(node, "LastMoved", {4, 4, 4, 4});
    piece.lastMoved = &Picture(last, "Mark/LastMoved");
    last.SetActive(false);

    Node& image = node.AddChild("Piece").Place({0.5f, 0.5f}, {0, 0}, PieceSize);
    piece.pieceImage = &image.AddComponent<platform::Image>();
    piece.pieceImage->SetPreserveAspect(true);
    // A cell starts without a piece, so the image stays off until one is to be drawn.
    piece.pieceImage->SetEnabled(false);
    piece.pieceButton = &image.AddComponent<platform::Button>();
    // All the look's colours are white, so the button never tints the piece's picture.
    piece.pieceButton->SetLook({Color::White(), Color::White(), Color::White()});
    image.AddComponent<PieceDragHandle>().owner = &piece;

    Node& selected = Ui::Stretched(node, "Selected");
    piece.selectedImage = &Picture(selected, "Mark/Selected");
    selected.SetActive(false);

    // Added last so that it lies over the piece; its own button then gets the touch instead of the
    // piece's button.
    Node& highlight = Ui::Stretched(node, "Highlight");
    auto& button = highlight.AddComponent<SelectedHighlightButton>();
    button.ingameView = &view;
    button.highlight = &Ui::Fill(highlight, Color::White(), "Mark/Highlight");
    button.button = &highlight.AddComponent<platform::Button>();
    piece.selectedHighlightButton = &button;
    return piece;
}

// A hand row of HandSlots slots; the local one scrolls sideways in a viewport.
HandView& MakeHand(IngameView& view, Node& root, bool mine, float y, const Pictures& pictures) {
    const float slotWidth = mine ? MyHandSlot : OtherHandSlot;
    const Vec2 size{700, mine ? 124.f : 72.f};
    Node& node = root.AddChild(mine ? "MyHands" : "OtherHands").Place({0.5f, mine ? 0.f : 1.f}, {0, y}, size);
    Picture(node, "UI/RoundRect", Colors::NightLight.WithAlpha(0.6f));
    auto& hand = node.AddComponent<HandView>();
    hand.ingameView = &view;
    hand.isMine = mine;

    Node& viewport = Ui::Stretched(node, "Viewport", {6, 6, 0, 0});
    Node* content = &viewport;
    // Only the local row gets a scroll view. The opponent's slots hang directly on the viewport,
    // and his hand's scroll and slotWidth are not set here.
    if (mine) {
        auto& scroll = viewport.AddComponent<platform::ScrollView>();
        scroll.SetDirections(false, true);
        content = &viewport.AddChild("Content");
        // Pinned to the viewport's left edge at full height. The starting width is the viewport's
        // own, 700 - 12 = 688, while the 12 local slots reach to 12 * 160 = 1920.
        content->SetAnchors({0, 0}, {0, 1}).SetPivot({0, 0.5f}).SetOffsets({0, 0}, {size.x - 12, 0});
        scroll.SetContent(content);
        hand.scroll = &scroll;
        hand.slotWidth = slotWidth;
    }
    // All slots are built up front, whatever the hand holds, and handPieces[b] is the view with
    // viewIndex b. In the local row slot 4 spans 640 to 800, so 48 units of it show before the
    // viewport ends at 688.
    for (int32_t b = 0; b < HandSlots; ++b) {
        Node& slot = content->AddChild(fmt::format("Slot{}", b));
        slot.SetAnchors({0, 0}, {0, 1})
            .SetPivot({0, 0.5f})
            .SetOffsets({slotWidth * static_cast<float>(b), 4}, {slotWidth * static_cast<float>(b + 1), -4});
        auto& piece = slot.AddComponent<HandPieceView>();
        piece.ingameView = &view;
        piece.viewIndex = b;
        piece.isMine = mine;
        piece.pieceSize = 0.8f;
        piece.selectedSize = 1.1f;
        SetPictures(piece, pictures);
        // The piece and its mark keep a piece's proportions in the wide slot.
        Node& frame = slot.AddChild("Frame").Place({0.5f, 0.5f}, {0, 0}, mine ? Vec2{96, 104} : Vec2{52, 58});
        Node& selected = Ui::Stretched(frame, "Selected");
        piece.selectedImage = &Picture(selected, "Mark/Selected");
        selected.SetActive(false);
        Node& image = Ui::Stretched(frame, "Piece");
        piece.pieceImage = &image.AddComponent<platform::Image>();
        piece.pieceImage->SetPreserveAspect(true);
        // Only the local pieces get a button and a drag handle, so pieceButton is not set for the
        // opponent's slots and code shared by both rows has to allow for that.
        if (mine) {
            piece.pieceButton = &image.AddComponent<platform::Button>();
            piece.pieceButton->SetLook({Color::White(), Color::White(), Color::White()});
            auto& drag = image.AddComponent<PieceDragHandle>();
            drag.owner = &piece;
            drag.handSlot = b;
        } else {
            piece.pieceImage->SetRaycastTarget(false);
        }
        hand.handPieces.push_back(&piece);
    }
    if (mine) {
        // Hints that the row holds more than it shows.
        for (int side = 0; side < 2; ++side) {
            Node& icon = node.AddChild(side == 0 ? "ScrollLeft" : "ScrollRight")
                             .Place({side == 0 ? 0.f : 1.f, 0.5f}, {side == 0 ? 2.f : -2.f, 0}, {30, 86});
            Picture(icon, "UI/RoundRect", Colors::Moon);
            Ui::Label(icon, "Glyph", side == 0 ? "‹" : "›", 44, Colors::Ink).GetNode().Stretch();
            icon.SetActive(false);
            // The left hint is stored first, so scrollIcons[0] is left and scrollIcons[1] is
            // right. Both start hidden.
            view.scrollIcons.push_back(&icon);
        }
    }
    return hand;
}

}  // namespace

IngameView& BuildIngame(Node& screens) {
    // The service is reached through the scene, so `screens` must already belong to one.
    platform::Pictures& art = screens.GetScene().GetServices().GetPictures();
    Pictures pictures;
    for (const char* kind : KindNames) pictures.faces.push_back(art.Get(std::string("Piece/") + kind));
    pictures.back = art.Get("Piece/Back");
    pictures.wolf = art.Get("Piece/WolfShowing");

    Node& root = ShellScene::ScreenRoot(screens, "Ingame");
    auto& view = root.AddComponent<IngameView>();

    const Bar opponent = MakeBar(root, "OpponentBar", {0.5f, 1}, -170);
    view.opponentNameImage = opponent.nameImage;
    view.opponentNameLabel = opponent.name;
    view.opponentTimerImage = opponent.timerImage;
    view.opponentTimerLabel = opponent.timer;
    view.opponentTimerAnim = opponent.anim;
    view.opponentTimerAction = opponent.action;
    view.otherHands = &MakeHand(view, root, false, -258, pictures);

    // The board; the player who moves second sees it turned.
    Node& board = root.AddChild("Board").Place({0.5f, 0.5f}, {0, -6}, BoardSize);
    Picture(board, "Board/Board");
    view.gameBoardObject = &board;
    // Filled in index order, so pieceViews[i] is the cell with viewIndex i.
    for (int32_t i = 0; i < 15; ++i) view.pieceViews.push_back(&MakeCell(view, board, i, pictures));

    // Positions on the 1334 high canvas are tight: this row covers 178 to 302 from the bottom, the
    // board starts at 311 and the bar below ends at 178. Moving or resizing one means checking its
    // neighbours.
    view.myHands = &MakeHand(view, root, true, 240, pictures);
    const Bar mine = MakeBar(root, "MyBar", {0.5f, 0}, 140);
    view.myNameImage = mine.nameImage;
    view.myNameLabel = mine.name;
    view.myTimerImage = mine.timerImage;
    view.myTimerLabel = mine.timer;
    view.myTimerAnim = mine.anim;
    view.myTimerAction = mine.action;

    platform::Button& help =
        ShellScene::RoundGlyphButton(root, "HelpButton", "?", Colors::NightLight, Colors::Moon, 76);
    help.GetNode().Place({0, 1}, {64, -60}, {76, 76});
    view.openHelpButton = &help;
    ShellScene::BuildSurrenderButton(root);

    Node& ghost = root.AddChild("DragGhost").Place({0.5f, 0.5f}, {0, 0}, PieceSize * 1.1f);
    // Its picture is empty for now. Having no raycast target matters here, since the ghost would
    // otherwise take the touches meant for the cell under it.
    view.dragGhost = &Picture(ghost, {});
    view.dragGhost->SetPreserveAspect(true);
    ghost.SetActive(false);

    // Catches every touch until the match starts.
    view.raycastBlocker = &Ui::Fill(Ui::Stretched(root, "RaycastBlocker"), Color::Clear());
    // Built after the touch catcher, so the overlays lie above it.
    view.overlays = IngameOverlays::BuildAll(root);
    return view;
}

}  // namespace IngameScene
