// The room manager inside the running app scene, against a real room service on an ephemeral loopback port.
// The other phone is a bare RoomClient. Scene time runs in fixed steps; the network runs in real time, so
// every wait for the service sleeps a little each frame and gives up only after a long while.

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "AppHarness.h"
#include "LocalRoomService.h"
#include "TlsTestSupport.h"
#include "net/RoomClient.h"
#include "net/wire/Codes.h"
#include "online/RoomManager.h"
#include "platform/Random.h"
#include "platform/Services.h"

namespace {

using namespace std::chrono_literals;
using V = Const::View;

// The other phone: a client that is polled whenever the app runs a frame.
struct OtherPhone : net::RoomListener {
    // Address and version are set before ConnectOther calls Connect. The object registers its own
    // address as a listener, so it must stay where it was built; the fixture keeps it behind a
    // unique_ptr.
    explicit OtherPhone(uint16_t port, const std::string& version) {
        client.SetServerUrl("ws://127.0.0.1:" + std::to_string(port));
        client.SetGameVersion(version);
        client.AddListener(this);
    }
    // The three failure callbacks feed one list, so a test can wait for a refusal whichever kind
    // of request was refused.
    void OnJoinRoomFailed(int32_t code, const std::string&) override { failures.push_back(code); }
    void OnCreateRoomFailed(int32_t code, const std::string&) override { failures.push_back(code); }
    void OnJoinRandomFailed(int32_t code, const std::string&) override { failures.push_back(code); }
    // Counts notices, not keys. Tests wait for the count to leave zero and then read the table
    // from the client.
    void OnRoomPropertiesUpdate(const net::PropertyTable&) override { ++propertyUpdates; }

    net::RoomClient client;
    std::vector<int32_t> failures;
    int propertyUpdates = 0;
};

// Holds a real service, the app under test and, where a test asks for it, a second client. The
// constructor starts the app on the service's plain address; a test that needs other settings
// changes serverUrl, serverCaFile or aliveInBackground and calls StartApp again.
class RoomManagerTest : public ::testing::Test {
  protected:
    // StartApp runs in the constructor's body, after the default initialisers below, so the
    // pointers it fills in are not reset to null afterwards.
    RoomManagerTest() : serverUrl(service.Url()) { StartApp(); }

    ~RoomManagerTest() override {
        other.reset();
        app.reset();  // the app's room events and settings go with it
        proxy.reset();
    }

    // The app scene, whose RoomManager connects to serverUrl; its room events are noted in `events`.
    void StartApp() {
        // The old app is destroyed before the new one is built, because RoomManager's settings and
        // events are static and both apps would share them.
        app.reset();
        AppHarnessOptions options;
        options.configure = [this] {
            RoomManager::serverUrl = serverUrl;
            RoomManager::serverCaFile = serverCaFile;
            // Left empty, the optional keeps RoomManager's own default in force.
            if (aliveInBackground) RoomManager::aliveInBackground = *aliveInBackground;
            for (auto* event :
                 {&RoomManager::OnJoinRoom, &RoomManager::OnEnteredRoom, &RoomManager::OnRoomFull,
                  &RoomManager::OnLeaveRoom, &RoomManager::OnDisconnect}) {
                // The name is found by comparing addresses. The chain ends in "disconnect", so an
                // event added to the list above needs a branch of its own, or it would be noted
                // under that name.
                const char* name = event == &RoomManager::OnJoinRoom      ? "join"
                                   : event == &RoomManager::OnEnteredRoom ? "entered"
                                   : event == &RoomManager::OnRoomFull    ? "full"
                                   : event == &RoomManager::OnLeaveRoom   ? "leave"
                                                                          : "disconnect";
                // name is copied and points at a string literal, so the handler stays valid after
                // the loop. The fixture behind `this` destroys the app before its list of events
                // goes.
                event->Add([this, name] { events.push_back(name); });
            }
        };
        // Adds two probe screens for the tests: putPiece also serves as the caller whose waits are
        // stopped, and both are places a failed join can go back to.
        options.moreScreens = [this](platform::Node& frame) {
            putPiece = &frame.AddChild("PutPiece").Stretch().AddComponent<PutPieceProbe>();
            friendScreen =
                &frame.AddChild("FriendMatchMake").Stretch().AddComponent<ProbeView>(V::FriendMatchMake);
        };
        app = std::make_unique<AppHarness>(std::move(options));
    }

