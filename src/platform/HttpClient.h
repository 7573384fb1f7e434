#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class MainQueue;

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PATCH, DELETE...
    std::string url;             // http:// or https:// only
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent as it is (empty: no body)
};

struct HttpResponse {
    // False when no HTTP response arrived: no connection, a timeout, a broken or oversized reply, a redirect
    // to another scheme. `status` is 0 then and `error` says why.
    bool received = false;
    long status = 0;
    std::string error;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, of the final response
    std::string body;

    // The value of the header `name` (lower case), or null.
    const std::string* Header(const std::string& name) const;
};

// HTTP over libcurl on a worker thread of its own. Send returns at once; the completion runs on the frame
// thread (posted to the main queue) in the order the transfers end. Every transfer has a connect and a total
// timeout, follows redirects only to the scheme it started with, and gives up on a response larger than
// maxResponseBytes: each of those is a transport failure (`received` false), never a hang.
//
// Destroying the client cancels what is still under way: no completion of it runs afterwards.
class HttpClient {
  public:
    struct Settings {
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds totalTimeout{30000};
        std::size_t maxResponseBytes = std::size_t{8} << 20;  // headers and body together
        long maxRedirects = 5;
    };
    using Completion = std::function<void(HttpResponse)>;

    explicit HttpClient(MainQueue& queue);
    HttpClient(MainQueue& queue, Settings settings);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void Send(HttpRequest request, Completion onDone);

  private:
    struct Worker;
    std::shared_ptr<Worker> worker_;
    // Shared with every posted completion; cleared by the destructor (on the frame thread, like them).
    std::shared_ptr<bool> alive_;
};

}  // namespace platform
