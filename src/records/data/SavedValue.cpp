#include "records/data/SavedValue.h"

#include <spdlog/spdlog.h>

namespace SavedValue {

std::string RecoveryKey(std::string_view key) {
    return std::string(key) + "-Unreadable";
}

void SetAside(Prefs& prefs, const std::string& key, std::string_view why) {
    const std::optional<Prefs::Value> value = prefs.Get(key);
    if (!value) return;
    const std::string recovery = RecoveryKey(key);
    // Copy first, then delete: a kill in between leaves two copies, never none.
    prefs.SetEntries({{recovery, *value}});
    prefs.DeleteKey(key);
    spdlog::warn(
        "Saved data: the value of {} cannot be read ({}); it is kept under {} and the defaults are used", key,
        why.substr(0, 300), recovery);
}

}  // namespace SavedValue
