// The web client, the version check and the image cache in the running app, against real HTTP servers on
// loopback: a test server in this process that answers as each test needs, and the room service's own
// static files.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppHarness.h"
#include "BuildInfo.h"
#include "TestHttpServer.h"
#include "online/ApiManager.h"
#include "online/ImageStore.h"
#include "online/RoomManager.h"
#include "online/Version.h"
#include "online/WebConst.h"
#include "platform/Pictures.h"
#include "platform/Services.h"
#include "server/Server.h"
#include "shell/ShellSettings.h"

namespace {

using namespace std::chrono_literals;
using testing_support::TestHttpServer;
using Reply = TestHttpServer::Reply;
using Seen = TestHttpServer::Request;
namespace fs = std::filesystem;

// Scene paths of the two dialogs' panels; the tests append /Header, /Body or a button's name.
constexpr const char* Message = "Modals/MessageModal/Panel";
constexpr const char* Confirm = "Modals/ConfirmModal/Panel";
// The longest answer the client accepts in these tests: 1 MiB, small enough to exceed quickly.
constexpr std::size_t SmallLimit = std::size_t{1} << 20;

// The values are pasted in unescaped, so they must hold no quotes or backslashes. The order is
// iPhone, Android, matching version, which the tests rely on when they give the stores different
// numbers.
std::string VersionFile(const std::string& ios, const std::string& android, const std::string& matching) {
    return R"({"latestAppVersion_ios":")" + ios + R"(","latestAppVersion_android":")" + android +
           R"(","matchingVersion":")" + matching + R"("})";
}

Reply Json(std::string body, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = std::move(body);
    return reply;
}

// A PNG of the given size, made with SDL_image.
std::string PngBytes(int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 200, 180, 40));
    std::vector<char> buffer(1 << 16);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    // The final 0 leaves the stream open, because its position after the write is the length of
    // the PNG. The 64 KiB buffer has ample room for the few pixels asked for here.
    IMG_SavePNG_RW(surface, rw, 0);
    const auto size = static_cast<std::size_t>(SDL_RWtell(rw));
    SDL_RWclose(rw);
    SDL_FreeSurface(surface);
    return std::string(buffer.data(), size);
}

// Binary mode keeps the bytes as they are, for comparison with what was served. A file that cannot
// be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The server runs from the fixture's construction on, the app from StartApp on. A test sets route,
// starts the app, sends requests through ApiManager and runs frames until the answer has arrived.
class WebClientTest : public ::testing::Test {
  protected:
    // The test server's answers, by the request; read on its thread, so set before the app sends anything.
    std::function<Reply(const Seen&)> route = [](const Seen&) { return Json("{}"); };
    // Looks route up at each request, so a test may assign it after the server has started. Its
    // place between the other members matters: route exists before the first request, and the app
    // is destroyed before the server.
    TestHttpServer server{[this](const Seen& request) { return route(request); }};
    std::unique_ptr<AppHarness> app;

    // Starts the app; with `versionFromServer` its title fetches the version file from the test server.
    void StartApp(AppHarnessOptions options = {}, bool versionFromServer = false) {
        // Without this the title's own fetch fails somewhere else, and Requests holds just what
        // the test itself sent.
        if (versionFromServer) options.staticRoot = server.Url();
        // The test's own configure is copied out before it is replaced and runs last, so its
        // settings win over the quick ones.
        auto configure = options.configure;
        options.configure = [configure] {
            platform::HttpClient::Settings quick;
            quick.connectTimeout = 2s;
            quick.totalTimeout = 5s;
            quick.maxResponseBytes = SmallLimit;
            ApiManager::httpSettings = quick;
            if (configure) configure();
        };
        app = std::make_unique<AppHarness>(std::move(options));
        // The title's version fetch goes through the same client. Waiting for it to end lets the
        // test's first request start on an idle one.
        ASSERT_TRUE(Until([] { return !*ApiManager::isConnecting; }));
    }

    // Runs frames until `done` holds, giving the HTTP threads real time; false after a long while.
    bool Until(const std::function<bool()>& done) { return (*app)->AdvanceUntilAnswered(done); }
    // Frames with real time between them, for what must not happen.
    void Idle(int frames = 60) {
        // Sixty frames with a millisecond after each give a wrong request or callback at least 60
        // ms to show itself.
        for (int i = 0; i < frames; ++i) {
            (*app)->Frames(1);
            std::this_thread::sleep_for(1ms);
        }
    }

