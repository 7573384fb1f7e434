// The room service's read-only static files (--static-dir), over real HTTP on loopback.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "server/Server.h"
#include "server/StaticFiles.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

// Written to disk by the fixture and compared with the served bodies. Its length also gives the
// expected Content-Length, so file and constant must stay byte for byte equal.
constexpr const char* VersionJson = R"({"latestAppVersion_ios":"1.0.0","latestAppVersion_android":"1.0.0"})";

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names as the server wrote them
    std::string body;

    // Gives "(none)" for an absent header, so a test can compare results without a separate
    // presence check. The lookup is case-sensitive: asking for "ETag" also pins the spelling the
    // server uses.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "(none)" : it->second;
    }
};

// One request written byte for byte (any target, good or bad), its answer read with Beast.
Answer Fetch(uint16_t port, const std::string& method, const std::string& target,
             const std::vector<std::string>& extraHeaders = {}) {
    // The context is never run, because every call here blocks. The overloads used take no error
    // code, so a refused connection or an unreadable answer throws and fails the test.
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    // The target is pasted in without escaping or normalising. An HTTP client that tidied
    // "/../secret.txt" into "/secret.txt" would keep the interesting paths from ever reaching the
    // server.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const std::string& header : extraHeaders) request += header + "\r\n";
    request += "\r\n";
    asio::write(socket, asio::buffer(request));
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 << 20);
    // A HEAD answer announces the Content-Length of a body it does not send. Without this the
    // parser would go on waiting for those bytes.
    if (method == "HEAD") parser.skip(true);
    http::read(socket, buffer, parser);
    Answer answer;
    answer.status = static_cast<int>(parser.get().result_int());
    for (const auto& field : parser.get()) {
        answer.headers[std::string(field.name_string())] = std::string(field.value());
    }
    answer.body = parser.get().body();
    return answer;
}

// Creates missing parent folders and replaces a file that already exists. The temporary stream is
// destroyed at the end of its statement, so the text is flushed and the file closed before the
// server can be asked for it. Binary mode keeps line endings as given.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class StaticFilesTest : public ::testing::Test {
  protected:
    // Lays out one served folder, `root`, inside `base`, with the SECRET files beside it rather
    // than in it. A body containing SECRET therefore proves that a request left `root`. The server
    // starts last, when the whole tree exists.
    void SetUp() override {
        // The random suffix keeps test processes running side by side out of each other's folders.
        base = fs::temp_directory_path() / ("moonfold-static-" + std::to_string(std::random_device{}()));
        root = base / "static";
        Write(root / "Const" / "version-Develop.json", VersionJson);
        Write(root / "Const" / ".hidden.json", "hidden");
        Write(root / "icon.png", std::string("\x89PNG\r\n\x1a\n", 8));
        Write(root / "readme", "plain");
        Write(base / "secret.txt", "SECRET");
        Write(base / "outside" / "secret.txt", "SECRET");
        // These two links have paths inside `root` but resolve outside it, so a check on the path
        // text alone would let them through. The third link resolves to a file within `root` and
        // has to keep working.
        fs::create_directory_symlink(base / "outside", root / "link-out");
        fs::create_symlink(base / "secret.txt", root / "escape.txt");
        fs::create_symlink(root / "Const" / "version-Develop.json", root / "inside-link.json");
        Start(root);
    }
    // The server stops before its files disappear. The error-code overload of remove_all keeps a
    // failed cleanup from throwing.
    void TearDown() override {
        service->Stop();
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
    // Port 0 lets the system pick a free port, so tests must ask Port() for the real one, and ask
    // again after every restart. An empty `staticDir` starts the service without a static folder.
    void Start(const fs::path& staticDir) {
        server::ServerSettings settings;
        settings.port = 0;
        settings.staticDir = staticDir;
        service = std::make_unique<server::Server>(settings);
        service->Start();
    }
    uint16_t Port() const { return service->Port(); }

    fs::path base, root;
    std::unique_ptr<server::Server> service;
};

TEST_F(StaticFilesTest, AFileComesWithItsTypeLengthAndValidators) {
    const Answer got = Fetch(Port(), "GET", "/Const/version-Develop.json");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, VersionJson);
    EXPECT_EQ(got.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(std::string(VersionJson).size()));
    EXPECT_NE(got.Header("ETag"), "(none)");
    EXPECT_NE(got.Header("Last-Modified"), "(none)");

    EXPECT_EQ(Fetch(Port(), "GET", "/icon.png").Header("Content-Type"), "image/png");
    EXPECT_EQ(Fetch(Port(), "GET", "/readme").Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(Fetch(Port(), "GET", "/Const/version-Develop.json?v=3").body, VersionJson)
        << "a query is ignored";
    // %2D is "-", so the decoded path names the same file as the first request.
    EXPECT_EQ(Fetch(Port(), "GET", "/Const/version%2DDevelop.json").body, VersionJson)
        << "escapes are decoded";
    EXPECT_EQ(Fetch(Port(), "GET", "/inside-link.json").body, VersionJson)
        << "a link that stays inside is served";
}

TEST_F(StaticFilesTest, HeadAnswersTheSameHeadersWithoutTheBody) {
    const Answer get = Fetch(Port(), "GET", "/Const/version-Develop.json");
    const Answer head = Fetch(Port(), "HEAD", "/Const/version-Develop.json");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // The expected values come from a live GET, so Content-Length here must be the size of the
    // body that GET would send, not 0.
    for (const char* name : {"Content-Type", "Content-Length", "ETag", "Last-Modified"}) {
        EXPECT_EQ(head.Header(name), get.Header(name)) << name;
    }
}

