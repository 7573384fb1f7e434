#pragma once

// A small HTTP server inside the test process, on an ephemeral loopback port: it answers each request with
// what the test's handler says (any status, chosen headers, a raw byte string instead of a response, a
// reply held back until the test releases it) and records every request it read. The destructor stops it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class TestHttpServer {
  public:
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;

        // The header's value, or "(none)".
        std::string Header(const std::string& name) const;
    };

    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Sent as they are instead of a response, then the connection closes.
        std::string raw;
        // A chunked body of this many bytes, sent until the client stops reading.
        std::size_t endlessBytes = 0;
        // Waits for Release (or the server's end) before answering.
        bool hold = false;
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit TestHttpServer(Handler handler);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    uint16_t Port() const;
    // "http://127.0.0.1:PORT" followed by the path.
    std::string Url(const std::string& path = "") const;
    std::vector<Request> Requests() const;
    // Lets the held replies go, and every later one.
    void Release();
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

}  // namespace testing_support
