/*
 * Resolves which piece faces to show from the stored choice, falling back to the device language,
 * and applies the result to the running scene.
 */
#include "shell/PieceFaceChoice.h"

#include "platform/Services.h"
#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"
#include "shell/LocalizeData.h"

namespace PieceFaceChoice {

platform::PieceFaces ForLanguage(bool japanese) {
    return japanese ? platform::PieceFaces::Kanji : platform::PieceFaces::Pictograms;
}

std::optional<platform::PieceFaces> Stored() {
    Prefs& prefs = Prefs::Shared();
    const std::string key = Const::SaveKeys::PieceFaces();
    if (!prefs.HasKey(key)) return std::nullopt;
    // The numbers must match those Choose writes; any other stored value counts as no choice, so
    // Current falls back to the language.
    switch (prefs.GetInt(key, -1)) {
        case 0:
            return platform::PieceFaces::Kanji;
        case 1:
            return platform::PieceFaces::Pictograms;
        default:
            return std::nullopt;
    }
}

platform::PieceFaces Current() {
    return Stored().value_or(ForLanguage(LocalizeData::IsJapanese()));
}

void Choose(platform::PieceFaces faces) {
    Prefs::Shared().SetInt(Const::SaveKeys::PieceFaces(), faces == platform::PieceFaces::Kanji ? 0 : 1);
    // Show reads the choice back through Current, so it has to follow the store.
    Show();
}

void Show() {
    platform::Services* services = platform::Services::Current();
    if (!services) return;
    platform::ShowPieceFaces(services->GetPictures(), services->GetFonts(), Current());
}

}  // namespace PieceFaceChoice
