/*
 * Builds the node trees of the replay and history screens and gives their views pointers to the
 * widgets they will drive. BuildGameRecord lays out player bars, hand rows, board cells and step
 * buttons through small helpers, so both sides get the same parts at different anchors.
 * BuildResult makes an empty scrolling list and stores ResultCellTemplate in its view, which runs
 * it for each saved game when opened. Positions count from an anchor with y growing upwards, so
 * offsets from the top edge are negative. Pieces, hand slots and the ending panel start hidden.
 */
#include "records/RecordsScene.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/Services.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/ScrollView.h"
#include "rules/GameBoard.h"
#include "shell/DataManagerComponent.h"
#include "shell/LocalizeData.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"
#include "shell/UserIcon.h"

using Const::LocalizeKey;
using platform::Alignment;
using platform::Color;
using platform::Node;
using platform::Vec2;
namespace Colors = Ui::Colors;

namespace RecordsScene {

namespace {

// Board and cells: the board picture has a margin of 24 of its 720 x 1200 pixels round the 3 x 5 cells.
constexpr Vec2 BoardSize{396, 660};
// The margin scaled to the layout size: 24 x 396 / 720 = 13.2. One factor serves both axes because
// 396 x 660 and 720 x 1200 have the same shape; changing one side of BoardSize alone would shift
// the cells off the picture.
constexpr float BoardMargin = 24.f * BoardSize.x / 720.f;
constexpr Vec2 PieceSize{104, 114};
// Hand slots: a side can hold every piece but its own King.
constexpr int HandSlots = 11;
constexpr Vec2 HandSlotSize{58, 64};

// Indexed by piece kind, so the order must match the kind numbers and the length must cover
// RecordCellView::sprites: kind 4 gives "Piece/Wolf".
const char* const KindNames[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};

// The pictures every cell and slot draws from.
void SetPictures(RecordCellView& view, platform::Pictures& pictures) {
    for (size_t k = 0; k < view.sprites.size(); ++k)
        view.sprites[k] = pictures.Get(std::string("Piece/") + KindNames[k]);
    view.wolfShowing = pictures.Get("Piece/WolfShowing");
    view.defaultSprite = pictures.Get("Piece/Back");
}

// A cell or slot node with its piece picture on a child, so that the picture turns on its own.
RecordCellView& CellView(Node& node, Vec2 pieceSize, int32_t index, platform::Pictures& pictures) {
    auto& view = node.AddComponent<RecordCellView>();
    view.index = index;
    Node& piece = node.AddChild("Piece").Place({0.5f, 0.5f}, {0, 0}, pieceSize);
    view.pieceImage = &piece.AddComponent<platform::Image>();
    view.pieceImage->SetPreserveAspect(true);
    view.pieceImage->SetRaycastTarget(false);
    // Hidden until RecordCellView::UpdateView enables it, once there is a piece to show.
    view.pieceImage->SetEnabled(false);
    SetPictures(view, pictures);
    return view;
}

// A row of hand slots centred at `y` below the top (negative) or above the bottom (positive) edge.
std::vector<RecordCellView*> HandRow(Node& root, std::string name, Vec2 anchor, float y,
                                     platform::Pictures& pictures) {
    Node& row = root.AddChild(std::move(name)).Place(anchor, {0, y}, {700, 76});
    Ui::Fill(row, Colors::NightLight.WithAlpha(0.6f), "UI/RoundRect").SetRaycastTarget(false);
    std::vector<RecordCellView*> slots;
    const float step = HandSlotSize.x + 4;
    // The centre of the left-most slot, chosen so that the row is centred: the step is 62, so
    // eleven slots run from -310 to 310. With half a slot added the row reaches 339, inside the
    // 350 that half its background allows; wider or extra slots must still fit there.
    const float left = -step * (HandSlots - 1) / 2.f;
    for (int k = 0; k < HandSlots; ++k) {
        Node& slot = row.AddChild(fmt::format("Hand{}", k))
                         .Place({0.5f, 0.5f}, {left + step * static_cast<float>(k), 0}, HandSlotSize);
        slots.push_back(&CellView(slot, HandSlotSize, k, pictures));
        // Unused slots are switched off as whole nodes. RecordCellView::UpdateView enables the
        // picture and not the node, so whoever fills a slot must activate it as well.
        slot.SetActive(false);
    }
    return slots;
}

// A player's name and clock on two coloured backgrounds.
struct PlayerBar {
    platform::Image* nameImage = nullptr;
    platform::Text* nameLabel = nullptr;
    platform::Image* timerImage = nullptr;
    platform::Text* timerLabel = nullptr;
};

PlayerBar MakePlayerBar(Node& root, std::string name, Vec2 anchor, float y) {
    PlayerBar bar;
    Node& node = root.AddChild(std::move(name)).Place(anchor, {0, y}, {700, 72});
    // The 700 wide bar is split into a name part from 0 to 460 and a clock part from 480 to 700,
    // which leaves a gap of 20.
    Node& nameBack = node.AddChild("Name").Place({0, 0.5f}, {230, 0}, {460, 72});
    bar.nameImage = &Ui::Fill(nameBack, Colors::NightLight, "UI/RoundRect");
    bar.nameImage->SetRaycastTarget(false);
    bar.nameLabel = &Ui::Label(nameBack, "Label", "", 32, Color::White());
    Ui::NameLabel(*bar.nameLabel, 32.f);
    bar.nameLabel->GetNode().Stretch({20, 20, 0, 0});
    bar.nameLabel->SetBold(true);
    Node& timerBack = node.AddChild("Timer").Place({1, 0.5f}, {-110, 0}, {220, 72});
    bar.timerImage = &Ui::Fill(timerBack, Colors::NightLight, "UI/RoundRect");
    bar.timerImage->SetRaycastTarget(false);
    bar.timerLabel =
        &Ui::Stretched(timerBack, "Label").AddComponent<platform::Text>("02:00", 38, Color::White());
    bar.timerLabel->SetBold(true);
    return bar;
}

// Scales the board to the height left between the rows above and below it, so that taller screens show a
// larger board.
class FitBoard : public platform::Component {
  public:
    FitBoard(float top, float bottom) : reservedTop(top), reservedBottom(bottom) {}

