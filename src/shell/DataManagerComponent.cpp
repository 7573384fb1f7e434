#include "shell/DataManagerComponent.h"

#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "platform/widgets/Text.h"
#include "shell/PieceFaceChoice.h"

const LocalizeData& DataManagerComponent::Texts() {
    if (I) return I->localizeData;
    static const LocalizeData fallback;
    return fallback;
}

void DataManagerComponent::OnCreate() {
    I = this;
    // Set before the DataManager is made, so an icon change reported during its construction is
    // caught too.
    DataManager::OnIconChanged = [this](int32_t index) { loadedIcon = GetIcon(index); };
    dataManager = std::make_unique<DataManager>();
    // The pictures that follow the device language or the player's choice.
    if (GetScene().HasServices()) {
        PieceFaceChoice::Show();
        platform::ShowResultMarks(GetServices().GetPictures(), GetServices().GetFonts(),
                                  LocalizeData::IsJapanese());
    }
}

void DataManagerComponent::OnDestroy() {
    if (I != this) return;
    DataManager::OnIconChanged = nullptr;
    dataManager.reset();
    I = nullptr;
}

const platform::Picture* DataManagerComponent::GetIcon(int32_t index) const {
    return GetServices().GetPictures().Get(DataManager::IconPath(index));
}

void LocalizeText::OnStart() {
    text = GetComponent<platform::Text>();
    if (!text) return;
    const std::string localized = DataManagerComponent::Texts().GetText(key);
    if (!localized.empty()) text->SetText(localized);
}