    // In the order in which the server read the requests, which is what the queue tests compare.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const Seen& request : server.Requests()) targets.push_back(request.target);
        return targets;
    }
    std::size_t Open() { return app->Dialogs().size(); }
};

// ---- The queue ----

TEST_F(WebClientTest, TwoRequestsInOneFrameRunOneAfterTheOtherInOrder) {
    route = [](const Seen& request) {
        Reply reply = Json("\"" + request.target + "\"");
        // Holding the first answer keeps that request in flight, so a client that sent both at
        // once would show "/second" before Release.
        reply.hold = request.target == "/first";
        return reply;
    };
    StartApp();
    std::vector<std::string> finished;
    ApiManager::Get(server.Url("/first"), std::nullopt,
                    [&](const std::string& text) { finished.push_back(text); });
    ApiManager::Get(server.Url("/second"), std::nullopt,
                    [&](const std::string& text) { finished.push_back(text); });
    ASSERT_TRUE(Until([&] { return !server.Requests().empty(); }));
    Idle();
    EXPECT_EQ(Targets(), std::vector<std::string>{"/first"})
        << "the second waits while the first is in flight";
    server.Release();
    ASSERT_TRUE(Until([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished, (std::vector<std::string>{"\"/first\"", "\"/second\""}));
    EXPECT_EQ(Targets(), (std::vector<std::string>{"/first", "/second"}));
}

TEST_F(WebClientTest, AFailureLeavesTheQueueWaitingUntilTheNextSuccess) {
    route = [](const Seen& request) {
        Reply reply = request.target == "/missing" ? Json("{}", 404) : Json("{}");
        reply.hold = request.target == "/missing";
        return reply;
    };
    StartApp();
    int failed = 0;
    ApiManager::Get(server.Url("/missing"), std::nullopt, {}, [&] { ++failed; });
    ApiManager::Get(server.Url("/queued"));
    ASSERT_TRUE(Until([&] { return !server.Requests().empty(); }));
    server.Release();
    ASSERT_TRUE(Until([&] { return failed == 1; }));
    Idle();
    // Frames have run since the failure and "/queued" has still not been sent: a failure does not
    // start the next request.
    EXPECT_EQ(Targets(), std::vector<std::string>{"/missing"});
    EXPECT_EQ(Open(), 0u) << "a 404 shows no dialog";
    // With nothing in flight, "/later" goes out at once, ahead of the older "/queued". Its success
    // sets the queue moving again, so "/queued" comes third although it was asked for second.
    ApiManager::Get(server.Url("/later"));
    ASSERT_TRUE(Until([&] { return server.Requests().size() == 3; }));
    EXPECT_EQ(Targets(), (std::vector<std::string>{"/missing", "/later", "/queued"}));
}

TEST_F(WebClientTest, AnAnswerToTheSceneBeforeAReloadReachesNoOne) {
    route = [](const Seen& request) {
        Reply reply = Json("{}");
        reply.hold = request.target == "/held";
        return reply;
    };
    StartApp();
    // Shared with the two callbacks, which belong to the scene being dropped, so the counter lives
    // as long as any copy of them does.
    auto answered = std::make_shared<int>(0);
    ApiManager::Get(
        server.Url("/held"), std::nullopt, [answered](const std::string&) { ++*answered; },
        [answered] { ++*answered; });
    ASSERT_TRUE(Until([&] { return !server.Requests().empty(); }));
    (*app)->GetServices().GetDevice().ReloadScene();
    (*app)->Frames(1);
    (*app)->MakeCurrent();
    // The answer is let go when the old scene is already gone, so a callback that still ran would
    // raise the counter.
    server.Release();
    // The new title's own version fetch first (refused): a request started behind it would wait for a
    // success.
    ASSERT_TRUE(Until([] { return !*ApiManager::isConnecting; }));
    bool fresh = false;
    ApiManager::Get(server.Url("/after"), std::nullopt, [&](const std::string&) { fresh = true; });
    ASSERT_TRUE(Until([&] { return fresh; })) << "the new scene's client works, its queue empty";
    Idle();
    // Zero covers both callbacks: the dropped request reports neither success nor failure.
    EXPECT_EQ(*answered, 0);
}

// ---- Headers and bodies ----

TEST_F(WebClientTest, TokenHeadersComeBackFromAResponseAndGoOutOnlyWhenLongerThanOneCharacter) {
    route = [](const Seen& request) {
        Reply reply = Json("{}");
        if (request.target == "/sign-in") {
            reply.headers.emplace_back("access-token", "tok-123");
            // One character long on purpose, while the other two values are longer: this is the
            // one that must not be sent back.
            reply.headers.emplace_back("client", "c");
            reply.headers.emplace_back("uid", "u7");
        }
        return reply;
    };
    StartApp();
    bool done = false;
    ApiManager::Get(server.Url("/sign-in"));
    // Asked for in the same frame, yet sent after the answer to "/sign-in", so it can already
    // carry the values from that answer.
    ApiManager::Get(server.Url("/next"), std::nullopt, [&](const std::string&) { done = true; });
    ASSERT_TRUE(Until([&] { return done; }));
    const std::vector<Seen> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const char* name : {"access-token", "client", "uid"}) {
        EXPECT_EQ(seen[0].Header(name), "(none)") << "nothing to send before the first answer: " << name;
    }
    EXPECT_EQ(seen[1].Header("access-token"), "tok-123");
    EXPECT_EQ(seen[1].Header("uid"), "u7");
    EXPECT_EQ(seen[1].Header("client"), "(none)") << "a one-character value is not sent";
}

TEST_F(WebClientTest, ParamsGoAsUtf8JsonWithTheirMethod) {
    StartApp();
    int done = 0;
    auto count = [&](const std::string&) { ++done; };
    ApiManager::Post(server.Url("/post"), JsonRecord::Json{{"name", "月のきつね"}, {"rate", 800}}, count);
    // The last argument says that the params are JSON text already. The empty braces before it are
    // the error callback.
    ApiManager::Patch(server.Url("/patch"), JsonRecord::Json(R"({"raw":true})"), count, {}, true);
    ApiManager::Delete(server.Url("/delete"), std::nullopt, count);
    ASSERT_TRUE(Until([&] { return done == 3; }));
    // The three requests run one after another, so the index here follows the order of the calls
    // above.
    const std::vector<Seen> seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "{\"name\":\"月のきつね\",\"rate\":800}");
    EXPECT_EQ(seen[0].Header("content-type"), "application/json");
    EXPECT_EQ(seen[1].method, "PATCH");
    EXPECT_EQ(seen[1].body, R"({"raw":true})") << "a JSON text is sent as it is";
    EXPECT_EQ(seen[2].method, "DELETE");
    // Without params there is no body, and then no content type is sent either.
    EXPECT_EQ(seen[2].body, "");
    EXPECT_EQ(seen[2].Header("content-type"), "(none)");
}

