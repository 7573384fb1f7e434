/*
 * Fetches the version file, checks it as a whole and, when the installed app is older than the
 * platform's newest version, puts up a dialog that leads to the store. Control runs from
 * FetchFromServer through FromText to CheckUpdate and OpenUpdateDialog. The accessors in between
 * read the shared `instance`, so a fetched record has to be stored there before the check. A text
 * that FromText refuses never reaches `instance`.
 */
#include "online/Version.h"

#include <spdlog/spdlog.h>

#include <charconv>

#include "base/JsonRecord.h"
#include "online/ApiManager.h"
#include "online/WebConst.h"
#include "platform/Services.h"
#include "shell/LocalizeData.h"
#include "shell/ModalManager.h"
#include "shell/ShellSettings.h"

// ---- DottedVersion ----

std::optional<DottedVersion> DottedVersion::Parse(std::string_view text) {
    // Each pass cuts off one part up to the next dot: "1.10.0" gives "1", "10" and "0", stored as
    // {1, 10, 0}.
    DottedVersion version;
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        std::string_view part =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The empty test catches "", "1..2" and a trailing dot: for "1." the last pass starts at
        // the end of the text and cuts an empty part. Eighteen digits always fit in 64 bits, so
        // the from_chars below cannot overflow and its result needs no check.
        if (part.empty() || part.size() > 18) return std::nullopt;
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        uint64_t value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        version.parts.push_back(value);
        // Tested inside the loop, so a long text is given up at its fifth part.
        if (version.parts.size() > 4) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // A lone number such as "12" is digits throughout but is still refused.
    if (version.parts.size() < 2) return std::nullopt;
    return version;
}

bool operator<(const DottedVersion& a, const DottedVersion& b) {
    // A lexicographic comparison ranks a missing part below any present one: {1,2} < {1,2,0}.
    return a.parts < b.parts;
}

// ---- Version ----

namespace {

// What the room service may carry in a game version string: a short name of letters, digits, '.', '_', '-'.
bool IsPlainName(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text) {
        // Plain ASCII ranges do not depend on the locale, and they turn away each byte of a
        // multi-byte character.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool OnIPhone() {
    platform::Services* services = platform::Services::Current();
    // Without services the answer is false, so callers then fall back to the Android version and
    // the Google Play address.
    return services && services->GetDevice().GetPlatform() == platform::Device::Platform::IPhone;
}

}  // namespace

Result<Version> Version::FromText(std::string_view text) {
    auto json = JsonRecord::Parse(text);
    if (!json) return Result<Version>::Failure("the version file is not JSON: " + json.Error());
    if (!json.Value().is_object()) return Result<Version>::Failure("the version file is not a JSON object");
    Version version;
    JsonRecord::FieldReader reader(json.Value(), "version file");
    for (const char* key : {"latestAppVersion_ios", "latestAppVersion_android", "matchingVersion"}) {
        // Absence is tested for all three keys before any value is read, so the error can name the
        // missing one.
        if (!reader.Find(key)) return Result<Version>::Failure(std::string("the version file lacks ") + key);
    }
    reader.Read("latestAppVersion_ios", version.latestAppVersion_ios);
    reader.Read("latestAppVersion_android", version.latestAppVersion_android);
    reader.Read("matchingVersion", version.matchingVersion);
    // One test after the three reads stands for all of them.
    if (reader.Failed()) return Result<Version>::Failure(reader.Error());
    // Both platforms' versions must parse, whichever one this device uses: a bad Android entry
    // also rejects the file on iPhone.
    for (const std::string* latest : {&version.latestAppVersion_ios, &version.latestAppVersion_android}) {
        if (!DottedVersion::Parse(*latest)) {
            return Result<Version>::Failure("the version file's \"" + *latest +
                                            "\" is not a version of two to four numbers");
        }
    }
    if (!IsPlainName(version.matchingVersion)) {
        return Result<Version>::Failure("the version file's matchingVersion \"" + version.matchingVersion +
                                        "\" is not up to 32 letters, digits, '.', '_' or '-'");
    }
    return Result<Version>::Success(std::move(version));
}

