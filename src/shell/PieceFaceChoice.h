#pragma once

#include <optional>

#include "platform/Pictures.h"

// Which piece faces the screens show: the kanji, or pictograms with English initials. The player may choose
// either set in the profile, in either language; until he does, Japanese shows the kanji and every other
// language the pictograms.
namespace PieceFaceChoice {

// The set a language shows when the player has not chosen.
platform::PieceFaces ForLanguage(bool japanese);
// The player's stored choice; none when he has not chosen (or the stored value is not a set).
std::optional<platform::PieceFaces> Stored();
// The stored choice, or else the device language's set.
platform::PieceFaces Current();
// Stores the player's choice and shows it.
void Choose(platform::PieceFaces faces);
// Shows the current set on the running scene's pictures (nothing outside a scene).
void Show();

}  // namespace PieceFaceChoice