    // Runs frames (polling the other phone too) until `done` holds; false after a long while.
    bool Until(const std::function<bool()>& done) {
        // The phone has no frame loop of its own, so without this poll it would not take in the
        // service's answers while a test waits.
        return (*app)->AdvanceUntilAnswered(done, [&] {
            if (other) other->client.Poll();
        });
    }

    // The app connected through the routine, its callback run.
    void ConnectApp() {
        bool called = false;
        RoomManager::Connect(*RoomManager::_i, [&] { called = true; });
        ASSERT_TRUE(Until([&] { return called; }));
        // Drops what was noted so far, so a test's expected list starts with its first room
        // action.
        events.clear();
    }

    // Replaces any earlier phone, so a reference from a previous call must not be used after the
    // next one. The wait runs app frames too, so the app can move on while the phone connects.
    OtherPhone& ConnectOther(const std::string& version = RoomManager::GameVersion()) {
        other = std::make_unique<OtherPhone>(service.Port(), version);
        other->client.Connect();
        EXPECT_TRUE(Until([&] { return other->client.IsConnectedAndReady(); }));
        return *other;
    }

    // The number CreateFriendRoom will draw next, without drawing it.
    int NextFriendNumber() {
        // Copies the engine, draws once and puts the copy back, so the next real draw gives the
        // same number. That holds only while nothing else draws in between and the range here
        // equals the one CreateFriendRoom uses.
        platform::Random& random = (*app)->GetServices().GetRandom();
        const std::mt19937_64 saved = random.Engine();
        const int number = random.Range(0, 100000);
        random.Engine() = saved;
        return number;
    }

