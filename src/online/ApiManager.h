#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/AppContext.h"
#include "base/JsonRecord.h"
#include "base/Result.h"
#include "platform/HttpClient.h"
#include "shell/SingletonComponent.h"

struct Texture2D;

// The JSON body of a failed request: {"errors": ["...", ...]}.
struct ErrorMessages {
    std::vector<std::string> errors;

    // The errors of a response body; none when the body is not such an object (a plain-text error page).
    static ErrorMessages FromText(std::string_view text);
};

// The shared reaction to a response whose status is not 200: a log line, the caller's error callback, then
// the dialog of the status (400, 401, 500 and above; nothing for the other statuses below 500). Closing the
// dialog of a status of 500 or above reloads the scene: the app starts again from the title, with nothing
// of this run's state left.
struct ErrorActions {
    static void Exec(long status, const std::string& responseText,
                     const std::function<void()>& onErrorFinish);
};

// The web client: one JSON request in flight at a time, the others queued first in, first out; three token
// headers carried from response to request. Each operation returns at once; the transfer runs on the HTTP
// client's worker thread and every callback runs on the frame thread.
//
//   ApiManager::Get(Const::Url::VersionFile(), std::nullopt, [](const std::string& text) { ... });
//
// A queued request starts when the one before it succeeds (status 200); a failure (no response, or any other
// status) leaves the queue waiting for the next success.
class ApiManager : public SingletonComponent<ApiManager> {
  public:
    using OnFinish = std::function<void(const std::string& text)>;
    using OnErrorFinish = std::function<void()>;
    using Params = std::optional<JsonRecord::Json>;

    // `params`: the body, sent as its JSON text (UTF-8) with "Content-Type: application/json"; with
    // `paramsIsJson` it is a JSON string whose own text is the body.
    static void Get(const std::string& url, Params params = std::nullopt, OnFinish onFinish = {},
                    OnErrorFinish onErrorFinish = {}, bool paramsIsJson = false);
    static void Post(const std::string& url, Params params, OnFinish onFinish = {},
                     OnErrorFinish onErrorFinish = {}, bool paramsIsJson = false);
    static void Patch(const std::string& url, Params params, OnFinish onFinish = {},
                      OnErrorFinish onErrorFinish = {}, bool paramsIsJson = false);
    static void Delete(const std::string& url, Params params, OnFinish onFinish = {},
                       OnErrorFinish onErrorFinish = {}, bool paramsIsJson = false);
    // An image download, outside the queue and without token headers. onFinish gets the decoded image; it
    // is not called after a transport failure, another status than 200 or bytes that are no image.
    static void GetTexture(const std::string& url, std::function<void(const Texture2D&)> onFinish);

    // Token header values last received; each is sent while it is longer than one character. They last for
    // the app's run (not saved).
    static inline base::AppField<std::string> _accessToken;
    static inline base::AppField<std::string> _client;
    static inline base::AppField<std::string> _uid;
    // A JSON request is in flight.
    static inline base::AppField<bool> isConnecting{false};
    // Requests waiting for the one in flight, oldest first; each entry starts its request again.
    static inline base::AppField<std::deque<std::function<void()>>> connectionStack;

    // Timeouts, redirects and the response size limit of every request; read when the instance is created.
    static inline base::AppField<platform::HttpClient::Settings> httpSettings;

  protected:
    void OnCreateInstance() override;
    void OnDestroy() override;

  private:
    static void Request(const std::string& method, const std::string& url, const Params& params,
                        const OnFinish& onFinish, const OnErrorFinish& onErrorFinish, bool paramsIsJson);
    static void OnResponse(const std::string& url, const platform::HttpResponse& response,
                           const OnFinish& onFinish, const OnErrorFinish& onErrorFinish);

    std::unique_ptr<platform::HttpClient> http;
};
