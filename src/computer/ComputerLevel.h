#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/AppContext.h"
#include "shell/LocalizeData.h"

// The three strengths of the computer opponent the selection screen offers.
namespace Computer {

enum class Level : int32_t {
    Easy = 0,
    Normal = 1,
    Strong = 2,
};
inline constexpr std::array<Level, 3> Levels{Level::Easy, Level::Normal, Level::Strong};

// "easy", "normal", "strong": the level's strategy and the suffix of its saved record.
std::string_view LevelName(Level level);
// The level's name in the text table.
Const::LocalizeKey LevelText(Level level);
// The computer's player name at this level, in the device language ("COM・つよい", "COM Strong").
std::string PlayerName(Level level);

// The level chosen last on the selection screen: the next computer match is played against it.
inline base::AppField<Level> ChosenLevel{Level::Normal};

}  // namespace Computer