// ---- Error dialogs ----

struct StatusCase {
    int status;
    std::string body;
    const char* dialog;  // null: none
    std::string header;
    std::string text;
};

class StatusDialogTest : public WebClientTest, public ::testing::WithParamInterface<StatusCase> {};

// The two 400 rows differ in their bodies: readable errors are added one per line below "400 Bad
// request.", while HTML leaves that line alone. The index in the test's name keeps them apart, as
// 400_0 and 400_1. The 404 and 409 rows have no dialog, so their error callback is the sole sign
// of the failure.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusDialogTest,
    ::testing::Values(StatusCase{400, R"({"errors":["名前が長すぎます","もう一度どうぞ"]})", Message,
                                 "Bad Request", "400 Bad request.\n名前が長すぎます\nもう一度どうぞ\n"},
                      StatusCase{400, "<html>bad</html>", Message, "Bad Request", "400 Bad request.\n"},
                      StatusCase{401, "{}", Confirm, "AUTHENTICATION ERROR", "Authentication error."},
                      StatusCase{404, "{}", nullptr, "", ""}, StatusCase{409, "{}", nullptr, "", ""},
                      StatusCase{500, "{}", Message, "CONNECTION ERROR", "500 Internal Server Error."},
                      StatusCase{502, "{}", Message, "CONNECTION ERROR",
                                 "502 Bad gateway.\nRestarting server."},
                      StatusCase{503, "{}", Message, "CONNECTION ERROR", "メンテナンス中です。"},
                      StatusCase{504, "{}", Message, "CONNECTION ERROR", "メンテナンス中です。"}),
    [](const auto& test) { return std::to_string(test.param.status) + "_" + std::to_string(test.index); });

