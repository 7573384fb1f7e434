#pragma once

#include <cstdint>
#include <string>

#include "base/AppContext.h"
#include "shell/ShellSettings.h"

// The web client's constants: the statuses it names, the texts of its error dialogs and the addresses of
// the static file host and the web API per environment (build settings, see OnlineSettings.h.in).
namespace Const {

enum class ApiStatus : int32_t {
    OK = 200,
    BadRequest = 400,
    Unauthorized = 401,
    InternalServerError = 500,
    BadGateway = 502,
    ServiceUnavailable = 503,
};

// The name of a status that ApiStatus has ("ServiceUnavailable"), else its number ("404").
std::string ApiStatusName(long status);

// The body text of the error dialog for a status.
std::string ErrorMessage(long status);

namespace Url {
// The static file host's root, no trailing slash. Empty (the start) means the build's root for the app's
// environment; a test or a tool sets its own server here.
inline base::AppField<std::string> s3root;

// s3root, or the build's root for the app's environment.
std::string S3Root();
// "{root}/Const/version-{environment}.json".
std::string VersionFile();
}  // namespace Url

}  // namespace Const

// The web API's roots for the app's environment: HTTPS and secure WebSocket in Staging and Production, the
// developer's own machine (plain HTTP and WebSocket on port 4000) in Develop.
struct Url {
    static std::string HTTPRoot();
    static std::string WebSocketRoot();
};
