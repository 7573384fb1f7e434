/*
 * Builds the screen where a computer level is chosen and carries the choice on to the
 * piece-placing screen. BuildSelectComputer makes the nodes and stores each row's button and
 * record label in the view; OnCreate connects the buttons and ShowRecords fills the labels. Index
 * i of rows and index i of Computer::Levels must mean the same level in all of these.
 */
#include "computer/SelectComputerView.h"

#include <string>

#include "computer/ComputerRecord.h"
#include "platform/widgets/Image.h"
#include "shell/Screens.h"
#include "shell/ShellScene.h"
#include "shell/Ui.h"
#include "shell/ViewManager.h"

using platform::Node;
namespace Colors = Ui::Colors;

void SelectComputerView::OnCreate() {
    View::OnCreate();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].playButton) continue;
        const Computer::Level level = Computer::Levels[i];
        // The level is captured by value because the loop variable is gone by the time of a click.
        rows[i].playButton->onClick.Add([this, level] { Play(level); });
    }
}

void SelectComputerView::Open() {
    View::Open();
    // Read anew at each opening, so a result stored since the last visit appears.
    ShowRecords();
}

void SelectComputerView::ShowRecords() {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].recordLabel)
            rows[i].recordLabel->SetText(ComputerRecord::Text(ComputerRecord::Of(Computer::Levels[i])));
    }
}

// Level and game mode are set before the view changes, so the placing screen opens with both in
// place. Without a manager or a fitting view the cast gives null and the mode is left alone.
void SelectComputerView::Play(Computer::Level level) {
    Computer::ChosenLevel = level;
    ViewManager* manager = ViewManager::Instance();
    IView* putPiece = manager ? manager->FindView(Const::View::PutPiece) : nullptr;
    if (auto* layout = dynamic_cast<IPutPieceView*>(putPiece)) layout->SetGameMode(Const::GameMode::Computer);
    ViewManager::ChangeView(Const::View::PutPiece);
}

namespace ComputerScene {

namespace {

// These are node names, the same in every language; the text shown to the player comes from
// Computer::LevelText.
const char* RowName(Computer::Level level) {
    switch (level) {
        case Computer::Level::Easy:
            return "Easy";
        case Computer::Level::Normal:
            return "Normal";
        case Computer::Level::Strong:
            return "Strong";
    }
    return "Normal";
}

}  // namespace

SelectComputerView& BuildSelectComputer(Node& screens) {
    Node& root = ShellScene::ScreenRoot(screens, "SelectComputer");
    auto& view = root.AddComponent<SelectComputerView>();
    ShellScene::TitleLabel(root, "VS COM");
    view.backControl = &ShellScene::BackToTitleButton(root);

    Node& levels = root.AddChild("Levels").Place({0.5f, 0.5f}, {0, 40}, {660, 780});
    for (size_t i = 0; i < Computer::Levels.size(); ++i) {
        const Computer::Level level = Computer::Levels[i];
        // Rows 0, 1 and 2 sit at 260, 0 and -260; being 220 high, they leave gaps of 40.
        const float y = 260.0f - static_cast<float>(i) * 260.0f;
        Node& row = levels.AddChild(RowName(level)).Place({0.5f, 0.5f}, {0, y}, {660, 220});
        Ui::Fill(row, Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);

        // As many hidden pieces as the level is strong.
        Node& tiles = row.AddChild("Tiles").Place({0, 0.5f}, {70, 0}, {90, 100});
        for (size_t t = 0; t <= i; ++t) {
            // Centres the stack on its node: for i = 2 the offsets are -14, 0 and 14, for i = 1
            // they are -7 and 7. The same value serves as x and y, so the tiles run diagonally.
            const float offset = (static_cast<float>(t) - static_cast<float>(i) / 2) * 14;
            Node& tile =
                tiles.AddChild("Tile" + std::to_string(t)).Place({0.5f, 0.5f}, {offset, offset}, {72, 80});
            Ui::Fill(tile, platform::Color::White(), "Piece/Back").SetRaycastTarget(false);
        }

        platform::Text& name = Ui::LocalizedLabel(row, "Name", Computer::LevelText(level), 46, Colors::Moon,
                                                  platform::Alignment::MiddleLeft);
        name.SetBold(true);
        name.GetNode().Place({0, 0.5f}, {290, 40}, {260, 70});
        // Starts empty; ShowRecords writes the text when the view opens.
        platform::Text& record =
            Ui::Label(row, "Record", "", 32, Colors::Mist, platform::Alignment::MiddleLeft);
        record.GetNode().Place({0, 0.5f}, {290, -40}, {260, 56});

        Ui::CaptionButton play = Ui::LocalizedButton(
            row, "PlayButton", Const::LocalizeKey::ComputerPlayButton, Colors::Moon, Colors::Ink, 34);
        play.node->Place({1, 0.5f}, {-120, 0}, {200, 100});
        view.rows[i] = {play.button, &record};
    }

    platform::Text& note =
        Ui::LocalizedLabel(root, "Note", Const::LocalizeKey::ComputerNotRated, 28, Colors::Mist);
    note.GetNode().Place({0.5f, 0}, {0, 150}, {640, 100});
    return view;
}

}  // namespace ComputerScene
