#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/AppContext.h"
#include "base/PlayerStats.h"

// Owns the local player's record for the whole run: loads it at creation and writes it through on
// every change. One instance, reached through I. The icon pictures and the text table belong to the
// screens layer, which loads the picture when OnIconChanged reports a number.
class DataManager {
  public:
    static constexpr const char* userIconPath = "UserIcon/icon";
    static inline base::AppField<DataManager*> I{nullptr};
    // Called with the icon number when the local player's icon is set: at creation and by SetIcon.
    static inline base::AppField<std::function<void(int32_t iconIndex)>> OnIconChanged;

    // I = this; reads the saved history (MatchResult::Initialize), then the record (Load); reports the
    // icon; makes UserRate::CalcRate save the record.
    DataManager();
    ~DataManager();
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    // The stored record, or a new one with the defaults when nothing (readable) is stored; writes nothing.
    static void Load();
    // Writes the record under Const::SaveKeys::Stats.
    static void Save();
    // The resource path of an icon picture: "UserIcon/icon" followed by the number.
    static std::string IconPath(int32_t index);
    // Sets the local player's icon number, reports it and saves.
    static void SetIcon(int32_t index);

    PlayerStats playerStats;
};
