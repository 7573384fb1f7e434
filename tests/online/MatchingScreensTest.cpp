// The friend and matching screens inside the running app scene, driven by taps, against a real room service
// on an ephemeral loopback port. The other phone is a bare RoomClient that does what its matching screen
// would (publishes its record, and as the room's first member the two clocks): the app's class-level
// singletons do not yet let two app scenes share one process. Scene time runs in fixed steps; the network
// runs in real time, so every wait for the service sleeps a little each frame and gives up only after a long
// while.

#include <gtest/gtest.h>

#include <thread>

#include "AppHarness.h"
#include "LocalRoomService.h"
#include "ScreenTests.h"
#include "net/RoomClient.h"
#include "online/FriendMatchMakeView.h"
#include "online/PutPieceView.h"
#include "online/RoomManager.h"
#include "online/StartMatchingView.h"
#include "platform/Audio.h"
#include "platform/Services.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/TextInput.h"
#include "records/data/SaveKeys.h"

namespace {

using namespace std::chrono_literals;
using screentests::Played;
using screentests::Saved;
using V = Const::View;

const std::string Title = AppHarness::Title;
const std::string Layout = AppHarness::Screen("PutPiece");
const std::string Friend = AppHarness::Screen("FriendMatchMake");
const std::string Matching = AppHarness::Screen("StartMatching");
const std::string Confirm = "Modals/ConfirmModal/Panel";
const std::string Message = "Modals/MessageModal/Panel";
const char* const CompleteLayout = "0,3\n1,1\n2,4\n3,0\n4,5\n5,2";

PlayerStats Opponent() {
    PlayerStats stats = Played("ゆうと", 20);
    stats.userRate.SetRateDirectly(1111);
    return stats;
}

// The other phone, doing what its matching screen does once it is in a room.
struct OtherPhone : net::RoomListener {
    explicit OtherPhone(uint16_t port) {
        client.SetServerUrl("ws://127.0.0.1:" + std::to_string(port));
        client.SetGameVersion(RoomManager::GameVersion());
        client.AddListener(this);
    }
    void OnJoinedRoom() override {
        if (!publishes) return;
        client.SetRoomProperties({{client.IsMasterClient() ? "userData1" : "userData2", stats.ToJsonText()}});
        if (writesClocks && client.CurrentRoom()->PlayerCount() == 1)
            client.SetRoomProperties({{"MINETimer", 120000}, {"OPPONENTTimer", 120000}});
    }
    void OnJoinRandomFailed(int32_t, const std::string&) override {
        client.CreateRoom(std::nullopt, 2, true);
    }
    void Publish(const net::PropertyValue& value) {
        client.SetRoomProperties({{client.IsMasterClient() ? "userData1" : "userData2", value}});
    }
    const net::PropertyValue* Property(const std::string& key) const {
        return client.CurrentRoom() ? client.CurrentRoom()->Find(key) : nullptr;
    }

    net::RoomClient client;
    PlayerStats stats = Opponent();
    bool publishes = true;  // false: joins without publishing anything (a slow or broken phone)
    bool writesClocks = true;
};

class MatchingScreensTest : public ::testing::Test {
  protected:
    ~MatchingScreensTest() override {
        other.reset();
        app.reset();
    }

    // The app after runs that left a record, `layout` as the stored starting layout and, when `rated` is
    // given, a finished rated match against `rated`. The match screen is a stand-in that records its
    // openings.
    void StartApp(std::string layout = CompleteLayout, std::optional<PlayerStats> rated = {},
                  std::string language = "ja") {
        app.reset();  // one app scene at a time
        app = std::make_unique<AppHarness>(AppHarnessOptions{
            .language = std::move(language),
            .savedBefore =
                [layout, rated](Prefs& prefs) {
                    Saved({}, Played())(prefs);
                    if (!layout.empty()) prefs.SetString(Const::SaveKeys::PieceLayout(), layout);
                    if (rated) {
                        prefs.SetString(Const::SaveKeys::LastMatchUser(), rated->ToJsonText());
                        prefs.SetInt(Const::SaveKeys::MatchComplete(), 1);
                    }
                },
            .configure = [this] { RoomManager::serverUrl = service.Url(); },
            .moreScreens =
                [this](platform::Node& frame) {
                    ingame = &frame.AddChild("Ingame").Stretch().AddComponent<ProbeView>(V::Ingame);
                }});
    }

