/*
 * Keeps the player's record in step with the store. The constructor loads it and hooks Save into
 * UserRate; SetIcon changes it, reports the number and saves.
 */
#include "records/data/DataManager.h"

#include <spdlog/spdlog.h>

#include "platform/store/Prefs.h"
#include "records/data/MatchResult.h"
#include "records/data/SaveKeys.h"
#include "records/data/SavedValue.h"

DataManager::DataManager() {
    I = this;
    MatchResult::Initialize();
    Load();
    UserRate::OnSave = [] { Save(); };
    if (OnIconChanged) OnIconChanged(playerStats.iconIndex);
}

DataManager::~DataManager() {
    if (I != this) return;
    I = nullptr;
    UserRate::OnSave = nullptr;
}

void DataManager::Load() {
    if (I == nullptr) return;
    I->playerStats =
        SavedValue::Read<PlayerStats>(Prefs::Shared(), Const::SaveKeys::Stats(), PlayerStats::FromJsonText)
            .value_or(PlayerStats());
}

void DataManager::Save() {
    if (I == nullptr) {
        spdlog::warn("Saved data: nothing to save, the record has not been loaded");
        return;
    }
    Prefs::Shared().SetString(Const::SaveKeys::Stats(), I->playerStats.ToJsonText());
}

std::string DataManager::IconPath(int32_t index) {
    return userIconPath + std::to_string(index);
}

void DataManager::SetIcon(int32_t index) {
    if (I == nullptr) return;
    I->playerStats.iconIndex = index;
    if (OnIconChanged) OnIconChanged(index);
    Save();
}