TEST_P(StatusDialogTest, EachStatusShowsItsDialogAfterTheErrorCallback) {
    const StatusCase& c = GetParam();
    route = [&c](const Seen&) { return Json(c.body, c.status); };
    StartApp();
    bool finished = false;
    int failed = 0;
    ApiManager::Get(
        server.Url("/api"), std::nullopt, [&](const std::string&) { finished = true; }, [&] { ++failed; });
    // The error callback comes before the dialog, so the dialogs are counted after the scene has
    // settled.
    ASSERT_TRUE(Until([&] { return failed > 0; }));
    app->Settle();
    EXPECT_FALSE(finished);
    EXPECT_EQ(failed, 1);
    if (!c.dialog) {
        EXPECT_EQ(Open(), 0u);
        return;
    }
    // One dialog, not more: the title made no request to this server, so its failed fetch must not
    // have left a second one.
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ((*app)->PlainLabel(std::string(c.dialog) + "/Header"), c.header);
    EXPECT_EQ((*app)->PlainLabel(std::string(c.dialog) + "/Body"), c.text);
    if (c.status == 401) {
        EXPECT_EQ((*app)->PlainLabel(std::string(Confirm) + "/AcceptButton"), "Logout");
        EXPECT_EQ((*app)->PlainLabel(std::string(Confirm) + "/DenyButton"), "Close");
        (*app)->Tap(std::string(Confirm) + "/AcceptButton");
        app->Settle();
        EXPECT_EQ(Open(), 0u) << "both buttons only close it";
        // The accept button reads "Logout", yet no restart of the scene is asked for.
        EXPECT_FALSE((*app)->GetServices().GetDevice().TakeReloadRequest());
    }
}

// ---- Transport failures ----

struct TransportCase {
    std::string name;
    Reply reply;
    // Normally the path to ask for. The value "refused" is a marker: the test then uses an address
    // where nothing listens, and the reply is not used.
    std::string path = "/api";
};

// A reply with raw bytes skips the building of an HTTP response, so the text can break the
// protocol in whatever way a case needs.
Reply Raw(std::string bytes) {
    Reply reply;
    reply.raw = std::move(bytes);
    return reply;
}

Reply Held() {
    Reply reply;
    reply.hold = true;  // never released: the total timeout ends it
    return reply;
}

Reply Endless() {
    Reply reply;
    // Eight times the client's limit of 1 MiB, so the client has to stop by its own limit and not
    // because the body ends.
    reply.endlessBytes = 8 * SmallLimit;
    return reply;
}

// Serves both sides of the rule: a full address with another scheme must fail, and a path on the
// same server must be followed.
Reply Redirect(std::string location) {
    Reply reply;
    reply.status = 302;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

class TransportFailureTest : public WebClientTest, public ::testing::WithParamInterface<TransportCase> {};

// CutShort promises 100 bytes and sends 5 before the connection closes. The two Huge cases reach
// the limit in different ways: with a length, the excess of 10 bytes can be known from the
// headers, while a chunked body names no total, so the bytes must be counted as they arrive.
INSTANTIATE_TEST_SUITE_P(
    Failures, TransportFailureTest,
    ::testing::Values(TransportCase{"Slow", Held()}, TransportCase{"NotHttp", Raw("hello there\r\n\r\n")},
                      TransportCase{"BadContentLength",
                                    Raw("HTTP/1.1 200 OK\r\nContent-Length: lots\r\n\r\n{}")},
                      TransportCase{"CutShort", Raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":")},
                      TransportCase{"HugeWithLength", Json(std::string(SmallLimit + 10, ' '))},
                      TransportCase{"HugeChunked", Endless()},
                      TransportCase{"RedirectToAnotherScheme", Redirect("https://127.0.0.1:1/api")},
                      TransportCase{"Refused", Json("{}"), "refused"}),
    [](const auto& test) { return test.param.name; });

TEST_P(TransportFailureTest, IsAFailureThatShowsNothing) {
    const TransportCase& c = GetParam();
    route = [&c](const Seen&) { return c.reply; };
    // Runs after StartApp's own settings and replaces the whole struct, so the size limit has to
    // be set again. The 500 ms in total make the held reply fail soon.
    StartApp({.configure = [] {
        platform::HttpClient::Settings quick;
        quick.totalTimeout = 500ms;
        quick.maxResponseBytes = SmallLimit;
        ApiManager::httpSettings = quick;
    }});
    // The discard port on loopback: nothing listens, the connection is refused at once.
    const std::string url = c.path == "refused" ? "http://127.0.0.1:9/api" : server.Url(c.path);
    bool finished = false;
    int failed = 0;
    ApiManager::Get(
        url, std::nullopt, [&](const std::string&) { finished = true; }, [&] { ++failed; });
    ASSERT_TRUE(Until([&] { return failed > 0; }));
    app->Settle();
    EXPECT_FALSE(finished);
    EXPECT_EQ(failed, 1);
    // A failed transport must also leave the client free, or later requests would wait behind one
    // that has ended.
    EXPECT_FALSE(*ApiManager::isConnecting);
    EXPECT_EQ(Open(), 0u);
}