    // Declared first: serverUrl is initialised from its address, and it is destroyed after the
    // app, the proxy and the phone that connect to it.
    LocalRoomService service;
    std::unique_ptr<testing_support::TlsProxy> proxy;
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<OtherPhone> other;
    PutPieceProbe* putPiece = nullptr;
    ProbeView* friendScreen = nullptr;
    std::vector<std::string> events;
    // The app's settings, applied when StartApp builds it.
    std::string serverUrl;
    std::string serverCaFile;
    std::optional<float> aliveInBackground;
};

TEST_F(RoomManagerTest, TheGameVersionIsTheEnvironmentAHyphenAndTheMatchingVersion) {
    EXPECT_EQ(RoomManager::GameVersion(Const::Environment::Staging, "2.1"), "Staging-2.1");
    EXPECT_EQ(RoomManager::GameVersion(), "Develop-1.0") << "the harness runs the Develop environment";
}

TEST_F(RoomManagerTest, ConnectWaitsForMatchmakingThenTheCallbackDelay) {
    bool called = false;
    RoomManager::Connect(*RoomManager::_i, [&] { called = true; });
    ASSERT_TRUE(Until([] { return RoomManager::IsConnectedAndReady() && RoomManager::IsConnectedToMaster; }));
    (*app)->Advance(RoomManager::callbackDelay - 0.1f);
    // The clock stands 0.1 s short of the delay here and 0.1 s beyond it after the next step, so
    // the result does not hang on the exact frame in which the connection became ready.
    EXPECT_FALSE(called) << "the callback waits callbackDelay after the connection is ready";
    (*app)->Advance(0.2f);
    EXPECT_TRUE(called);
    // Connecting alone raises none of the five events; they belong to rooms and to losing the
    // connection.
    EXPECT_TRUE(events.empty());
}

TEST_F(RoomManagerTest, ConnectStopsWithTheCallersWaits) {
    bool called = false;
    RoomManager::Connect(*putPiece, [&] { called = true; });
    // The waits belong to the component given to Connect, here the probe screen. Stopping them
    // drops the callback, while the connection itself still reaches matchmaking, as the next wait
    // shows.
    putPiece->StopWaits();
    ASSERT_TRUE(Until([]() -> bool { return RoomManager::IsConnectedToMaster; }));
    (*app)->Advance(2);
    EXPECT_FALSE(called);
}

TEST_F(RoomManagerTest, ARandomJoinThatFindsNothingCreatesARandomRoomTheNextPlayerFills) {
    ConnectApp();
    RoomManager::JoinRandomRoom();
    // No room exists on the fresh service, so the random join has to fail first, and the room the
    // app ends up in is its own.
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    EXPECT_FALSE(RoomManager::isFriendMatch);
    const net::RoomInfo& room = *RoomManager::CurrentRoom();
    EXPECT_TRUE(room.visible);
    EXPECT_TRUE(room.open);
    EXPECT_EQ(room.maxPlayers, 2);
    EXPECT_TRUE(RoomManager::IsMasterClient()) << "the creator is master";
    EXPECT_EQ(events, std::vector<std::string>{"join"});

    OtherPhone& phone = ConnectOther();
    phone.client.JoinRandomRoom();
    // Three events mean join, entered and full: with maxPlayers at 2, the second player both
    // enters the room and fills it.
    ASSERT_TRUE(Until([&] { return phone.client.InRoom() && events.size() >= 3; }));
    EXPECT_EQ(phone.client.CurrentRoom()->name, RoomManager::CurrentRoom()->name);
    EXPECT_EQ(events, (std::vector<std::string>{"join", "entered", "full"}));
}

TEST_F(RoomManagerTest, AFriendRoomIsANumberWithoutLeadingZerosAndHidden) {
    ConnectApp();
    // Read before the creation, which uses the number up. std::to_string writes 42 as "42", not
    // "00042", and the room's name must equal that text.
    const int number = NextFriendNumber();
    RoomManager::CreateFriendRoom();
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    EXPECT_TRUE(RoomManager::isFriendMatch);
    EXPECT_EQ(RoomManager::CurrentRoom()->name, std::to_string(number));
    EXPECT_FALSE(RoomManager::CurrentRoom()->visible);

    OtherPhone& phone = ConnectOther();
    phone.client.JoinRandomRoom();
    // Waits for either outcome, so a friend room that was found after all fails at the check below
    // instead of at the end of a long wait.
    ASSERT_TRUE(Until([&] { return !phone.failures.empty() || phone.client.InRoom(); }));
    EXPECT_FALSE(phone.client.InRoom()) << "a friend room is not found at random";
}

TEST_F(RoomManagerTest, ATakenFriendNumberIsDrawnAgain) {
    ConnectApp();
    OtherPhone& phone = ConnectOther();
    // The phone takes the very number the app will draw next, so the app's first creation has to
    // collide. A different name in the end shows that a second number was drawn.
    const std::string taken = std::to_string(NextFriendNumber());
    phone.client.CreateRoom(taken, 2, false);
    ASSERT_TRUE(Until([&] { return phone.client.InRoom(); }));
    RoomManager::CreateFriendRoom();
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    EXPECT_NE(RoomManager::CurrentRoom()->name, taken);
    EXPECT_TRUE(RoomManager::isFriendMatch);
    EXPECT_EQ(events, std::vector<std::string>{"join"}) << "the failed creation raises nothing";
}

TEST_F(RoomManagerTest, TheJoinerGetsJoinThenFullAndSharesTheTable) {
    OtherPhone& phone = ConnectOther();
    phone.client.CreateRoom("0", 2, false);
    ASSERT_TRUE(Until([&] { return phone.client.InRoom(); }));
    phone.client.SetRoomProperties({{"userData1", std::string("{\"name\":\"A\"}")}});
    ConnectApp();
    RoomManager::JoinRoom("0");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    EXPECT_TRUE(RoomManager::isFriendMatch);
    // The joiner gets no "entered", which goes to the player already inside. Its own arrival makes
    // the room full, so "full" follows "join".
    EXPECT_EQ(events, (std::vector<std::string>{"join", "full"}));
    EXPECT_FALSE(RoomManager::IsMasterClient());

    // The phone's write and the app's join race to the service: the value comes with the join or just after.
    ASSERT_TRUE(Until([] { return RoomManager::GetValue("userData1").has_value(); }));
    // A key that nobody wrote reads as nullopt, not as a default value.
    EXPECT_EQ(RoomManager::GetValue("StartTurnTime"), std::nullopt);
    EXPECT_EQ(RoomManager::GetValue("userData1"), net::PropertyValue(std::string("{\"name\":\"A\"}")));
    RoomManager::SetValue("userData2", std::string("{\"name\":\"B\"}"));
    // No frame runs between the write and this read, so the value cannot have come back from the
    // service.
    EXPECT_EQ(RoomManager::GetValue("userData2"), net::PropertyValue(std::string("{\"name\":\"B\"}")))
        << "the writer reads its own value at once";
    ASSERT_TRUE(Until([&] { return phone.propertyUpdates > 0; }));
    // The two writes came from different clients and set different keys. Both are present, so a
    // write changes its own key and leaves the rest of the table.
    EXPECT_EQ(phone.client.CurrentRoom()->properties,
              (net::PropertyTable{{"userData1", std::string("{\"name\":\"A\"}")},
                                  {"userData2", std::string("{\"name\":\"B\"}")}}));
}

// One row for each screen the player can come from: name becomes the end of the test's name, and
// back is the view expected once the dialog is closed.
struct MissingRoomCase {
    const char* name;
    bool afterRandom;  // the last room action before the join was random
    V back;
};

class MissingRoomTest : public RoomManagerTest, public ::testing::WithParamInterface<MissingRoomCase> {};

INSTANTIATE_TEST_SUITE_P(Screens, MissingRoomTest,
                         ::testing::Values(MissingRoomCase{"FriendScreen", false, V::FriendMatchMake},
                                           MissingRoomCase{"LayoutScreen", true, V::PutPiece}),
                         [](const ::testing::TestParamInfo<MissingRoomCase>& param) {
                             // googletest accepts letters, digits and underscores here, so a
                             // case's name must not contain spaces or hyphens.
                             return param.param.name;
                         });

// A typed number that no room has (leading zeros included: names are compared as text): the dialog, and once
// the player closes it the connection ends and the screen goes back.
TEST_P(MissingRoomTest, AMissingRoomShowsTheDialogThenDisconnectsAndGoesBack) {
    // Room "12" exists on purpose: if names were compared as numbers, "012" would find it and no
    // dialog would open.
    OtherPhone& phone = ConnectOther();
    phone.client.CreateRoom("12", 2, false);
    ASSERT_TRUE(Until([&] { return phone.client.InRoom(); }));
    ConnectApp();
    RoomManager::JoinRoom("012");
    // Overrides the flag between the request and its answer. It decides where the player lands:
    // false leads to PutPiece, true to FriendMatchMake.
    if (GetParam().afterRandom) RoomManager::isFriendMatch = false;  // what a random action would have left
    ASSERT_TRUE(Until([] { return ModalManager::IsOpened(); }));
    app->Settle();
    const std::string panel = "Modals/MessageModal/Panel";
    EXPECT_EQ((*app)->Label(panel + "/Header"), "ルームが見つかりませんでした。");
    EXPECT_EQ((*app)->Label(panel + "/Body"), "ルーム番号を再確認してください。");
    EXPECT_TRUE(RoomManager::IsConnected()) << "nothing happens until the player closes the dialog";

    (*app)->Tap(panel + "/CloseButton");
    app->Settle();
    EXPECT_FALSE(RoomManager::IsConnected());
    // The event may come after the connection already reads as closed, so it is waited for before
    // the list is compared.
    ASSERT_TRUE(Until([&] { return !events.empty(); }));
    EXPECT_EQ(events, std::vector<std::string>{"disconnect"});
    EXPECT_FALSE(RoomManager::IsConnectedToMaster);
    EXPECT_EQ(app->Views().CurrentView()->viewType(), GetParam().back);
}

TEST_F(RoomManagerTest, OtherJoinFailuresShowNothingAndStayConnected) {
    OtherPhone& phone = ConnectOther();
    phone.client.CreateRoom("5", 1, false);  // full with its creator
    ASSERT_TRUE(Until([&] { return phone.client.InRoom(); }));
    ConnectApp();
    // Puts a known view up, so that the check at the end can tell whether the failed join changed
    // it.
    ViewManager::ChangeView(V::FriendMatchMake);
    // The app shows nothing for this failure, so the test listens on the app's own client to learn
    // that the answer has come. The listener lives on the stack and is removed before the test
    // ends, because the app outlives it.
    struct : net::RoomListener {
        void OnJoinRoomFailed(int32_t code, const std::string&) override { codes.push_back(code); }
        std::vector<int32_t> codes;
    } seen;
    RoomManager::Client()->AddListener(&seen);
    RoomManager::JoinRoom("5");
    ASSERT_TRUE(Until([&] { return !seen.codes.empty(); }));
    RoomManager::Client()->RemoveListener(&seen);
    EXPECT_EQ(seen.codes, std::vector<int32_t>{wire::ErrorCode::RoomFull});
    app->Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
    EXPECT_TRUE(RoomManager::IsConnected());
    EXPECT_FALSE(RoomManager::InRoom());
    EXPECT_EQ(app->Views().CurrentView()->viewType(), V::FriendMatchMake);
    EXPECT_TRUE(events.empty());
}

TEST_F(RoomManagerTest, DisconnectInARoomRaisesLeaveThenDisconnect) {
    ConnectApp();
    RoomManager::JoinRandomRoom();
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    // Forgets the "join", so the list holds just what Disconnect raises.
    events.clear();
    RoomManager::Disconnect();
    // Checked with no frame run in between: the connection reads as closed at once, whereas the
    // events are waited for.
    EXPECT_FALSE(RoomManager::IsConnected());
    ASSERT_TRUE(Until([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"leave", "disconnect"}));
    EXPECT_FALSE(RoomManager::IsConnectedToMaster);

    // Each new match connects afresh.
    ConnectApp();
    EXPECT_TRUE(RoomManager::IsConnectedToMaster);
}

TEST_F(RoomManagerTest, AServerThatGoesAwayIsADisconnection) {
    ConnectApp();
    service.Stop();
    ASSERT_TRUE(Until([&] { return !events.empty(); }));
    // The app was connected but in no room, so no "leave" comes before the "disconnect".
    EXPECT_EQ(events, std::vector<std::string>{"disconnect"});
    EXPECT_FALSE(RoomManager::IsConnected());
    EXPECT_FALSE(RoomManager::IsConnectedToMaster);
}

// A lifecycle event says everything with its type, so the rest of the SDL_Event stays zero.
void SendAppEvent(AppHarness& app, Uint32 type) {
    SDL_Event event{};
    event.type = type;
    app->PushEvent(event);
}

// The engine tells the room manager when the app goes to the background: the connection outlives a short
// absence and ends after aliveInBackground.
TEST_F(RoomManagerTest, TheBackgroundEndsTheConnectionAfterAliveInBackground) {
    // The fixture's constructor has already started an app with the default time. The value is
    // applied while an app is built, hence the second StartApp.
    aliveInBackground = 0.2f;
    StartApp();
    ConnectApp();
    RoomManager::JoinRandomRoom();
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    events.clear();
    SendAppEvent(*app, SDL_APP_WILLENTERBACKGROUND);
    // No foreground event follows, so the 0.2 s run out and the room is left in the same order as
    // after Disconnect.
    ASSERT_TRUE(Until([&] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"leave", "disconnect"}));
    EXPECT_FALSE(RoomManager::IsConnected());
}

