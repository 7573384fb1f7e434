/*
 * Turns HTTP statuses into names and dialog texts, and picks server addresses for the app's
 * environment. The address functions share ByEnvironment, and only the static file root can be
 * overridden at run time through `s3root`.
 */
#include "online/WebConst.h"

#include "online/OnlineSettings.h"
#include "shell/AppManager.h"

namespace Const {

std::string ApiStatusName(long status) {
    // The switch has no default: a status outside the enum, such as 404, drops through to the
    // number below.
    switch (static_cast<ApiStatus>(status)) {
        case ApiStatus::OK:
            return "OK";
        case ApiStatus::BadRequest:
            return "BadRequest";
        case ApiStatus::Unauthorized:
            return "Unauthorized";
        case ApiStatus::InternalServerError:
            return "InternalServerError";
        case ApiStatus::BadGateway:
            return "BadGateway";
        case ApiStatus::ServiceUnavailable:
            return "ServiceUnavailable";
    }
    return std::to_string(status);
}

std::string ErrorMessage(long status) {
    // Statuses without a case, 503 and 404 among them, get the default maintenance text.
    switch (status) {
        case 400:
            return "400 Bad request.\n";
        case 401:
            return "Reloading app...";
        case 500:
            return "500 Internal Server Error.";
        case 502:
            return "502 Bad gateway.\nRestarting server.";
        default:
            return "メンテナンス中です。";
    }
}

namespace {

const char* ByEnvironment(const char* develop, const char* staging, const char* production) {
    switch (AppManager::Environment()) {
        case Environment::Develop:
            return develop;
        case Environment::Staging:
            return staging;
        case Environment::Production:
            return production;
    }
    // Reached only if the environment is none of the three enumerators.
    return develop;
}

}  // namespace

namespace Url {

std::string S3Root() {
    // A set root wins in every environment, but VersionFile still puts the environment's name in
    // the file name.
    if (!s3root->empty()) return *s3root;
    return ByEnvironment(Settings::staticRootDevelop, Settings::staticRootStaging,
                         Settings::staticRootProduction);
}

std::string VersionFile() {
    return S3Root() + "/Const/version-" + std::string(EnvironmentName(AppManager::Environment())) + ".json";
}

}  // namespace Url

}  // namespace Const

// This is the global struct Url, not the namespace Const::Url, so names from Const need their
// qualifier here.
std::string Url::HTTPRoot() {
    return Const::ByEnvironment(Const::Settings::apiRootDevelop, Const::Settings::apiRootStaging,
                                Const::Settings::apiRootProduction);
}

std::string Url::WebSocketRoot() {
    return Const::ByEnvironment(Const::Settings::socketRootDevelop, Const::Settings::socketRootStaging,
                                Const::Settings::socketRootProduction);
}
