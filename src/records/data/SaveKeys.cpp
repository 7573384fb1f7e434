/*
 * Translates between environment names and enum values and holds the environment the running app
 * uses. SetCurrentEnvironment replaces the build's value, and SaveKeys reads the current one
 * whenever it builds a key, so keys built afterwards carry the new prefix while data stored under
 * the old one stays where it is.
 */
#include "records/data/SaveKeys.h"

#include <BuildInfo.h>

#include "base/AppContext.h"

namespace Const {

namespace {

// Being constexpr, it lets the static_assert below reject an unknown build name, so the later
// dereferences need no check. Case matters: "develop" gives nullopt.
constexpr std::optional<Environment> EnvironmentOf(std::string_view name) {
    if (name == "Develop") return Environment::Develop;
    if (name == "Staging") return Environment::Staging;
    if (name == "Production") return Environment::Production;
    return std::nullopt;
}

static_assert(EnvironmentOf(BuildInfo::Environment).has_value(),
              "MOONFOLD_ENVIRONMENT must be Develop, Staging or Production");

// Each app's own environment (base::AppField).
base::AppField<Environment> current{*EnvironmentOf(BuildInfo::Environment)};

Environment& Current() {
    return current;
}

}  // namespace

std::string_view EnvironmentName(Environment environment) {
    switch (environment) {
        case Environment::Develop:
            return "Develop";
        case Environment::Staging:
            return "Staging";
        case Environment::Production:
            return "Production";
    }
    // Reached only by a value cast from outside the enumeration.
    return "Develop";
}

std::optional<Environment> ParseEnvironment(std::string_view name) {
    return EnvironmentOf(name);
}

Environment BuildEnvironment() {
    return *EnvironmentOf(BuildInfo::Environment);
}

Environment CurrentEnvironment() {
    return Current();
}

void SetCurrentEnvironment(Environment environment) {
    Current() = environment;
}

}  // namespace Const