TEST_F(RoomManagerTest, ComingBackBeforeAliveInBackgroundKeepsTheConnection) {
    // Two seconds against the three waited below: if coming back did not cancel the countdown, the
    // disconnection would fall inside the wait.
    aliveInBackground = 2;
    StartApp();
    ConnectApp();
    SendAppEvent(*app, SDL_APP_WILLENTERBACKGROUND);
    SendAppEvent(*app, SDL_APP_DIDENTERFOREGROUND);
    // Well past the keep-alive time, in real time: the socket thread's clock was stopped.
    const auto past = std::chrono::steady_clock::now() + 3s;
    // Until serves as a pause in real time here: frames go on running, so a late disconnection
    // would still be noted in events.
    ASSERT_TRUE(Until([&] { return std::chrono::steady_clock::now() >= past; }));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(RoomManager::IsConnectedAndReady());
}

// The app's `--server wss://…`: through a TLS proxy in front of the service, with the test's own authority
// trusted as `--server-ca` would, the app meets a phone on the plain address.
TEST_F(RoomManagerTest, AServiceBehindATlsProxyIsReachedOverWss) {
    testing_support::TestAuthority authority;
    testing_support::TempFile caFile(authority.CertificatePem());
    proxy = std::make_unique<testing_support::TlsProxy>(service.Port(), authority.Issue({"DNS:localhost"}));
    serverUrl = "wss://localhost:" + std::to_string(proxy->Port());
    serverCaFile = caFile.Path().string();
    // The app from the constructor runs on the plain address; building it again applies the wss
    // address and the authority file.
    StartApp();

    OtherPhone& phone = ConnectOther();
    phone.client.CreateRoom("443", 2, false);
    ASSERT_TRUE(Until([&] { return phone.client.InRoom(); }));
    ConnectApp();
    RoomManager::JoinRoom("443");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"join", "full"}));
    RoomManager::SetValue("userData2", std::string("{\"name\":\"B\"}"));
    // The phone sees the app's write, so traffic passes the proxy after the join as well.
    ASSERT_TRUE(Until([&] { return phone.propertyUpdates > 0; }));
}

TEST_F(RoomManagerTest, PlayersOfAnotherVersionNeverMeet) {
    // The service keeps versions apart: the app runs as Develop-1.0, so room 77, made under
    // Develop-0.9, counts as missing and the dialog for a missing room opens.
    OtherPhone& phone = ConnectOther("Develop-0.9");
    phone.client.CreateRoom("77", 2, false);
    ASSERT_TRUE(Until([&] { return phone.client.InRoom(); }));
    ConnectApp();
    RoomManager::JoinRoom("77");
    ASSERT_TRUE(Until([] { return ModalManager::IsOpened(); })) << "the room does not exist for this version";
}

}  // namespace