// Takes both validators from a first answer and sends them back in various forms. The file stays
// untouched until the loop is over, so each 200 in the table comes from the request headers alone.
TEST_F(StaticFilesTest, ARevalidationOfAnUnchangedFileIs304WithoutABody) {
    const Answer first = Fetch(Port(), "GET", "/Const/version-Develop.json");
    const std::string etag = first.Header("ETag");
    const std::string modified = first.Header("Last-Modified");
    struct Case {
        std::vector<std::string> headers;
        int status;
    };
    // A tag matches anywhere in a list, with a W/ prefix, or through "*". A date that cannot be
    // parsed counts as no condition and gives the full answer. In the last case the date alone
    // would give 304, but the tag that differs forces 200.
    const Case cases[] = {
        {{"If-None-Match: " + etag}, 304},
        {{"If-None-Match: \"other\", " + etag}, 304},
        {{"If-None-Match: W/" + etag}, 304},
        {{"If-None-Match: *"}, 304},
        {{"If-None-Match: \"other\""}, 200},
        {{"If-Modified-Since: " + modified}, 304},
        {{"If-Modified-Since: Thu, 01 Jan 1998 00:00:00 GMT"}, 200},
        {{"If-Modified-Since: yesterday"}, 200},
        // The entity tag decides when both are sent.
        {{"If-None-Match: \"other\"", "If-Modified-Since: " + modified}, 200},
    };
    for (const Case& c : cases) {
        const Answer got = Fetch(Port(), "GET", "/Const/version-Develop.json", c.headers);
        // Every case has at least one header, so index 0 is valid and names the failing case.
        EXPECT_EQ(got.status, c.status) << c.headers[0];
        if (c.status == 304) {
            EXPECT_EQ(got.body, "");
            EXPECT_EQ(got.Header("ETag"), etag);
        } else {
            EXPECT_EQ(got.body, VersionJson);
        }
    }
    // A newly published file has a new tag: the old one no longer matches.
    Write(root / "Const" / "version-Develop.json", R"({"latestAppVersion_ios":"1.1.0"})");
    // The replacement text differs from the first in both content and length.
    const Answer changed = Fetch(Port(), "GET", "/Const/version-Develop.json", {"If-None-Match: " + etag});
    EXPECT_EQ(changed.status, 200);
    EXPECT_NE(changed.Header("ETag"), etag);
}

// Each target must give the same 404, so the answer does not tell a forbidden path from a missing
// one. "/Const/../../secret.txt" climbs from `root`/Const to `base`, where a secret lies; the %2e,
// %2F and %5C forms try the same with escaped dots and separators. The %00 target would name a
// real file if the path were cut at the NUL. Folders, hidden names, doubled slashes and the broken
// escape "%zz" are refused too.
TEST_F(StaticFilesTest, NothingOutsideTheFolderNoListingAndNoHiddenFile) {
    for (const char* target : {
             "/../secret.txt",
             "/Const/../../secret.txt",
             "/%2e%2e/secret.txt",
             "/Const/%2E%2E/%2E%2E/secret.txt",
             "/Const%2F..%2F..%2Fsecret.txt",
             "/..%5Csecret.txt",
             "/link-out/secret.txt",
             "/escape.txt",
             "/Const/version-Develop.json%00.png",
             "/Const/.hidden.json",
             "/Const/",
             "/Const",
             "/",
             "//secret.txt",
             "/Const//version-Develop.json",
             "/%zz",
             "/missing.json",
         }) {
        const Answer got = Fetch(Port(), "GET", target);
        EXPECT_EQ(got.status, 404) << target;
        EXPECT_EQ(got.body.find("SECRET"), std::string::npos) << target;
        EXPECT_EQ(got.body.find("version-Develop"), std::string::npos) << target << ": no listing";
    }
}

// The target is a file that GET does serve, so the 405 can only come from the method.
TEST_F(StaticFilesTest, OnlyGetAndHeadAreAnswered) {
    for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
        const Answer got = Fetch(Port(), method, "/Const/version-Develop.json");
        EXPECT_EQ(got.status, 405) << method;
        EXPECT_EQ(got.Header("Allow"), "GET, HEAD");
    }
}

TEST_F(StaticFilesTest, TheHealthAndMetricsEndpointsStayAndNoFolderServesNothing) {
    EXPECT_EQ(Fetch(Port(), "GET", "/healthz").body, "ok");
    EXPECT_EQ(Fetch(Port(), "GET", "/metrics").status, 200);
    service->Stop();
    // `{}` becomes an empty path, meaning no static folder. The file is still on disk, so the 404
    // shows that the setting decides. The new server may have another port, which the Port() call
    // below picks up.
    Start({});
    EXPECT_EQ(Fetch(Port(), "GET", "/Const/version-Develop.json").status, 404);
}

// Calls the function directly, so it needs neither the fixture nor a server.
TEST(StaticContentTypeTest, FollowsTheExtensionWhateverItsCase) {
    EXPECT_EQ(server::StaticContentType("a.JSON"), "application/json; charset=utf-8");
    EXPECT_EQ(server::StaticContentType("a.jpeg"), "image/jpeg");
    EXPECT_EQ(server::StaticContentType("a.txt"), "text/plain; charset=utf-8");
    EXPECT_EQ(server::StaticContentType("a"), "application/octet-stream");
}

}  // namespace
