/*
 * Maps a computer level to its strategy name, its text key and the player name built from that
 * key's text.
 */
#include "computer/ComputerLevel.h"

#include "shell/DataManagerComponent.h"

namespace Computer {

std::string_view LevelName(Level level) {
    switch (level) {
        case Level::Easy:
            return "easy";
        case Level::Normal:
            return "normal";
        case Level::Strong:
            return "strong";
    }
    // Reached only by a value outside the three enumerators, such as a cast 3, which then counts
    // as Normal here and in LevelText.
    return "normal";
}

Const::LocalizeKey LevelText(Level level) {
    switch (level) {
        case Level::Easy:
            return Const::LocalizeKey::ComputerEasy;
        case Level::Normal:
            return Const::LocalizeKey::ComputerNormal;
        case Level::Strong:
            return Const::LocalizeKey::ComputerStrong;
    }
    return Const::LocalizeKey::ComputerNormal;
}

// The level's own text is looked up first, then inserted into the ComputerName pattern.
std::string PlayerName(Level level) {
    const LocalizeData& texts = DataManagerComponent::Texts();
    return texts.Format(Const::LocalizeKey::ComputerName, texts.GetText(LevelText(level)));
}

}  // namespace Computer
