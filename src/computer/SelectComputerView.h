#pragma once

#include <array>

#include "computer/ComputerLevel.h"
#include "platform/Node.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Text.h"
#include "shell/View.h"

// The computer-selection screen: the three levels, each with the player's record against it and a button
// that starts a match against that level through the starting layout (mode Const::GameMode::Computer).
class SelectComputerView : public View {
  public:
    struct LevelRow {
        platform::Button* playButton = nullptr;
        platform::Text* recordLabel = nullptr;
    };

    SelectComputerView() { _viewType = Const::View::SelectComputer; }

    // The base screen behaviour, then the records as they are now.
    void Open() override;
    // Chooses `level` for the next computer match and goes on to the starting layout.
    void Play(Computer::Level level);
    void ShowRecords();

    // One row per level, in Computer::Levels order.
    std::array<LevelRow, Computer::Levels.size()> rows{};

  protected:
    void OnCreate() override;
};

namespace ComputerScene {

// "Screens/Frame/SelectComputer": the heading, the way back to the title and a row per level
// ("Levels/Easy", "Levels/Normal", "Levels/Strong", each with "Name", "Record" and "PlayButton").
SelectComputerView& BuildSelectComputer(platform::Node& screens);

}  // namespace ComputerScene
