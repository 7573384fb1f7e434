/*
 * Sends JSON requests one by one and hands their answers back, and downloads images on the side.
 * Get, Post, Patch and Delete end in Request, which either parks a copy of the call in
 * connectionStack or raises isConnecting and sends. OnResponse lowers the flag, passes a bad
 * status to ErrorActions::Exec, and after a 200 stores the tokens, calls onFinish and starts the
 * oldest parked call. Flag, queue and tokens are static; the instance itself owns just the HTTP
 * client.
 */
#include "online/ApiManager.h"

#include <spdlog/spdlog.h>

#include "base/Utf8.h"
#include "online/Dev.h"
#include "online/ImageStore.h"
#include "online/WebConst.h"
#include "platform/Services.h"
#include "shell/ModalManager.h"

// ---- ErrorMessages, ErrorActions ----

ErrorMessages ErrorMessages::FromText(std::string_view text) {
    ErrorMessages messages;
    auto json = JsonRecord::Parse(text);
    if (!json || !json.Value().is_object()) return messages;
    auto errors = json.Value().find("errors");
    if (errors == json.Value().end() || !errors->is_array()) return messages;
    for (const auto& error : *errors) {
        // Entries that are not strings are skipped: an "errors" array of ["a", 1, "b"] gives a and
        // b.
        if (error.is_string()) messages.errors.push_back(error.get<std::string>());
    }
    return messages;
}

// Traced by status: a 404 is logged, calls back and stops at the check for 500; a 503 passes that
// check and opens the reload dialog.
void ErrorActions::Exec(long status, const std::string& responseText,
                        const std::function<void()>& onErrorFinish) {
    // 1.
    Dev::Log("error : " + Const::ApiStatusName(status));
    // 2.
    if (onErrorFinish) onErrorFinish();
    // 3.
    if (status == static_cast<long>(Const::ApiStatus::BadRequest)) {
        std::string body = Const::ErrorMessage(status);
        // The general text of the status comes first, then one line per server message: a and b
        // append "a\nb\n".
        for (const std::string& error : ErrorMessages::FromText(responseText).errors) body += error + "\n";
        ModalManager::OpenMessage(ModalMessage("Bad Request", body));
        return;
    }
    // 4.
    if (status == static_cast<long>(Const::ApiStatus::Unauthorized)) {
        if (ConfirmModal* confirm =
                ModalManager::OpenConfirm(ModalMessage("AUTHENTICATION ERROR", "Authentication error."))) {
            confirm->SetButtonLabelWords("Logout", "Close");
        }
        return;
    }
    // 5.
    if (status < 500) return;
    // 6. The scene is built anew: every class-level value of this run goes with the old one.
    ModalManager::OpenMessage(ModalMessage("CONNECTION ERROR", Const::ErrorMessage(status)), [] {
        // Looked up when the dialog closes rather than captured when it opens, so if the services
        // are gone by then there is simply no reload.
        if (platform::Services* services = platform::Services::Current()) services->GetDevice().ReloadScene();
    });
}

// ---- ApiManager ----

void ApiManager::OnCreateInstance() {
    http = std::make_unique<platform::HttpClient>(GetServices().GetMainQueue(), *httpSettings);
}

void ApiManager::OnDestroy() {
    // Ends what is under way; none of its callbacks runs afterwards.
    http.reset();
}

void ApiManager::Get(const std::string& url, Params params, OnFinish onFinish, OnErrorFinish onErrorFinish,
                     bool paramsIsJson) {
    Request("GET", url, params, onFinish, onErrorFinish, paramsIsJson);
}

void ApiManager::Post(const std::string& url, Params params, OnFinish onFinish, OnErrorFinish onErrorFinish,
                      bool paramsIsJson) {
    Request("POST", url, params, onFinish, onErrorFinish, paramsIsJson);
}

void ApiManager::Patch(const std::string& url, Params params, OnFinish onFinish, OnErrorFinish onErrorFinish,
                       bool paramsIsJson) {
    Request("PATCH", url, params, onFinish, onErrorFinish, paramsIsJson);
}

void ApiManager::Delete(const std::string& url, Params params, OnFinish onFinish, OnErrorFinish onErrorFinish,
                        bool paramsIsJson) {
    Request("DELETE", url, params, onFinish, onErrorFinish, paramsIsJson);
}