TEST_F(WebClientTest, ARedirectWithinTheSchemeIsFollowed) {
    route = [](const Seen& request) {
        // The new location is a bare path, so the client has to complete it with the scheme, host
        // and port of the first request.
        return request.target == "/old" ? Redirect("/new") : Json("\"landed " + request.target + "\"");
    };
    StartApp();
    std::string text;
    ApiManager::Get(server.Url("/old"), std::nullopt, [&](const std::string& t) { text = t; });
    ASSERT_TRUE(Until([&] { return !text.empty(); }));
    EXPECT_EQ(text, "\"landed /new\"");
}

// ---- The version check ----

TEST(DottedVersionTest, ComparesPartByPartWithAnAbsentPartLowest) {
    struct Case {
        const char* installed;
        const char* latest;
        bool older;
    };
    // Parts are compared as numbers: 1.10 is above 1.9, and 01 equals 1. A missing part ranks
    // below a present 0, so 1.2 is older than 1.2.0 but not the other way round.
    const Case cases[] = {
        {"1.2", "1.2.0", true},       {"1.2.0", "1.2", false},      {"1.2.0", "1.2.0.0", true},
        {"1.10", "1.9", false},       {"1.9", "1.10", true},        {"1.0.0", "1.0.0", false},
        {"2.0", "1.99.99.99", false}, {"1.2.3.4", "1.2.3.5", true}, {"0.9", "1.0", true},
        {"01.2", "1.2", false},       {"1.2", "1.02", false},
    };
    for (const Case& c : cases) {
        auto installed = DottedVersion::Parse(c.installed);
        auto latest = DottedVersion::Parse(c.latest);
        ASSERT_TRUE(installed && latest) << c.installed << " " << c.latest;
        EXPECT_EQ(*installed < *latest, c.older) << c.installed << " against " << c.latest;
    }
}

TEST(DottedVersionTest, OnlyTwoToFourNonNegativeIntegersParse) {
    // The last text has a part of twenty nines, above 18446744073709551615, the largest 64-bit
    // value. It must be refused, not wrapped round to a small number.
    for (const char* bad : {"", "1", "1.2.3.4.5", "1..2", "1.2.", ".1.2", "a.b", "1.x", "-1.2", "+1.2",
                            " 1.2", "1.2 ", "1,2", "1.2-beta", "99999999999999999999.1"}) {
        EXPECT_FALSE(DottedVersion::Parse(bad)) << '"' << bad << '"';
    }
    EXPECT_EQ(DottedVersion::Parse("1.2.3.4")->parts, (std::vector<uint64_t>{1, 2, 3, 4}));
}

TEST(VersionFileTest, TheShippedFilesAreValidAndMatchThisBuild) {
    for (const char* environment : {"Develop", "Staging", "Production"}) {
        const fs::path file = fs::path(BuildInfo::SourceDir) / "server/static/Const" /
                              (std::string("version-") + environment + ".json");
        auto version = Version::FromText(ReadFile(file));
        ASSERT_TRUE(version) << file << ": " << version.Error();
        // A shipped file newer than the build would stop every run of it at the update dialog.
        EXPECT_FALSE(*DottedVersion::Parse(BuildInfo::Version) <
                     *DottedVersion::Parse(version->latestAppVersion_android))
            << file;
    }
}

class VersionCheckTest : public WebClientTest {
  protected:
    // Serves the given text as the Develop version file and 404 for other paths, then starts the
    // app as if `installed` were its version. The device decides which store's version is
    // compared, and the language which text the dialog shows.
    void StartWith(std::string file, std::string installed, std::string device = "desktop",
                   std::string language = "ja") {
        route = [file = std::move(file)](const Seen& request) {
            return request.target == "/Const/version-Develop.json" ? Json(file) : Json("{}", 404);
        };
        // The installed version is set in configure, so it is in place before the title's fetch
        // compares it with the file.
        StartApp({.language = std::move(language),
                  .device = std::move(device),
                  .configure = [installed] { Version::appVersion = installed; }},
                 true);
        // Without this check, a title that asked for nothing would pass the tests that expect no
        // dialog.
        ASSERT_FALSE(server.Requests().empty()) << "the title fetched nothing";
        app->Settle();
    }
};