    // Runs frames (polling the other phone too) until `done` holds; false after a long while.
    bool Until(const std::function<bool()>& done) {
        return (*app)->AdvanceUntilAnswered(done, [&] {
            if (other) other->client.Poll();
        });
    }

    OtherPhone& ConnectOther() {
        other = std::make_unique<OtherPhone>(service.Port());
        other->client.Connect();
        EXPECT_TRUE(Until([&] { return other->client.IsConnectedAndReady(); }));
        return *other;
    }

    // From the title through the layout screen, by its buttons.
    void ToMatching(const char* titleButton) {
        (*app)->Tap(Title + "/" + titleButton);
        (*app)->Frames(2);
        (*app)->Tap(Layout + "/MatchButton");
        (*app)->Frames(1);
    }
    void ToFriendScreen() {
        ToMatching("FriendMatchButton");
        ASSERT_EQ(Current(), V::FriendMatchMake);
    }
    void EnterRoom(const std::string& number) {
        (*app)->Type(Friend + "/RoomNumberField", number);
        (*app)->Tap(Friend + "/EnterRoomButton");
    }

    V Current() { return app->Views().CurrentView()->viewType(); }
    std::string Status() { return (*app)->PlainLabel(Matching + "/StatusLabel"); }
    bool DialogShown(const std::string& panel) { return (*app)->IsShown(panel); }
    platform::Group& ShareGroup() {
        return *(*app)->Find(Matching + "/TweetButton").GetComponent<platform::Group>();
    }
    bool AtTheMatch() { return !ingame->events.empty(); }
    std::string Stored(const std::string& key) { return Prefs::Shared().GetString(key, "<none>"); }
    int64_t SavedInt(const std::string& key) { return Prefs::Shared().GetInt(key, -1); }

