/*
 * Builds the layout screen: six setup cells, a tray of six piece buttons, the texts and the
 * buttons around them. The builder fills the vectors and pointers of the PutPieceView it returns,
 * and the view later finds everything by position: a cell by its slot, a picture, tray button or
 * animator by its piece id. PutPieceView::OnCreate attaches handlers only to widgets it finds in
 * those fields, so they have to be filled before it runs.
 */
#include "online/PutPieceScene.h"

#include <fmt/format.h>

#include "platform/Animator.h"
#include "platform/Services.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"

using Const::LocalizeKey;
using platform::Alignment;
using platform::Color;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace PutPieceScene {

namespace {

// The position is the piece id, so the order must follow the piece kinds. The names also complete
// the picture paths, such as "Piece/King" for id 1.
const char* const KindNames[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
constexpr Vec2 CellSize{150, 160};
constexpr Vec2 PieceSize{120, 132};
constexpr Vec2 TraySize{104, 114};

// A setup cell: a wooden square, the placed piece, and the highlight button over it.
PutPieceBoard& SetupCell(Node& area, int32_t slot) {
    // Slots run left to right, three to a row, centred on the board with gaps of 12. Slot 0 lands
    // at (-162, 86) and slot 4, in column 1 of row 1, at (0, -86).
    const float column = static_cast<float>(slot % 3), row = static_cast<float>(slot / 3);
    Node& node = area.AddChild(fmt::format("Cell{}", slot))
                     .Place({0.5f, 0.5f},
                            {(column - 1) * (CellSize.x + 12), (0.5f - row) * (CellSize.y + 12)}, CellSize);
    Ui::Fill(node, Color::Hex("#E8BD7A"), "UI/RoundRect");
    auto& cell = node.AddComponent<PutPieceBoard>();
    cell.button = &node.AddComponent<platform::Button>();
    Node& piece = node.AddChild("Piece").Place({0.5f, 0.5f}, {0, 0}, PieceSize);
    cell.image = &piece.AddComponent<platform::Image>();
    cell.image->SetPreserveAspect(true);
    // The picture lies over the cell's button and must not take the touches meant for it.
    cell.image->SetRaycastTarget(false);
    // Hidden until PutPieceBoard::SetSprite gets a picture, since a new cell is empty.
    cell.image->SetEnabled(false);
    Node& highlight = Ui::Stretched(node, "Highlight");
    Ui::Fill(highlight, Color::White(), "Mark/Highlight").SetPreserveAspect(true);
    cell.highlightButton = &highlight.AddComponent<platform::Button>();
    // While active, the highlight covers the cell and takes its touches, so it starts inactive and
    // appears only when the cell is offered.
    highlight.SetActive(false);
    return cell;
}

// A tray button: the piece picture, lifted and enlarged while it is picked.
PutPiece& TrayPiece(Node& tray, int32_t id, const platform::Picture* picture, platform::Animator*& animator) {
    // Two rows of three, 164 apart: id 0 lands at (-164, 70) and id 4 at (0, -70).
    const float x = (static_cast<float>(id % 3) - 1) * (TraySize.x + 60);
    const float y = id < 3 ? 70.f : -70.f;
    Node& node = tray.AddChild(fmt::format("Piece{}", id)).Place({0.5f, 0.5f}, {x, y}, TraySize);
    auto& image = node.AddComponent<platform::Image>();
    image.SetPicture(picture);
    image.SetPreserveAspect(true);
    auto& piece = node.AddComponent<PutPiece>();
    piece.id = id;
    piece.button = &node.AddComponent<platform::Button>();
    platform::Clip unselected(0.12f);
    // The empty name addresses the animator's own node, so the whole button is scaled.
    unselected.Scale("", 1.15f, 1.0f, 0, 0.12f);
    platform::Clip selected(0.16f);
    selected.Scale("", 1.0f, 1.15f, 0, 0.16f, platform::Ease::OutBack);
    auto& anim = node.AddComponent<platform::Animator>();
    // The trigger names are the strings PutPieceView::Trigger passes and must stay equal to them.
    // Both transitions start from any state, so a piece can be raised or lowered whatever it is
    // playing.
    anim.AddState("UnSelected", std::move(unselected))
        .AddState("Selected", std::move(selected))
        .AddTransition(std::string(platform::Animator::AnyState), "Selected", "Selected")
        .AddTransition(std::string(platform::Animator::AnyState), "UnSelected", "UnSelected");
    // Hands the animator back through the caller's slot, as the return value is already the piece.
    animator = &anim;
    return piece;
}

}  // namespace

PutPieceView& BuildPutPiece(Node& screens) {
    platform::Pictures& pictures = screens.GetScene().GetServices().GetPictures();
    Node& root = ShellScene::ScreenRoot(screens, "PutPiece");
    auto& view = root.AddComponent<PutPieceView>();
    // Filled before the tray is built, which reads the pictures by id.
    for (const char* kind : KindNames)
        view.pieceSprites.push_back(pictures.Get(std::string("Piece/") + kind));

    view.title =
        &ShellScene::TitleLabel(root, DataManagerComponent::Texts().GetText(LocalizeKey::PutPieceViewTitle));
    platform::Button& back =
        ShellScene::RoundGlyphButton(root, "ToTitleButton", "‹", Colors::NightLight, Colors::Moon, 88);
    back.GetNode().Place({0, 1}, {70, -70}, {88, 88});
    view._toTitleViewButton = &back;
    platform::Button& help =
        ShellScene::RoundGlyphButton(root, "HelpButton", "?", Colors::NightLight, Colors::Moon, 88);
    help.GetNode().Place({1, 1}, {-70, -70}, {88, 88});
    view._openPieceHelpButton = &help;
    view.description =
        &Ui::LocalizedLabel(root, "Description", LocalizeKey::PutPieceViewDescription, 30, Colors::Mist);
    view.description->GetNode().Place({0.5f, 1}, {0, -190}, {660, 100});
    view.description->SetLineSpacing(1.15f);

    // The two home rows: the front row (slots 0-2) faces the opponent, above the back row (3-5).
    Node& area = root.AddChild("Board").Place({0.5f, 1}, {0, -440}, {520, 360});
    Ui::Fill(area, Color::Hex("#6B4423"), "UI/RoundRect").SetRaycastTarget(false);
    // Pushed in slot order, because the view uses the position in `boards` as the cell index.
    for (int32_t slot = 0; slot < PieceSetup::SlotCount; ++slot)
        view.boards.push_back(&SetupCell(area, slot));

    Node& tray = root.AddChild("Tray").Place({0.5f, 0}, {0, 470}, {600, 300});
    Ui::Fill(tray, Colors::NightLight.WithAlpha(0.6f), "UI/RoundRect").SetRaycastTarget(false);
    // Sized in advance because TrayPiece writes each animator through a reference to the slot of
    // its id.
    view.piecesAnim.resize(6, nullptr);
    for (int32_t id = 0; id < 6; ++id)
        view.pieces.push_back(&TrayPiece(tray, id, view.pieceSprites[static_cast<size_t>(id)],
                                         view.piecesAnim[static_cast<size_t>(id)]));

    // Starts empty; PutPieceView::ShowMatchButton writes the count.
    view.countText = &Ui::Label(root, "CountText", "", 30, Colors::Mist);
    view.countText->GetNode().Place({0.5f, 0}, {0, 280}, {300, 60});

    Ui::CaptionButton match =
        Ui::LocalizedButton(root, "MatchButton", LocalizeKey::OK, Colors::Moon, Colors::Ink, 40);
    match.node->Place({0.5f, 0}, {0, 160}, {420, 110});
    view._toMatchLoadingViewButton = match.button;
    // The view dims and locks the match button through this group.
    view.buttonCanvasGroup = &match.node->AddComponent<platform::Group>();
    return view;
}

}  // namespace PutPieceScene