TEST_F(VersionCheckTest, AnOlderAppGetsTheUpdateDialogWhoseCloseOpensTheStoreAndQuits) {
    // The desktop is compared with the second number: 1.2 is older than 1.2.0, because its third
    // part is missing. Against the iPhone's 1.0.0 it would be newer and no dialog would open.
    StartWith(VersionFile("1.0.0", "1.2.0", "1.0"), "1.2");
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ((*app)->PlainLabel(std::string(Message) + "/Header"), "アップデート");
    EXPECT_EQ((*app)->PlainLabel(std::string(Message) + "/Body"),
              "最新版のアプリをストアからダウンロードしてください。");
    platform::Device& device = (*app)->GetServices().GetDevice();
    // Quitting waits for the player: while the dialog is open, nothing has been asked of the
    // device yet.
    EXPECT_FALSE(device.QuitRequested());
    (*app)->Tap(std::string(Message) + "/CloseButton");
    app->Settle();
    ASSERT_FALSE(device.OpenedUrls().empty());
    EXPECT_EQ(device.OpenedUrls().back(), Const::Url::GooglePlay);
    EXPECT_TRUE(device.QuitRequested());
}

TEST_F(VersionCheckTest, AnEnglishPlayerReadsTheUpdateDialogInEnglish) {
    StartWith(VersionFile("1.0.0", "1.2.0", "1.0"), "1.2", "desktop", "en");
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ((*app)->PlainLabel(std::string(Message) + "/Header"), "Update");
    EXPECT_EQ((*app)->PlainLabel(std::string(Message) + "/Body"),
              "Please download the latest version of the app from the store.");
}

TEST_F(VersionCheckTest, AnIPhoneComparesWithTheIPhoneVersionAndOpensItsStore) {
    // The installed 1.5 is older than the iPhone's 2.0 but newer than the Android 1.0, so the
    // dialog itself shows which of the two was compared.
    StartWith(VersionFile("2.0", "1.0", "1.0"), "1.5", "iphone-x");
    ASSERT_EQ(Open(), 1u);
    (*app)->Tap(std::string(Message) + "/CloseButton");
    app->Settle();
    EXPECT_EQ((*app)->GetServices().GetDevice().OpenedUrls().back(), Const::Url::AppStore);
}

TEST_F(VersionCheckTest, ANewerAppShowsNothingAndTakesTheMatchingVersion) {
    bool loaded = false;
    // As numbers 1.10 is above 1.9; compared as text it would be lower, and the dialog would open.
    StartWith(VersionFile("1.9", "1.9", "7.3"), "1.10");
    app->Run([&] {
        // Raised once by the fetch at the title's opening; a later fetch raises it again.
        Version::OnLoadFinish.Add([&] { loaded = true; });
    });
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(Version::MatchingVersion(), "7.3");
    // The served matching version takes the place of the default 1.0, which changes the group of
    // players the app can meet.
    EXPECT_EQ(RoomManager::GameVersion(), "Develop-7.3");
    // The handler was added after the title's fetch had ended, so a second fetch is needed to see
    // it called.
    Version::FetchFromServer();
    ASSERT_TRUE(Until([&] { return loaded; }));
}

TEST_F(VersionCheckTest, AFileThatLacksAFieldOrDoesNotParseChangesNothing) {
    // Each text has one fault: no JSON, no object, a missing field, a part that is no number, a
    // number where text belongs, or a bad or empty matching version. The usable app versions are
    // 9.0, far above the installed 1.0, so a file accepted in part would show itself by the update
    // dialog.
    const std::string files[] = {
        "not json",
        "[]",
        R"({"latestAppVersion_ios":"9.0","latestAppVersion_android":"9.0"})",
        R"({"latestAppVersion_android":"9.0","matchingVersion":"7.3"})",
        R"({"latestAppVersion_ios":"9.0","latestAppVersion_android":"9.x","matchingVersion":"7.3"})",
        R"({"latestAppVersion_ios":"9.0","latestAppVersion_android":9,"matchingVersion":"7.3"})",
        R"({"latestAppVersion_ios":"9.0","latestAppVersion_android":"9.0","matchingVersion":"7 3"})",
        R"({"latestAppVersion_ios":"9.0","latestAppVersion_android":"9.0","matchingVersion":""})",
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // The previous app goes first, because StartWith replaces route, which the server reads on
        // its own threads when a request comes in.
        app.reset();
        StartWith(file, "1.0");
        EXPECT_EQ(Open(), 0u);
        EXPECT_FALSE(Version::instance->has_value());
        EXPECT_EQ(RoomManager::GameVersion(), "Develop-1.0");
    }
}