std::string Version::LatestAppVersion() {
    // `instance` wraps an optional, hence the two dereferences below: the first reaches the
    // optional, the second the record.
    if (!instance->has_value()) return {};
    const Version& v = **instance;
    return OnIPhone() ? v.latestAppVersion_ios : v.latestAppVersion_android;
}

std::string Version::MatchingVersion() {
    return instance->has_value() ? (*instance)->matchingVersion : std::string();
}

std::string Version::AppVersion() {
    // The override is looked at first, so a version set there also decides the update check.
    if (!appVersion->empty()) return *appVersion;
    platform::Services* services = platform::Services::Current();
    return services ? std::string(services->GetDevice().Version()) : std::string();
}

std::string Version::GetStoreURL() {
    return OnIPhone() ? Const::Url::AppStore : Const::Url::GooglePlay;
}

void Version::FetchFromServer(std::function<void()> onFinish) {
    const std::string url = Const::Url::VersionFile();
    spdlog::info("version check: fetching {}", url);
    // The callback owns its copies of the address and of onFinish, so it needs nothing from this
    // call's stack when the response arrives.
    ApiManager::Get(url, std::nullopt, [url, onFinish = std::move(onFinish)](const std::string& text) {
        Result<Version> fetched = FromText(text);
        if (!fetched) {
            spdlog::warn("version check: {} ignored: {}", url, fetched.Error());
            return;
        }
        // Must come before the log line and CheckUpdate, which both read the new record back
        // through LatestAppVersion.
        instance = std::move(fetched).Value();
        spdlog::info("version check: latest app version {}, matching version {} (this app: {})",
                     LatestAppVersion(), MatchingVersion(), AppVersion());
        // The outcome is not returned, so onFinish and OnLoadFinish run even when the update
        // dialog has just been requested.
        CheckUpdate();
        if (onFinish) onFinish();
        OnLoadFinish.Invoke();
    });
}

void Version::CheckUpdate() {
    const std::string installedText = AppVersion();
    // Either text may be empty here, for example the installed one without services, and then the
    // parse fails and no dialog opens.
    auto installed = DottedVersion::Parse(installedText);
    auto latest = DottedVersion::Parse(LatestAppVersion());
    if (!installed || !latest) {
        spdlog::warn("version check: no update check (this app \"{}\", latest \"{}\")", installedText,
                     LatestAppVersion());
        return;
    }
    // An equal or newer app passes. By the ordering of parts, an installed 1.2 counts as older
    // than 1.2.0, while 1.10 is newer than 1.9.
    if (!(*installed < *latest)) return;
    spdlog::info("version check: this app ({}) is older than {}: update required", installedText,
                 LatestAppVersion());
    OpenUpdateDialog();
}

// The dialog's handler calls this function again when the store does not open, so the player gets
// back to the same choice instead of into the app. Quit is reached only after OpenUrl reports
// success.
void Version::OpenUpdateDialog() {
    ModalManager::OpenMessage(
        ModalMessage("アップデート", "最新版のアプリをストアからダウンロードしてください。"), [] {
            platform::Services* services = platform::Services::Current();
            if (!services) return;
            platform::Device& device = services->GetDevice();
            const std::string store = GetStoreURL();
            if (device.OpenUrl(store)) {
                device.Quit();
                return;
            }
            // Nothing could open the store: the app stays unusable, and the player learns the address.
            OpenUpdateDialog();
            ModalManager::OpenMessage(
                ModalMessage(LocalizeData::Choose("開けませんでした", "Could not open"),
                             LocalizeData::Choose("この端末には開けるアプリがありません。\n",
                                                  "Nothing on this device could open\n") +
                                 store));
        });
}
