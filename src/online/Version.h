#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/AppContext.h"
#include "base/Event.h"
#include "base/Result.h"

// A dotted version: two to four non-negative integers (major, minor, build, revision), "1.2", "1.10.0.3".
struct DottedVersion {
    std::vector<uint64_t> parts;

    // Nothing for text of another form (a sign, a space, an empty part, one or five parts, a letter).
    static std::optional<DottedVersion> Parse(std::string_view text);
    // Part by part; a part that is absent ranks below any present one, so 1.2 < 1.2.0 < 1.2.0.0 and
    // 1.9 < 1.10.
    friend bool operator<(const DottedVersion& a, const DottedVersion& b);
};

// The version file (Const::Url::VersionFile()): the newest app versions per platform and the matching
// version. Fetched once per app start by the title screen; an outdated app is sent to its store page.
//
// A file that is not a JSON object, lacks one of the three fields, holds a latest version that does not
// parse or a matching version that is not a short plain name is logged and changes nothing: no dialog, the
// record last fetched stays, OnLoadFinish is not raised.
class Version {
  public:
    std::string latestAppVersion_ios;
    std::string latestAppVersion_android;
    std::string matchingVersion;

    // The record of a version file's text, or what is wrong with it.
    static Result<Version> FromText(std::string_view text);

    // The record last fetched; nothing before the first successful fetch.
    static base::AppField<std::optional<Version>> instance;
    // Raised after each successful fetch (the room manager takes the matching version from it).
    static inline base::AppField<base::Event<>> OnLoadFinish;
    // The installed app's version; empty means the device's (the build's). Tests and tools set an older one.
    static inline base::AppField<std::string> appVersion;

    // The iPhone field on iPhone, the Android field elsewhere (of `instance`; empty before a fetch).
    static std::string LatestAppVersion();
    static std::string MatchingVersion();
    static std::string AppVersion();

    // Fetches the version file (no error callback: a transport failure shows nothing; a status error shows
    // the web client's dialog). On success: stores it, checks for an update, calls onFinish, raises
    // OnLoadFinish.
    static void FetchFromServer(std::function<void()> onFinish = {});
    // When the app is older than LatestAppVersion: the update dialog, whose only way on opens the store
    // page and quits the app.
    static void CheckUpdate();
    static std::string GetStoreURL();

  private:
    static void OpenUpdateDialog();
};

inline base::AppField<std::optional<Version>> Version::instance;
