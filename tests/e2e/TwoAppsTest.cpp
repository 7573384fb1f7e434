// Two whole apps in one process, as the two phones of one match: each with its own data folder, player,
// history, dialogs and room connection, advanced frame by frame in turn by the same test. Scene time runs in
// fixed steps; the network runs in real time, so the waits for a service sleep a little each round and give
// up only after a long while.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "AppHarness.h"
#include "LocalRoomService.h"
#include "SampleGames.h"
#include "base/AppContext.h"
#include "online/PutPieceView.h"
#include "online/RoomManager.h"
#include "platform/Services.h"
#include "platform/store/Prefs.h"
#include "records/GameRecordView.h"
#include "records/data/DataManager.h"
#include "records/data/MatchResult.h"
#include "shell/GUIDebugTool.h"
#include "shell/ModalManager.h"
#include "shell/SettingView.h"
#include "shell/ViewManager.h"

namespace {

using namespace std::chrono_literals;
using V = Const::View;

constexpr const char* RateLabel = "Screens/Frame/Title/Rate";

// One phone: the whole app, pointed at a room service, counting its own room events.
struct Phone {
    explicit Phone(const std::string& serverUrl) {
        AppHarnessOptions options;
        options.configure = [this, serverUrl] {
            RoomManager::serverUrl = serverUrl;
            RoomManager::OnRoomFull.Add([this] { ++roomFull; });
        };
        app = std::make_unique<AppHarness>(std::move(options));
    }

    // `code`'s answer in this phone's app.
    template <class F>
    auto In(F code) {
        decltype(code()) answer{};
        app->Run([&] { answer = code(); });
        return answer;
    }

    platform::Harness& operator*() { return **app; }
    platform::Harness* operator->() { return &**app; }