void ApiManager::Request(const std::string& method, const std::string& url, const Params& params,
                         const OnFinish& onFinish, const OnErrorFinish& onErrorFinish, bool paramsIsJson) {
    ApiManager* self = Instance();
    // Before OnCreateInstance and after OnDestroy the call ends here: nothing is sent or queued,
    // and neither callback runs.
    if (!self || !self->http) return;
    // 1.
    if (isConnecting) {
        // Holds copies, since the references passed in may be gone by the time it runs. No token
        // is stored with it: Request reads the tokens when the call really goes out, so it carries
        // the latest ones.
        connectionStack->push_back([method, url, params, onFinish, onErrorFinish, paramsIsJson] {
            Request(method, url, params, onFinish, onErrorFinish, paramsIsJson);
        });
        return;
    }
    // 2.
    isConnecting = true;
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    // 3. UTF-8 on the wire: a malformed sequence of a caller's text goes as U+FFFD.
    if (params) {
        // With paramsIsJson, a JSON string holding {"a":1} is sent as exactly that text; without
        // it the same value would go out quoted and escaped. A value that is not a string is
        // dumped either way.
        request.body = paramsIsJson && params->is_string() ? Utf8::Repaired(params->get<std::string>())
                                                           : JsonRecord::Dump(*params);
        request.headers.emplace_back("Content-Type", "application/json");
    }
    // 4.
    const std::pair<const char*, std::string> tokens[] = {
        {"access-token", *_accessToken}, {"client", *_client}, {"uid", *_uid}};
    for (const auto& [name, value] : tokens) {
        if (value.size() > 1) request.headers.emplace_back(name, value);
    }
    // 5.
    Dev::ApiLog("通信開始 : " + url);
    self->http->Send(std::move(request), [url, onFinish, onErrorFinish](platform::HttpResponse response) {
        OnResponse(url, response, onFinish, onErrorFinish);
    });
}

// Ends the request in flight. The flag is lowered before any callback runs, so a request made
// inside a callback is sent at once instead of being parked.
void ApiManager::OnResponse(const std::string& url, const platform::HttpResponse& response,
                            const OnFinish& onFinish, const OnErrorFinish& onErrorFinish) {
    // 6.
    isConnecting = false;
    // 7.
    if (!response.received) {
        // Without a response there is no status to choose a dialog by, so ErrorActions is
        // bypassed: a log line and the caller's callback are all that happens.
        Dev::ApiErrorLog("url:" + url + "\n" + std::to_string(response.status) + " : " + response.error);
        if (onErrorFinish) onErrorFinish();
        return;
    }
    // 8.
    Dev::ApiLog("url:" + url + "\n" + std::to_string(response.status) + " : " + response.body);
    if (response.status != static_cast<long>(Const::ApiStatus::OK)) {
        ErrorActions::Exec(response.status, response.body, onErrorFinish);
        return;
    }
    // A header the response lacks leaves the earlier token in place. Storing comes before onFinish
    // and before the next parked call, so requests started from either already carry the new
    // values.
    if (const std::string* v = response.Header("access-token")) _accessToken = *v;
    if (const std::string* v = response.Header("client")) _client = *v;
    if (const std::string* v = response.Header("uid")) _uid = *v;
    if (onFinish) onFinish(response.body);
    if (!connectionStack->empty()) {
        // Taken off the queue before it runs, because it goes through Request again and that may
        // add to the same queue.
        std::function<void()> next = std::move(connectionStack->front());
        connectionStack->pop_front();
        next();
    }
}

void ApiManager::GetTexture(const std::string& url, std::function<void(const Texture2D&)> onFinish) {
    ApiManager* self = Instance();
    if (!self || !self->http) return;
    platform::HttpRequest request;
    request.url = url;
    Dev::ApiLog("通信開始 : " + url);
    self->http->Send(
        std::move(request), [url, onFinish = std::move(onFinish)](platform::HttpResponse response) {
            if (!response.received) {
                Dev::ApiErrorLog("url:" + url + "\n0 : " + response.error);
                return;
            }
            if (response.status != static_cast<long>(Const::ApiStatus::OK)) {
                Dev::ApiErrorLog("url:" + url + "\n" + std::to_string(response.status) + " : no image");
                return;
            }
            std::optional<Texture2D> texture = ImageStore::GetTextureByBytes(response.body);
            if (!texture) {
                Dev::ApiErrorLog("url:" + url + "\n200 : the bytes are no PNG or JPEG image");
                return;
            }
            // A URL whose last part cannot serve as a file name gives the whole URL as the name,
            // so the texture is still delivered.
            texture->name = ImageStore::GetFileNameFromURL(url).value_or(url);
            // Moved only after decoding, which reads the same bytes. ImageStore writes these
            // downloaded bytes to its cache, not the decoded pixels.
            texture->encoded = std::move(response.body);
            // The texture is a local of this callback, so a receiver that wants it later must take
            // a copy.
            if (onFinish) onFinish(*texture);
        });
}