TEST_F(VersionCheckTest, NoVersionFileShowsNothingAndKeepsTheDefaultGameVersion) {
    bool loaded = false;
    // The handler is added in configure, before the title opens, so a first fetch that succeeded
    // would be noticed. No server address is given, so that fetch fails.
    StartApp({.configure = [&loaded] { Version::OnLoadFinish.Add([&loaded] { loaded = true; }); }});
    app->Settle();
    EXPECT_EQ(Open(), 0u);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(RoomManager::GameVersion(), "Develop-1.0");
}

TEST_F(VersionCheckTest, ClosingThe503DialogStartsTheAppAgainWithNothingLeftOver) {
    // Raised on the server's threads and read by the test, hence atomic. The first fetch gets the
    // 503 and later ones a valid file, so the restarted app can load it.
    std::atomic<int> fetches{0};
    route = [&fetches](const Seen&) {
        return ++fetches == 1 ? Json("{}", 503) : Json(VersionFile("1.0", "1.0", "7.3"));
    };
    StartApp({}, true);
    app->Settle();
    ASSERT_EQ(Open(), 1u);
    EXPECT_EQ((*app)->PlainLabel(std::string(Message) + "/Header"), "CONNECTION ERROR");
    EXPECT_EQ((*app)->PlainLabel(std::string(Message) + "/Body"), "メンテナンス中です。");
    // State of this run that a restart must drop.
    ApiManager::_accessToken = "left-over";
    (*app)->Tap(std::string(Message) + "/CloseButton");
    ASSERT_TRUE(Until([&] { return fetches == 2; })) << "the new run's title fetches the file again";
    (*app)->MakeCurrent();
    // The count reaches 2 as soon as the server has read the request. The answer is taken in some
    // frames later, so the version needs a wait of its own.
    ASSERT_TRUE(Until([] { return Version::instance->has_value(); }));
    app->Settle();
    EXPECT_TRUE((*app)->IsShown(AppHarness::Title));
    EXPECT_EQ(Open(), 0u);
    // The token set before the restart is gone, so the new run does not send requests in the name
    // of the old one.
    EXPECT_EQ(*ApiManager::_accessToken, "");
    EXPECT_EQ(RoomManager::GameVersion(), "Develop-7.3");
}

TEST_F(WebClientTest, TheRoomServiceServesTheVersionFileThatTheTitleFetches) {
    server::ServerSettings settings;
    // Port 0 lets the system choose; the address below is built from the real port after Start.
    settings.port = 0;
    settings.staticDir = fs::path(BuildInfo::SourceDir) / "server/static";
    server::Server service(settings);
    service.Start();
    StartApp({.staticRoot = "http://127.0.0.1:" + std::to_string(service.Port())});
    ASSERT_TRUE(Until([] { return Version::instance->has_value(); }));
    EXPECT_EQ(Version::MatchingVersion(), "1.0");
    EXPECT_EQ(Open(), 0u);
    // The service is local to this test while the app belongs to the fixture, so without this line
    // the app would outlive the server it fetches from.
    app.reset();
    service.Stop();
}

// ---- The image cache ----