    std::unique_ptr<AppHarness> app;
    int roomFull = 0;
};

// Runs one frame of each phone in turn until `done` holds; false after a long while.
bool BothUntil(Phone& a, Phone& b, const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        a->Frames(1);
        b->Frames(1);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Connects a phone through the room manager's routine; true once its callback ran.
void StartConnecting(Phone& phone, bool& connected) {
    phone->Run([&] { RoomManager::Connect(*RoomManager::_i, [&connected] { connected = true; }); });
}

bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const auto relative = std::filesystem::relative(file, folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Names the player the way a player does: on the settings screen, saved by its select button.
void Rename(Phone& phone, const std::string& name) {
    const std::string setting = AppHarness::Screen("Setting");
    phone->Tap(AppHarness::Title + std::string("/StatsButton"));
    phone->Frames(2);
    phone->Find(setting).GetComponent<SettingView>()->userNameField->SetText("");
    phone->Type(setting + "/UserNameField", name);
    phone->Tap(setting + "/SelectButton");
}

// Sets the player's rating and history as matches of earlier runs would have left them.
void PlayedBefore(Phone& phone, int32_t rate, int games) {
    phone->Run([&] {
        DataManager::I->playerStats.userRate.SetRateDirectly(rate);
        DataManager::Save();
        for (int i = 0; i < games; ++i) GameLog::Save(SampleGames::Play(static_cast<uint64_t>(i + 1)));
        ViewManager::ChangeView(V::Title);  // the title shows the record as it is now
    });
    phone.app->Settle();
}

struct Record {
    std::string name;
    int32_t rate;
    std::size_t games;
    std::filesystem::path store;
};

Record RecordOf(Phone& phone) {
    Record record;
    phone->Run([&] {
        record = {DataManager::I->playerStats.name, DataManager::I->playerStats.userRate.GetCurrentRate(),
                  MatchResult::Logs().size(), Prefs::Shared().File()};
    });
    return record;
}

TEST(TwoApps, EachKeepsItsOwnPlayerSavedDataAndRoomConnection) {
    LocalRoomService service;
    Phone a(service.Url()), b(service.Url());
    ASSERT_NE(a->DataFolder(), b->DataFolder());

    Rename(a, "あかり");
    Rename(b, "Bob");
    PlayedBefore(a, 1500, 2);
    PlayedBefore(b, 900, 0);
    const Record ra = RecordOf(a), rb = RecordOf(b);
    EXPECT_EQ(ra.name, "あかり");
    EXPECT_EQ(ra.rate, 1500);
    EXPECT_EQ(ra.games, 2u);
    EXPECT_TRUE(IsInside(ra.store, a->DataFolder())) << ra.store;
    EXPECT_EQ(rb.name, "Bob");
    EXPECT_EQ(rb.rate, 900);
    EXPECT_EQ(rb.games, 0u) << "the other app's finished games are not this one's history";
    EXPECT_TRUE(IsInside(rb.store, b->DataFolder())) << rb.store;
    EXPECT_EQ(a->PlainLabel(RateLabel), "3級  1,500");
    EXPECT_EQ(b->PlainLabel(RateLabel), "9級  900");

    // Both connect, frame by frame in turn; only the first one makes a room.
    bool aConnected = false, bConnected = false;
    StartConnecting(a, aConnected);
    StartConnecting(b, bConnected);
    ASSERT_TRUE(BothUntil(a, b, [&] { return aConnected && bConnected; }));
    a->Run([] { RoomManager::CreateFriendRoom(); });
    ASSERT_TRUE(BothUntil(a, b, [&] { return a.In([] { return RoomManager::InRoom(); }); }));
    EXPECT_FALSE(b.In([] { return RoomManager::InRoom(); })) << "the other app's room is not this app's";
    EXPECT_TRUE(a.In([] { return bool(RoomManager::isFriendMatch); }));
    EXPECT_FALSE(b.In([] { return bool(RoomManager::isFriendMatch); }));

    // The second one joins the first one's room by its name: two members of one room, each its own actor.
    const std::string room = a.In([] { return RoomManager::CurrentRoom()->name; });
    b->Run([&] { RoomManager::JoinRoom(room); });
    ASSERT_TRUE(BothUntil(a, b, [&] { return a.roomFull == 1 && b.roomFull == 1; }));
    const int32_t actorA = a.In([] { return RoomManager::Client()->LocalActor(); });
    const int32_t actorB = b.In([] { return RoomManager::Client()->LocalActor(); });
    EXPECT_NE(actorA, actorB);
    EXPECT_TRUE(a.In([] { return RoomManager::IsMasterClient(); }));
    EXPECT_FALSE(b.In([] { return RoomManager::IsMasterClient(); }));

    // What one publishes reaches the other through the service.
    a->Run([] { RoomManager::SetValue("userData1", std::string("{\"name\":\"あかり\"}")); });
    ASSERT_TRUE(
        BothUntil(a, b, [&] { return b.In([] { return RoomManager::GetValue("userData1").has_value(); }); }));

    // One goes to the background; the other does not hear of it.
    SDL_Event background{};
    background.type = SDL_APP_WILLENTERBACKGROUND;
    b->PushEvent(background);
    a->Frames(1);
    b->Frames(1);
    EXPECT_TRUE(b->GetScene().IsApplicationPaused());
    EXPECT_FALSE(a->GetScene().IsApplicationPaused());

    // The next run of each app reads its own folder again.
    for (Phone* phone : {&a, &b}) {
        (*phone)->GetServices().GetDevice().ReloadScene();
        (*phone)->Frames(2);
    }
    const Record againA = RecordOf(a), againB = RecordOf(b);
    EXPECT_EQ(againA.name, "あかり");
    EXPECT_EQ(againA.games, 2u);
    EXPECT_EQ(againB.name, "Bob");
    EXPECT_EQ(againB.rate, 900);
    EXPECT_EQ(againB.games, 0u);
}

// Each app's --server is its own: the one whose service has no such room is told so, the other is not.
TEST(TwoApps, EachReachesItsOwnRoomService) {
    LocalRoomService first, second;
    Phone a(first.Url()), b(second.Url());
    bool aConnected = false, bConnected = false;
    StartConnecting(a, aConnected);
    StartConnecting(b, bConnected);
    ASSERT_TRUE(BothUntil(a, b, [&] { return aConnected && bConnected; }));
    a->Run([] { RoomManager::CreateFriendRoom(); });
    ASSERT_TRUE(BothUntil(a, b, [&] { return a.In([] { return RoomManager::InRoom(); }); }));

    const std::string room = a.In([] { return RoomManager::CurrentRoom()->name; });
    b->Run([&] { RoomManager::JoinRoom(room); });
    ASSERT_TRUE(BothUntil(a, b, [&] { return b.In([] { return ModalManager::IsOpened(); }); }))
        << "the second service has no room of that name";
    EXPECT_FALSE(a.In([] { return ModalManager::IsOpened(); })) << "the dialog is the other app's";
    EXPECT_TRUE(a.In([] { return RoomManager::InRoom(); }));
}

// A reload starts the app from nothing, and a harness that ends takes its app's state with it: no entry of
// the registry is left behind, and nothing reached the process's own context.
TEST(TwoApps, AReloadAndAnEndedHarnessLeaveNothingBehind) {
    base::AppContext& outside = base::AppContext::Default();
    const std::size_t outsideSize = outside.Size();
    const std::size_t liveBefore = base::AppContext::LiveCount();
    {
        AppHarness app;
        EXPECT_EQ(base::AppContext::LiveCount(), liveBefore + 1);
        PutPieceView::GameMode = Const::GameMode::Friend;
        GameRecordView::VIEW_FROM = V::Result;
        RoomManager::isFriendMatch = true;
        GUIDebugTool::Log("before the reload");
        ModalManager::OpenMessage(ModalMessage("見出し", "本文"));
        ASSERT_TRUE(ModalManager::IsOpened());

        app->GetServices().GetDevice().ReloadScene();
        app->Frames(2);
        EXPECT_EQ(base::AppContext::LiveCount(), liveBefore + 1) << "the old scene's app ended with it";
        EXPECT_EQ(&base::AppContext::Current(), &app->GetScene().Context()) << "the reloaded app is current";
        EXPECT_EQ(PutPieceView::GameMode, Const::GameMode::None);
        EXPECT_EQ(GameRecordView::VIEW_FROM, V::None);
        EXPECT_FALSE(RoomManager::isFriendMatch);
        EXPECT_TRUE(GUIDebugTool::_logs->empty());
        EXPECT_FALSE(ModalManager::IsOpened());
        ASSERT_NE(RoomManager::_i, nullptr);
        EXPECT_EQ(&RoomManager::_i->GetScene(), &app->GetScene());
    }
    EXPECT_EQ(base::AppContext::LiveCount(), liveBefore);
    EXPECT_EQ(&base::AppContext::Current(), &outside);
    EXPECT_EQ(outside.Size(), outsideSize) << "nothing of the app reached the process's default";
    EXPECT_EQ(RoomManager::_i, nullptr);
    EXPECT_EQ(platform::Scene::Current(), nullptr);
}

}  // namespace