    LocalRoomService service;
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<OtherPhone> other;
    ProbeView* ingame = nullptr;
};

// ---- Random matches ----

struct RandomCase {
    const char* name;
    bool appFirst;  // the app makes the room; otherwise it joins the other phone's
};

class RandomMatchTest : public MatchingScreensTest, public ::testing::WithParamInterface<RandomCase> {};

INSTANTIATE_TEST_SUITE_P(Order, RandomMatchTest,
                         ::testing::Values(RandomCase{"AppMakesTheRoom", true},
                                           RandomCase{"AppJoinsTheRoom", false}),
                         [](const ::testing::TestParamInfo<RandomCase>& param) { return param.param.name; });

// Both orders end at the match with the opponent saved and the rated match open; the room's first member,
// and only it, wrote both clocks.
TEST_P(RandomMatchTest, ARandomMatchSavesTheOpponentAndSwitchesToTheMatch) {
    StartApp(CompleteLayout, Played("前の相手", 9));
    if (!GetParam().appFirst) {
        // This one leaves the clocks unwritten, so that a write by the app would show.
        OtherPhone& phone = ConnectOther();
        phone.writesClocks = false;
        phone.client.JoinRandomRoom();
        ASSERT_TRUE(Until([&] { return phone.Property("userData1") != nullptr; }));
    }
    ToMatching("RandomMatchButton");
    ASSERT_EQ(Current(), V::StartMatching);
    EXPECT_EQ(Status(), "サーバーへ接続中です...");
    EXPECT_FALSE((*app)->IsShown(Matching + "/TweetButton")) << "sharing is for friend rooms";
    ASSERT_TRUE(Until([&] { return Status() == "対戦相手を探しています..."; }));

    if (GetParam().appFirst) {
        ASSERT_TRUE(Until([] { return RoomManager::InRoom() && RoomManager::GetValue("OPPONENTTimer"); }));
        EXPECT_TRUE(RoomManager::IsMasterClient());
        EXPECT_EQ(RoomManager::GetValue("MINETimer"), net::PropertyValue(120000));
        EXPECT_EQ(RoomManager::GetValue("OPPONENTTimer"), net::PropertyValue(120000));
        EXPECT_EQ(RoomManager::GetValue("userData1"),
                  net::PropertyValue(DataManager::I->playerStats.ToJsonText()));
        (*app)->Advance(1);
        EXPECT_FALSE(AtTheMatch()) << "alone in the room";
        OtherPhone& phone = ConnectOther();
        phone.client.JoinRandomRoom();
    }
    ASSERT_TRUE(Until([&] { return AtTheMatch(); }));
    EXPECT_EQ(ingame->events, std::vector<std::string>{"open(shown)"});
    EXPECT_EQ(RoomManager::IsMasterClient(), GetParam().appFirst);
    EXPECT_EQ(Stored(Const::SaveKeys::LastMatchUser()), Opponent().ToJsonText());
    EXPECT_EQ(SavedInt(Const::SaveKeys::MatchComplete()), 0);

    // The other phone sees the app's record under the key of its place in the room.
    const std::string appKey = GetParam().appFirst ? "userData1" : "userData2";
    ASSERT_TRUE(Until([&] { return other->Property(appKey) != nullptr; }));
    EXPECT_EQ(*other->Property(appKey), net::PropertyValue(DataManager::I->playerStats.ToJsonText()));
    EXPECT_EQ(other->client.CurrentRoom()->name, RoomManager::CurrentRoom()->name);
    if (!GetParam().appFirst) {
        EXPECT_EQ(other->Property("MINETimer"), nullptr) << "the joiner writes no clock";
        EXPECT_EQ(other->Property("OPPONENTTimer"), nullptr);
    }
}

TEST_F(MatchingScreensTest, TheRandomJoinWaitsBetweenHalfASecondAndASecond) {
    StartApp();
    ToMatching("RandomMatchButton");
    ASSERT_TRUE(Until([&] { return Status() == "対戦相手を探しています..."; }));
    RoomManager::isFriendMatch = true;  // a random join clears it, at the moment it is asked for
    (*app)->Advance(0.48f);
    EXPECT_TRUE(RoomManager::isFriendMatch) << "joined before half a second";
    (*app)->Advance(0.54f);
    EXPECT_FALSE(RoomManager::isFriendMatch) << "not joined after a second";
}

// The opponent's record comes from another phone: until one that can be read is there, the screen waits.
TEST_F(MatchingScreensTest, AFullRoomWaitsForARecordThatCanBeRead) {
    StartApp();
    OtherPhone& phone = ConnectOther();
    phone.publishes = false;
    phone.client.JoinRandomRoom();
    ASSERT_TRUE(Until([&] { return phone.client.InRoom(); }));
    ToMatching("RandomMatchButton");
    ASSERT_TRUE(
        Until([] { return RoomManager::InRoom() && RoomManager::CurrentRoom()->PlayerCount() == 2; }));
    (*app)->Advance(1);
    EXPECT_EQ(Current(), V::StartMatching) << "the room is full, the record not there";

    const net::PropertyValue unreadable[] = {std::string("{\"name\":"), std::string("[1,2]"),
                                             std::string("{\"userRate\":{\"currentRate\":\"high\"}}"), 7};
    for (const net::PropertyValue& value : unreadable) {
        phone.Publish(value);
        ASSERT_TRUE(Until([&] { return RoomManager::GetValue("userData1") == value; }));
        (*app)->Advance(0.5f);
        EXPECT_EQ(Current(), V::StartMatching) << value.index();
        EXPECT_FALSE(ModalManager::IsOpened());
    }
    EXPECT_EQ(SavedInt(Const::SaveKeys::MatchComplete()), -1) << "no rated match has begun";

    phone.Publish(Opponent().ToJsonText());
    ASSERT_TRUE(Until([&] { return AtTheMatch(); }));
    EXPECT_EQ(Stored(Const::SaveKeys::LastMatchUser()), Opponent().ToJsonText());
    EXPECT_EQ(SavedInt(Const::SaveKeys::MatchComplete()), 0);
}

// ---- Friend matches ----

// A friend match is not rated: a finished rated match's keys stay as they were.
TEST_F(MatchingScreensTest, AFriendRoomMadeHereIsJoinedByItsNumber) {
    const PlayerStats before = Played("前の相手", 9);
    StartApp(CompleteLayout, before);
    ToFriendScreen();
    (*app)->Tap(Friend + "/CreateRoomButton");
    ASSERT_EQ(Current(), V::StartMatching);
    EXPECT_TRUE((*app)->IsShown(Matching + "/TweetButton"));
    EXPECT_FALSE(ShareGroup().Interactable()) << "no number to share yet";
    EXPECT_FLOAT_EQ(ShareGroup().Alpha(), 0.4f);
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    (*app)->Frames(1);
    const std::string number = RoomManager::CurrentRoom()->name;
    EXPECT_FALSE(RoomManager::CurrentRoom()->visible);
    EXPECT_EQ(Status(), "部屋番号 : " + number);
    EXPECT_TRUE(ShareGroup().Interactable());
    EXPECT_FLOAT_EQ(ShareGroup().Alpha(), 1.0f);

    (*app)->Tap(Matching + "/TweetButton");
    const std::vector<std::string>& opened = (*app)->GetServices().GetDevice().OpenedUrls();
    ASSERT_EQ(opened.size(), 1u);
    const std::string path = StartMatchingView::TweetUrl("", number);
    EXPECT_TRUE(opened[0].starts_with("https://")) << opened[0];
    EXPECT_TRUE(opened[0].ends_with(path)) << opened[0];

    OtherPhone& phone = ConnectOther();
    phone.client.JoinRoom(number);
    ASSERT_TRUE(Until([&] { return AtTheMatch(); }));
    EXPECT_EQ(phone.client.CurrentRoom()->name, number);
    EXPECT_EQ(Stored(Const::SaveKeys::LastMatchUser()), before.ToJsonText());
    EXPECT_EQ(SavedInt(Const::SaveKeys::MatchComplete()), 1);
}

TEST_F(MatchingScreensTest, AFriendRoomMadeThereIsJoinedByTypingItsNumber) {
    StartApp();
    OtherPhone& phone = ConnectOther();
    phone.client.CreateRoom("4321", 2, false);
    ASSERT_TRUE(Until([&] { return phone.Property("OPPONENTTimer") != nullptr; }));
    ToFriendScreen();
    EnterRoom("4321");
    ASSERT_EQ(Current(), V::StartMatching);
    ASSERT_TRUE(Until([&] { return AtTheMatch(); }));
    EXPECT_EQ(Status(), "部屋番号 : 4321") << "the joiner sees the number it typed";
    EXPECT_FALSE(RoomManager::IsMasterClient());
    ASSERT_TRUE(Until([&] { return phone.Property("userData2") != nullptr; }));
    EXPECT_EQ(*phone.Property("MINETimer"), net::PropertyValue(120000));
    EXPECT_EQ(Stored(Const::SaveKeys::LastMatchUser()), "<none>");
    EXPECT_EQ(SavedInt(Const::SaveKeys::MatchComplete()), -1);
}

// A number no room has: the dialog, back to the friend screen once it is closed, and making a room afterwards
// makes a new one instead of trying the number again.
TEST_F(MatchingScreensTest, ANumberWithoutARoomShowsTheDialogAndReturnsToTheFriendScreen) {
    StartApp();
    ToFriendScreen();
    EnterRoom("99");
    ASSERT_TRUE(Until([&] { return DialogShown(Message); }));
    app->Settle();
    EXPECT_EQ((*app)->Label(Message + "/Header"), "ルームが見つかりませんでした。");
    EXPECT_EQ((*app)->Label(Message + "/Body"), "ルーム番号を再確認してください。");
    (*app)->Tap(Message + "/CloseButton");
    app->Settle();
    EXPECT_EQ(Current(), V::FriendMatchMake);
    EXPECT_FALSE(RoomManager::IsConnected());
    EXPECT_EQ((*app)->Find(Friend + "/RoomNumberField").GetComponent<platform::TextInput>()->GetText(), "");

    (*app)->Tap(Friend + "/CreateRoomButton");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    EXPECT_TRUE(RoomManager::IsMasterClient());
    EXPECT_FALSE(ModalManager::IsOpened());
}

TEST_F(MatchingScreensTest, TheRoomNumberFieldTakesAtMostFiveDigits) {
    StartApp();
    ToFriendScreen();
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {{"12345", "12345"}, {"123456", "12345"}, {"1a2-3 4", "1234"}, {"０１２", ""}, {"0", "0"}};
    auto& field = *(*app)->Find(Friend + "/RoomNumberField").GetComponent<platform::TextInput>();
    for (const auto& c : cases) {
        field.SetText("");
        (*app)->Type(Friend + "/RoomNumberField", c.typed);
        EXPECT_EQ(field.GetText(), c.kept) << c.typed;
    }
    EXPECT_EQ((*app)->Label(Friend + "/RoomNumberHint"), "数字のみ、5桁まで（0〜99999）");

    // With an empty field the enter button does nothing.
    field.SetText("");
    StartMatchingView::roomName = "kept";
    (*app)->Tap(Friend + "/EnterRoomButton");
    (*app)->Frames(2);
    EXPECT_EQ(Current(), V::FriendMatchMake);
    EXPECT_EQ(StartMatchingView::roomName.Get(), "kept");
}

TEST_F(MatchingScreensTest, TheFriendScreenSpeaksEnglishToo) {
    StartApp(CompleteLayout, {}, "en");
    ToFriendScreen();
    EXPECT_EQ((*app)->Label(Friend + "/RoomNumberHint"), "Digits only, up to five (0 to 99999)");
    EXPECT_EQ((*app)->PlainLabel(Friend + "/EnterRoomButton"), "OK");
    (*app)->Tap(Friend + "/CreateRoomButton");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    (*app)->Frames(1);
    EXPECT_EQ(Status(), "Room Number\n" + RoomManager::CurrentRoom()->name);
}

// ---- The layout check, the ways back, a lost connection ----

TEST_F(MatchingScreensTest, ALayoutThatCannotStartAMatchShowsTheNoticeAndGoesBack) {
    for (const char* layout : {"", "0,1\n1,2\n2,3\n3,4\n4,5", "0,1\n1,1\n2,2\n3,3\n4,4\n5,5", "x"}) {
        SCOPED_TRACE(layout);
        StartApp(layout);
        PutPieceView::GameMode = Const::GameMode::Random;
        ViewManager::ChangeView(V::StartMatching);
        app->Settle();
        EXPECT_EQ((*app)->Label(Message + "/Header"), "NOTICE");
        EXPECT_EQ((*app)->Label(Message + "/Body"), "すべての駒を配置してください");
        (*app)->Advance(1);
        EXPECT_FALSE(RoomManager::IsConnected()) << "no connection without a layout";
        EXPECT_EQ(app->Dialogs().size(), 1u) << "and no reconnect offer";
        (*app)->Tap(Message + "/CloseButton");
        app->Settle();
        EXPECT_EQ(Current(), V::PutPiece);
    }
}

TEST_F(MatchingScreensTest, TheBackButtonsDisconnect) {
    StartApp();
    ToMatching("RandomMatchButton");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    (*app)->Tap(Matching + "/TitleButton");
    EXPECT_EQ(Current(), V::PutPiece);
    EXPECT_FALSE(RoomManager::IsConnected());
    (*app)->Advance(2);
    EXPECT_FALSE(RoomManager::IsConnected()) << "the pending steps went with the screen";

    (*app)->Tap(Layout + "/ToTitleButton");
    ToFriendScreen();
    (*app)->Tap(Friend + "/CreateRoomButton");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    (*app)->Tap(Matching + "/TitleButton");
    EXPECT_EQ(Current(), V::PutPiece);
    (*app)->Tap(Layout + "/MatchButton");
    (*app)->Tap(Friend + "/TitleButton");
    EXPECT_EQ(Current(), V::Title);
    EXPECT_FALSE(RoomManager::IsConnected());
}

// Waiting in a room, the service goes away: the offer to reconnect; declining goes to the title.
TEST_F(MatchingScreensTest, ALostConnectionOffersToReconnectAndDecliningGoesToTheTitle) {
    StartApp();
    ToMatching("RandomMatchButton");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    service.Stop();
    ASSERT_TRUE(Until([&] { return DialogShown(Confirm); }));
    app->Settle();
    EXPECT_EQ((*app)->Label(Confirm + "/Header"), "通信が切断されました。");
    EXPECT_EQ((*app)->Label(Confirm + "/Body"), "通信が切断されました。\n再接続しますか？");
    EXPECT_EQ((*app)->PlainLabel(Confirm + "/AcceptButton"), "はい");
    EXPECT_EQ((*app)->PlainLabel(Confirm + "/DenyButton"), "いいえ");
    (*app)->Advance(1);
    EXPECT_EQ(app->Dialogs().size(), 1u) << "offered once";
    (*app)->Tap(Confirm + "/DenyButton");
    app->Settle();
    EXPECT_EQ(Current(), V::Title);
}

// The service cannot be reached at all: the attempt ends in the offer to reconnect rather than in waiting for
// ever. Leaving just then (a back tap whose press came before the offer) takes the offer away too.
TEST_F(MatchingScreensTest, AServiceThatCannotBeReachedLeadsToTheReconnectOffer) {
    service.Stop();
    StartApp();
    ToMatching("RandomMatchButton");
    EXPECT_EQ(Status(), "サーバーへ接続中です...");
    ASSERT_TRUE(Until([&] { return DialogShown(Confirm); }));
    app->Settle();
    EXPECT_EQ((*app)->Label(Confirm + "/Header"), "通信が切断されました。");
    ViewManager::ChangeView(V::PutPiece);
    app->Settle();
    EXPECT_TRUE(app->Dialogs().empty());
    EXPECT_EQ(Current(), V::PutPiece);
}

// Accepting reconnects behind the connecting dialog and repeats the room step; while the service is still
// away the attempt fails and the offer comes back; the connecting dialog's button gives up.
TEST_F(MatchingScreensTest, AcceptingReconnectsAndRepeatsTheRoomStep) {
    StartApp();
    ToFriendScreen();
    (*app)->Tap(Friend + "/CreateRoomButton");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    const std::string first = RoomManager::CurrentRoom()->name;
    service.Stop();
    ASSERT_TRUE(Until([&] { return DialogShown(Confirm); }));
    app->Settle();

    // The service still away: the attempt fails, its dialog closes and the offer comes back.
    (*app)->Tap(Confirm + "/AcceptButton");
    ASSERT_TRUE(Until([&] { return DialogShown(Message); })) << "opened once the offer has closed";
    EXPECT_EQ((*app)->Label(Message + "/Header"), "接続中");
    EXPECT_EQ((*app)->Label(Message + "/Body"), "接続中です。");
    EXPECT_EQ(Status(), "サーバーへ接続中です...");
    ASSERT_TRUE(Until([&] { return DialogShown(Confirm); }));
    app->Settle();
    EXPECT_EQ(screentests::DialogNames(*app), std::vector<std::string>{"ConfirmModal"});

    // Back on the same port: connected, a new friend room, the connecting dialog closed without going back.
    service.Restart();
    (*app)->Tap(Confirm + "/AcceptButton");
    ASSERT_TRUE(Until([] { return RoomManager::InRoom(); }));
    app->Settle();
    EXPECT_TRUE(app->Dialogs().empty());
    EXPECT_EQ(Current(), V::StartMatching);
    (*app)->Frames(1);
    EXPECT_EQ(Status(), "部屋番号 : " + RoomManager::CurrentRoom()->name);
    EXPECT_NE(RoomManager::CurrentRoom()->name, first) << "a new number (the seeded draw moved on)";

    // Lost again; this time the connecting dialog's button gives up.
    service.Stop();
    ASSERT_TRUE(Until([&] { return DialogShown(Confirm); }));
    app->Settle();
    service.Restart();
    (*app)->Tap(Confirm + "/AcceptButton");
    app->Settle();
    (*app)->Tap(Message + "/CloseButton");
    app->Settle();
    EXPECT_EQ(Current(), V::Title);
    EXPECT_FALSE(RoomManager::IsConnected());
    (*app)->Advance(2);
    EXPECT_FALSE(RoomManager::IsConnected()) << "the routine stopped with the screen";
    EXPECT_FALSE(AtTheMatch());
}

// Each screen opens with the piece sound; while matching looks for an opponent, every round of its animation
// starts with the searching sound.
TEST_F(MatchingScreensTest, TheScreensSound) {
    StartApp();
    platform::EffectsPlayer& effects = (*app)->GetServices().GetAudio().Effects();
    auto playedSince = [&](size_t from) {
        return std::vector<std::string>(effects.History().begin() + static_cast<long>(from),
                                        effects.History().end());
    };
    (*app)->Tap(Title + "/FriendMatchButton");
    size_t mark = effects.History().size();
    (*app)->Tap(Layout + "/MatchButton");
    EXPECT_EQ(playedSince(mark), (std::vector<std::string>{"SE/PieceAttack", "SE/PieceMove"}));
    mark = effects.History().size();
    (*app)->Tap(Friend + "/CreateRoomButton");
    EXPECT_EQ(playedSince(mark), (std::vector<std::string>{"SE/PieceMove", "SE/Searching"}));
    mark = effects.History().size();
    (*app)->Advance(1.8f);
    EXPECT_EQ(playedSince(mark), std::vector<std::string>{"SE/Searching"});
}

// ---- The share address ----

TEST(ShareAddress, TheTextAndHashtagsAreEscapedAsQueryValues) {
    const std::string text =
        "Moonfold%E3%83%95%E3%83%AC%E3%83%B3%E3%83%89%E3%83%9E%E3%83%83%E3%83%81%E5%8B%9F%E9%9B%86"
        "%E3%81%97%E3%81%BE%E3%81%99%E3%80%82%0A%E9%83%A8%E5%B1%8B%E7%95%AA%E5%8F%B7%3A+";
    const struct {
        const char* room;
        const char* escaped;
    } cases[] = {{"0", "0"}, {"12345", "12345"}, {"1&x=2#", "1%26x%3D2%23"}, {"a b", "a+b"}};
    for (const auto& c : cases) {
        EXPECT_EQ(
            StartMatchingView::TweetUrl("https://share.example", c.room),
            "https://share.example/intent/tweet?text=" + text + c.escaped + "%0A&hashtags=Moonfold%2CPellora")
            << c.room;
    }
}

}  // namespace