  protected:
    // Takes the scale from the parent's size at layout time, and the tighter of height and width
    // decides. In a 750 x 1334 parent with 300 and 338 reserved, the height gives 696 / 660 = 1.05
    // and the width 710 / 396 = 1.79, so the board is drawn at 1.05. The limits 0.6 and 1.6 hold
    // whatever the parent's size.
    void OnLayout() override {
        Node& node = GetNode();
        const Vec2 room = node.Parent()->Size();
        const float scale = std::clamp(
            std::min((room.y - reservedTop - reservedBottom) / BoardSize.y, (room.x - 40) / BoardSize.x),
            0.6f, 1.6f);
        node.SetScale(scale);
        // Centres the board in the free room rather than on the screen: 338 below and 300 above
        // put it 19 above the middle.
        node.SetPosition({0, (reservedBottom - reservedTop) / 2});
    }

  private:
    float reservedTop;
    float reservedBottom;
};

platform::Button& BackButton(Node& root) {
    platform::Button& back =
        ShellScene::RoundGlyphButton(root, "TitleButton", "‹", Colors::NightLight, Colors::Moon, 88);
    back.GetNode().Place({0, 1}, {70, -70}, {88, 88});
    return back;
}

}  // namespace

// Creates the view first and fills its pointers as the parts appear. The vectors cells, myHands
// and otherHands are filled in index order, so a position in the vector equals
// RecordCellView::index.
GameRecordView& BuildGameRecord(Node& screens) {
    platform::Pictures& pictures = screens.GetScene().GetServices().GetPictures();
    Node& root = ShellScene::ScreenRoot(screens, "GameRecord");
    auto& view = root.AddComponent<GameRecordView>();
    ShellScene::TitleLabel(root, DataManagerComponent::Texts().GetText(LocalizeKey::Record));
    view.titleButton = &BackButton(root);
    Ui::CaptionButton toggle =
        Ui::RoundButton(root, "ToggleButton", "", Colors::NightLight, Colors::Mist, 24);
    toggle.node->Place({1, 1}, {-125, -70}, {210, 76});
    view.toggleButton = toggle.button;
    view.toggleLabel = toggle.label;

    // The opponent above the board, the player below.
    const PlayerBar opponent = MakePlayerBar(root, "OpponentBar", {0.5f, 1}, -166);
    view.opponentNameImage = opponent.nameImage;
    view.opponentNameLabel = opponent.nameLabel;
    view.opponentTimerImage = opponent.timerImage;
    view.opponentTimerLabel = opponent.timerLabel;
    view.otherHands = HandRow(root, "OtherHands", {0.5f, 1}, -252, pictures);

    Node& board = root.AddChild("Board").Place({0.5f, 0.5f}, {0, 0}, BoardSize);
    Ui::Fill(board, Color::White(), "Board/Board").SetRaycastTarget(false);
    // Room kept for the rows: the opponent's hands end 252 + 38 = 290 below the top and the
    // player's 290 + 38 = 328 above the bottom, so 300 and 338 leave a gap of 10. Change these
    // together with the row positions.
    board.AddComponent<FitBoard>(300.f, 338.f);
    view.gameBoardObject = &board;
    // The cell size is the board less its two margins: (396 - 26.4) / 3 = 123.2 wide and (660 -
    // 26.4) / 5 = 126.72 high, a little more than PieceSize.
    const Vec2 cell{(BoardSize.x - 2 * BoardMargin) / 3, (BoardSize.y - 2 * BoardMargin) / 5};
    for (int32_t i = 0; i < GameBoard::countCell; ++i) {
        const float column = static_cast<float>(i % 3), row = static_cast<float>(i / 3);
        // The added half puts the node at the middle of its cell. Cells count left to right from
        // the top row, so y falls as the row grows: cell 0 lies at (-123.2, 253.44), and cell 5,
        // column 2 of row 1, at (123.2, 126.72).
        const Vec2 at{-BoardSize.x / 2 + BoardMargin + cell.x * (column + 0.5f),
                      BoardSize.y / 2 - BoardMargin - cell.y * (row + 0.5f)};
        Node& node = board.AddChild(fmt::format("Cell{}", i)).Place({0.5f, 0.5f}, at, cell);
        view.cells.push_back(&CellView(node, PieceSize, i, pictures));
    }

    view.myHands = HandRow(root, "MyHands", {0.5f, 0}, 290, pictures);
    const PlayerBar mine = MakePlayerBar(root, "MyBar", {0.5f, 0}, 204);
    view.myNameImage = mine.nameImage;
    view.myNameLabel = mine.nameLabel;
    view.myTimerImage = mine.timerImage;
    view.myTimerLabel = mine.timerLabel;

    // The step buttons with the move counters under them.
    Ui::CaptionButton back = Ui::RoundButton(root, "BackButton", "◀", Colors::Moon, Colors::Ink, 34);
    back.node->Place({0.5f, 0}, {-150, 110}, {260, 84});
    view.backButton = back.button;
    Ui::CaptionButton forward = Ui::RoundButton(root, "ForwardButton", "▶", Colors::Moon, Colors::Ink, 34);
    forward.node->Place({0.5f, 0}, {150, 110}, {260, 84});
    view.forwardButton = forward.button;
    view.backHandLabel = &Ui::Label(root, "BackHandLabel", "", 28, Colors::Mist);
    view.backHandLabel->GetNode().Place({0.5f, 0}, {-150, 44}, {260, 40});
    view.nextHandLabel = &Ui::Label(root, "NextHandLabel", "", 28, Colors::Mist);
    view.nextHandLabel->GetNode().Place({0.5f, 0}, {150, 44}, {260, 40});

    // How the game ended, over the middle of the board once the last move is shown.
    Node& ending = root.AddChild("Ending").Place({0.5f, 0.5f}, {0, 0}, {460, 230});
    Ui::Fill(ending, Color{0.05f, 0.07f, 0.12f, 0.82f}, "UI/RoundRect").SetRaycastTarget(false);
    view.endingLabel = &Ui::Stretched(ending, "Label", {16, 16, 12, 12})
                            .AddComponent<platform::Text>("", 40, Color::Hex("#FFF4D6"));
    view.endingLabel->SetBold(true);
    view.endingPanel = &ending;
    ending.SetActive(false);

    view.highlightColor = Colors::Moon;
    view.unHighlightColor = Colors::NightLight;
    return view;
}

// Returns a recipe, not a row: the function captures nothing and finds the pictures through the
// parent it is given, so the view can keep it and run it many times.
platform::NodeTemplate ResultCellTemplate() {
    return [](Node& parent) -> Node& {
        platform::Pictures& pictures = parent.GetScene().GetServices().GetPictures();
        Node& row = parent.AddChild("ResultCell");
        row.SetSizeDelta({680, 150});
        // The background keeps taking presses, unlike the icon and the mark laid over it, so that
        // the whole row acts as the button.
        Ui::Fill(row, Colors::NightLight, "UI/RoundRect");
        auto& cell = row.AddComponent<ResultCell>();
        cell.toRecordButton = &row.AddComponent<platform::Button>();

        Node& icon = row.AddChild("UserIcon").Place({0, 0.5f}, {85, 0}, {110, 110});
        Ui::Fill(icon, Color::White()).SetRaycastTarget(false);
        icon.AddComponent<platform::Outline>(Color{0, 0, 0, 0.45f}, Vec2{6, -6});
        cell.userIcon = &icon.AddComponent<UserIcon>();

        cell.nameLabel = &Ui::Label(row, "NameLabel", "", 32, Color::White(), Alignment::MiddleLeft);
        Ui::NameLabel(*cell.nameLabel, 32.f);
        cell.nameLabel->SetBold(true);
        cell.nameLabel->GetNode().Place({0, 0.5f}, {370, 26}, {360, 50});
        cell.rateLabel = &Ui::Label(row, "RateLabel", "", 28, Colors::Mist, Alignment::MiddleLeft);
        cell.rateLabel->GetNode().Place({0, 0.5f}, {370, -30}, {360, 46});

        Node& mark = row.AddChild("WinImage").Place({1, 0.5f}, {-80, 0}, {110, 110});
        cell.winImage = &Ui::Fill(mark, Color::White());
        cell.winImage->SetPreserveAspect(true);
        cell.winImage->SetRaycastTarget(false);
        cell.winSprite = pictures.Get("Mark/Win");
        cell.loseSprite = pictures.Get("Mark/Lose");
        return row;
    };
}

ResultView& BuildResult(Node& screens) {
    Node& root = ShellScene::ScreenRoot(screens, "Result");
    auto& view = root.AddComponent<ResultView>();
    ShellScene::TitleLabel(root, DataManagerComponent::Texts().GetText(LocalizeKey::ResultViewTitle));
    view.titleButton = &BackButton(root);

    // The list scrolls under the heading; the bar beside it shows where.
    Node& area = Ui::Stretched(root, "List", {20, 40, 150, 40});
    auto& scroll = area.AddComponent<platform::ScrollView>();
    Node& content = area.AddChild("Content");
    // Hung from the top edge with its pivot there, so that extra rows lengthen the list downwards
    // and the first row stays in place.
    content.SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetOffsets({0, 0}, {0, 0});
    auto& column = content.AddComponent<platform::VerticalLayout>(16.0f);
    column.SetPadding({10, 10, 6, 20});
    // The column sets the width of the rows and leaves their height, so the 150 from
    // ResultCellTemplate holds. Ten rows with gaps of 16 take 10 x 150 + 9 x 16 = 1644 before
    // padding, more than the canvas height of 1334, hence the scrolling.
    column.SetControlChildSize(true, false);
    column.SetFitContent(true);
    scroll.SetContent(&content);
    view.parent = &content;

    Node& track = root.AddChild("Scrollbar");
    // A strip 12 wide, from 30 to 18 off the right edge, clear of the list, which ends 40 before
    // that edge; the 150 and 40 repeat the list's top and bottom insets.
    track.SetAnchors({1, 0}, {1, 1}).SetPivot({1, 0.5f}).SetOffsets({-30, 40}, {-18, -150});
    Ui::Fill(track, Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);
    Node& handle = track.AddChild("Handle");
    Ui::Fill(handle, Colors::Mist, "UI/RoundRect").SetRaycastTarget(false);
    auto& bar = track.AddComponent<platform::ScrollBar>();
    bar.SetHandle(&handle);
    bar.SetHidesWhenAllShown(true);
    scroll.SetVerticalBar(&bar);
    view.scrollbar = &bar;

    // Said in place of the list while no game has been saved.
    const std::string noGames = DataManagerComponent::Texts().GetText(LocalizeKey::NoGamesYet);
    view.emptyLabel = &Ui::Label(root, "EmptyLabel", noGames, 36, Colors::Mist);
    view.emptyLabel->GetNode().Place({0.5f, 0.5f}, {0, 60}, {640, 120});
    view.emptyLabel->GetNode().SetActive(false);

    view.resultCellTemplate = ResultCellTemplate();
    return view;
}

}  // namespace RecordsScene
