/*
 * Works out the folder for saved data from the command line, the environment and the user
 * database, and opens the settings store in it. Flags fills an Options, Resolve turns that into
 * one absolute path, and OpenPrefs passes the store's path on to Prefs.
 */
#include "platform/store/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <spdlog/spdlog.h>
#include <cstdlib>

namespace {

// An unset or empty HOME falls through to the user database; an empty path means that neither
// source knew a folder.
std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

}  // namespace

// The flags point into `options`, so it must outlive their use.
std::vector<CommandLine::Flag> DataFolder::Flags(Options& options) {
    return {
        {"--data-dir", &options.dataDir, "Folder of the saved data (default: $XDG_DATA_HOME/moonfold)",
         "DIR"},
        {"--profile", &options.profile, "Keep a separate player in the sub-folder profiles/NAME", "NAME",
         [](const std::string& name) { return CheckProfileName(name); }},
    };
}

std::filesystem::path DataFolder::Default() {
    // Relative values of XDG_DATA_HOME are to be ignored, as the base-directory convention says.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg) / "moonfold";
    const std::filesystem::path home = HomeFolder();
    if (!home.empty()) return home / ".local" / "share" / "moonfold";
    // With the error code, a failed lookup gives an empty path instead of an exception, leaving
    // the relative "moonfold-data".
    std::error_code ignored;
    const std::filesystem::path here = std::filesystem::current_path(ignored) / "moonfold-data";
    spdlog::warn("No home folder is known; saved data goes to {}", here.string());
    return here;
}

std::filesystem::path DataFolder::Resolve(const Options& options) {
    std::filesystem::path folder =
        options.dataDir.empty() ? Default() : std::filesystem::path(options.dataDir);
    std::error_code ignored;
    if (folder.is_relative()) folder = std::filesystem::absolute(folder, ignored);
    // Relies on the name having passed CheckProfileName, as a '/' or ".." here could lead out of
    // profiles.
    if (!options.profile.empty()) folder /= std::filesystem::path("profiles") / options.profile;
    // Works on the text alone, without following links: /a/b/../c becomes /a/c.
    return folder.lexically_normal();
}

std::string DataFolder::CheckProfileName(std::string_view name) {
    if (name.empty()) return "a profile name must not be empty";
    if (name.size() > 64) return "a profile name has at most 64 characters";
    // This also rules out "." and "..", which consist of permitted characters.
    if (name.front() == '.') return "a profile name must not start with '.'";
    for (const char c : name) {
        // Explicit ranges do not depend on the locale, and the bytes of non-ASCII letters fall
        // outside them.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        if (!plain) return "a profile name may hold only letters, digits, '.', '-' and '_'";
    }
    return {};
}

std::unique_ptr<Prefs> DataFolder::OpenPrefs(const std::filesystem::path& folder, Prefs::Modes modes) {
    return Prefs::Open(folder / Prefs::FileName, modes);
}