TEST_F(WebClientTest, AnImageIsDownloadedOnceThenReadFromTheCache) {
    const std::string png = PngBytes(3, 2);
    route = [&png](const Seen& request) {
        Reply reply;
        reply.headers.emplace_back("Content-Type", "image/png");
        // Other paths give plain text under an image content type, so a refusal has to come from
        // the bytes and not from the header.
        reply.body = request.target == "/img/moon.png" ? png : "not an image";
        return reply;
    };
    StartApp();
    const std::string url = server.Url("/img/moon.png");
    EXPECT_FALSE(ImageStore::ExistsByURL(url));
    const platform::Picture* first = nullptr;
    bool called = false;
    // A separate flag marks the call, since the picture handed over can be null and would then
    // look like no call at all.
    ImageStore::GetSpriteFromCacheOrServer(url, [&](const platform::Picture* p) {
        first = p;
        called = true;
    });
    ASSERT_TRUE(Until([&] { return called; }));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixelWidth, 3);
    EXPECT_EQ(first->pixelHeight, 2);
    EXPECT_EQ(ReadFile(ImageStore::Folder() / "moon.png"), png) << "the file's own bytes are kept";

    const platform::Picture* second = nullptr;
    // No frame runs before the check, so the callback must have run inside this very call. The
    // count of one request further down shows that nothing was fetched for it.
    ImageStore::GetSpriteFromCacheOrServer(url, [&](const platform::Picture* p) { second = p; });
    ASSERT_NE(second, nullptr) << "from the cache, at once";
    EXPECT_EQ(second->pixelWidth, 3);
    EXPECT_EQ(server.Requests().size(), 1u);

    // Bytes that are no image are not stored.
    int bad = 0;
    // Bytes that do not decode leave the callback uncalled, unlike a refused name, which calls it
    // with null.
    ImageStore::GetFromServer(server.Url("/img/bad.png"), [&](const platform::Picture*) { ++bad; });
    ASSERT_TRUE(Until([&] { return server.Requests().size() == 2; }));
    // The server has read the request, but the client may still be working on the answer, so
    // frames run before the absence of a callback means anything.
    Idle();
    EXPECT_EQ(bad, 0);
    EXPECT_FALSE(ImageStore::ExistsByURL(server.Url("/img/bad.png")));
}

TEST(ImageStoreNameTest, ANameThatCouldLeaveTheFolderIsRefused) {
    EXPECT_EQ(ImageStore::GetFileNameFromURL("https://cdn.example/img/moon.png"), "moon.png");
    EXPECT_EQ(ImageStore::GetFileNameFromURL("moon.png"), "moon.png");
    // The query stays in the name, so "moon.png" and "moon.png?v=2" are two separate entries in
    // the cache.
    EXPECT_EQ(ImageStore::GetFileNameFromURL("https://cdn.example/a/moon.png?v=2"), "moon.png?v=2");
    // Refused are the last parts "..", "." and the empty one, and a backslash inside the name,
    // which some systems read as a folder separator.
    for (const char* url : {"https://cdn.example/img/..", "https://cdn.example/img/", "https://cdn.example/.",
                            "..", "", "https://cdn.example/a\\..\\..\\b"}) {
        EXPECT_FALSE(ImageStore::GetFileNameFromURL(url)) << '"' << url << '"';
    }
}

TEST_F(WebClientTest, TheCacheWritesAndDeletesOnlyInsideItsFolder) {
    StartApp();
    const fs::path folder = ImageStore::Folder();
    // Lies right beside the cache folder, where "../outside.png" would reach it. Its text "keep"
    // shows at the end whether anything wrote to it or removed it.
    const fs::path outside = folder.parent_path() / "outside.png";
    { std::ofstream(outside) << "keep"; }
    fs::create_directories(folder / "inner");
    { std::ofstream(folder / "inner" / "deep.png") << "keep"; }
    // The link has a harmless name but points outside the folder, so a check of names alone would
    // accept it.
    fs::create_symlink(outside, folder / "link.png");

    // The last name is built with its length of 3, because a plain literal would end at the zero
    // byte and become just "a".
    for (const std::string& name : std::vector<std::string>{"../outside.png", "..", "", "a/b.png", "a\\b.png",
                                                            std::string("a\0b", 3)}) {
        EXPECT_FALSE(ImageStore::Set(name, "overwritten")) << name;
        EXPECT_FALSE(ImageStore::Exists(name)) << name;
    }
    EXPECT_FALSE(ImageStore::Exists("link.png")) << "a link in the folder is no cached file";
    int refused = 0;
    // The name is refused before a request is made, so the callback runs at once with null. No
    // wait is needed, and the server's list stays empty to the end.
    ImageStore::GetFromServer(server.Url("/img/.."), [&](const platform::Picture* p) {
        EXPECT_EQ(p, nullptr);
        ++refused;
    });
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(ImageStore::Set("a.png", "bytes"));
    EXPECT_TRUE(ImageStore::Exists("a.png"));

    // Removes the entries lying directly in the folder, links included, and does not go down into
    // "inner", whose file is still there below.
    ImageStore::Delete();
    EXPECT_FALSE(fs::exists(folder / "a.png"));
    EXPECT_FALSE(fs::is_symlink(folder / "link.png"));
    EXPECT_EQ(ReadFile(outside), "keep") << "the link went, not what it pointed to";
    EXPECT_EQ(ReadFile(folder / "inner" / "deep.png"), "keep");
    EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
