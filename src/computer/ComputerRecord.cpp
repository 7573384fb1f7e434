/*
 * Keeps a win count and a loss count per computer level in the preferences and turns them into
 * display text. Reading and adding both go through Count, so a stored value outside 0 to
 * PlayerStats::maxCount is brought into range first.
 */
#include "computer/ComputerRecord.h"

#include <algorithm>

#include "base/PlayerStats.h"
#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "shell/DataManagerComponent.h"
#include "shell/TextFormat.h"

namespace ComputerRecord {

namespace {

// A count as stored: a negative one (no write of ours makes it) reads as none.
int32_t Count(const std::string& key) {
    return std::clamp(Prefs::Shared().GetInt(key, 0), 0, PlayerStats::maxCount);
}

}  // namespace

Tally Of(Computer::Level level) {
    const std::string_view name = Computer::LevelName(level);
    return {Count(Const::SaveKeys::ComputerWins(name)), Count(Const::SaveKeys::ComputerLosses(name))};
}

void Add(Computer::Level level, bool won) {
    const std::string_view name = Computer::LevelName(level);
    const std::string key = won ? Const::SaveKeys::ComputerWins(name) : Const::SaveKeys::ComputerLosses(name);
    // A full count stays at maxCount, and a stored -5 reads as 0 and is written back as 1.
    Prefs::Shared().SetInt(key, std::min(Count(key) + 1, PlayerStats::maxCount));
}

std::string Text(const Tally& tally) {
    std::string text = DataManagerComponent::Texts().GetText(Const::LocalizeKey::ComputerRecord);
    for (const auto& [field, value] : {std::pair{"{0}", tally.wins}, std::pair{"{1}", tally.losses}}) {
        // The 3 is the length of "{0}" or "{1}"; a placeholder that the text lacks is skipped.
        if (const std::size_t at = text.find(field); at != std::string::npos)
            text.replace(at, 3, FormatGrouped(value));
    }
    return text;
}

}  // namespace ComputerRecord
