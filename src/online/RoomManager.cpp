/*
 * Keeps the scene's single room service connection and offers it to the screens through static
 * functions. Requests go out through the client; its answers come back while it is polled, once a
 * frame and on each wake-up, and are turned into the class-level events or into a follow-up such
 * as creating a room after a failed random join. Create and join requests need a connection that
 * is ready, which is why callers put them in Connect's callback. The class-level fields outlive
 * the instance, so its teardown takes its handlers off them and resets the connection state.
 */
#include "online/RoomManager.h"

#include <spdlog/spdlog.h>

#include "online/OnlineSettings.h"
#include "online/Version.h"
#include "platform/MainQueue.h"
#include "platform/Random.h"
#include "platform/Services.h"
#include "shell/AppManager.h"
#include "shell/ModalManager.h"
#include "shell/ViewManager.h"

namespace {

// For operations that are pointless without a connection: the log names the one that was tried.
// The state queries below use Client() directly and answer false or null without logging, so they
// can be asked every frame.
net::RoomClient* ClientOrLog(const char* operation) {
    net::RoomClient* client = RoomManager::Client();
    if (!client) spdlog::error("RoomManager.{}: the scene has no RoomManager", operation);
    return client;
}

}  // namespace

// ---- Settings ----

std::string RoomManager::GameVersion(Const::Environment environment, const std::string& matching) {
    return std::string(Const::EnvironmentName(environment)) + "-" + matching;
}

std::string RoomManager::GameVersion() {
    return GameVersion(AppManager::Environment(),
                       matchingVersion->empty() ? Const::matchingVersion : *matchingVersion);
}

void RoomManager::SetMatchingVersion(const std::string& version) {
    matchingVersion = version;
    // The version is stored even when there is no instance yet; OnCreate then builds the version
    // string from it.
    if (net::RoomClient* client = Client()) {
        client->SetGameVersion(GameVersion());
        client->SetKeepAliveInBackground(aliveInBackground);
    }
}

// ---- State ----

net::RoomClient* RoomManager::Client() {
    return _i ? _i->client.get() : nullptr;
}
bool RoomManager::IsMasterClient() {
    return Client() && Client()->IsMasterClient();
}
bool RoomManager::IsConnected() {
    return Client() && Client()->IsConnected();
}
bool RoomManager::IsConnectedAndReady() {
    return Client() && Client()->IsConnectedAndReady();
}
bool RoomManager::IsResuming() {
    return Client() && Client()->IsResuming();
}
bool RoomManager::InRoom() {
    return Client() && Client()->InRoom();
}
const net::RoomInfo* RoomManager::CurrentRoom() {
    return Client() ? Client()->CurrentRoom() : nullptr;
}

// ---- Operations ----

void RoomManager::Connect(platform::Component& caller, std::function<void()> callback) {
    if (net::RoomClient* client = ClientOrLog("Connect")) {
        // Once: a connection already open or on its way is waited for, not replaced.
        if (!client->IsConnected()) {
            // Handed over only when a new connection is opened, so a changed resumeGrace does not
            // touch one that is already up.
            client->SetResumeGrace(resumeGrace);
            client->Connect();
        }
    }
    ConnectStep(caller, std::move(callback));
}

void RoomManager::ConnectStep(platform::Component& caller, std::function<void()> callback) {
    // Both are needed: the client's own state, and the matchmaking notice recorded by
    // OnConnectedToMaster and cleared on disconnect.
    if (!(IsConnectedAndReady() && IsConnectedToMaster)) {
        // No time limit: the caller's screen decides when to give up (and stops its waits).
        caller.Wait(0, [&caller, callback = std::move(callback)]() mutable {
            // The lambda is mutable so that the callback can be moved on into the next step; a
            // const capture would be copied every frame.
            ConnectStep(caller, std::move(callback));
        });
        return;
    }
    caller.Wait(callbackDelay, [callback = std::move(callback)] {
        if (callback) callback();
    });
}

void RoomManager::CreateRoom(const std::optional<std::string>& name, const RoomOptions& options) {
    if (net::RoomClient* client = ClientOrLog("CreateRoom")) {
        if (!client->CreateRoom(name, options.MaxPlayers, options.IsVisible, options.IsOpen)) {
            spdlog::warn("RoomManager.CreateRoom: not connected and ready, or already in a room");
        }
    }
}

void RoomManager::CreateRandomRoom() {
    // Also reached from a failed random join. The room is visible, so another player's random join
    // can find it.
    isFriendMatch = false;
    CreateRoom(std::nullopt, RoomOptions{maxPlayer, true, true});
}

void RoomManager::CreateFriendRoom() {
    platform::Services* services = _i ? &_i->GetServices() : platform::Services::Current();
    // The name is the plain number without leading zeros: 42 gives "42", not "00042". If the
    // creation fails, OnCreateRoomFailed comes back here and draws again.
    const int number = services ? services->GetRandom().Range(0, 100000) : 0;
    isFriendMatch = true;
    CreateRoom(std::to_string(number), RoomOptions{maxPlayer, false, true});
}

void RoomManager::JoinRoom(const std::string& roomName) {
    // Set before the request goes out, because OnJoinRoomFailed reads it to choose the screen to
    // return to.
    isFriendMatch = true;
    if (net::RoomClient* client = ClientOrLog("JoinRoom")) {
        if (!client->JoinRoom(roomName))
            spdlog::warn("RoomManager.JoinRoom: not connected and ready, or in a room");
    }
}

void RoomManager::JoinRandomRoom() {
    isFriendMatch = false;
    if (net::RoomClient* client = ClientOrLog("JoinRandomRoom")) {
        if (!client->JoinRandomRoom()) {
            spdlog::warn("RoomManager.JoinRandomRoom: not connected and ready, or already in a room");
        }
    }
}

void RoomManager::SetValue(const std::string& key, const net::PropertyValue& value) {
    net::RoomClient* client = ClientOrLog("SetValue");
    const net::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
    // A room is found only through a client, so past this check the client is not null either.
    if (!room) {
        spdlog::warn("RoomManager.SetValue(\"{}\"): not in a room", key);
        return;
    }
    // Works on a copy of the table, replacing the key if it exists. All keys are then sent, unlike
    // RoomChannel::SetProperty, which sends one.
    net::PropertyTable table = room->properties;
    table.insert_or_assign(key, value);
    client->SetRoomProperties(table);
}

std::optional<net::PropertyValue> RoomManager::GetValue(const std::string& key) {
    const net::RoomInfo* room = CurrentRoom();
    if (!room) return std::nullopt;
    const net::PropertyValue* value = room->Find(key);
    if (!value) return std::nullopt;
    return *value;
}

void RoomManager::LeaveRoom() {
    if (net::RoomClient* client = ClientOrLog("LeaveRoom")) client->LeaveRoom();
}

void RoomManager::Disconnect() {
    if (net::RoomClient* client = ClientOrLog("Disconnect")) client->Disconnect();
}

void RoomManager::OnApplicationPause(bool paused) {
    if (client) client->SetApplicationPaused(paused);
}

// ---- The instance ----

void RoomManager::OnCreate() {
    // The instance already registered stays in charge. The one removed never gets a client, which
    // is why OnUpdate and OnApplicationPause check for it and OnDestroy returns early.
    if (_i && _i != this) {
        spdlog::error("RoomManager: a second instance in the scene is removed");
        Destroy();
        return;
    }
    _i = this;
    client = std::make_unique<net::RoomClient>();
    client->SetServerUrl(serverUrl);
    client->SetTrustedCaFile(serverCaFile);
    client->SetGameVersion(GameVersion());
    client->SetKeepAliveInBackground(aliveInBackground);
    client->AddListener(this);
    // Notices arrive while the frame loop may be asleep: each one asks the loop for a frame, which polls.
    platform::MainQueue& queue = GetServices().GetMainQueue();
    client->SetWakeUp([&queue] {
        // The client is looked up when the job runs, not captured: a job still queued after the
        // instance is destroyed finds null and does nothing.
        queue.Post([] {
            if (net::RoomClient* c = Client()) c->Poll();
        });
    });
    // This handler is what clears the flag on a lost connection; OnDisconnected itself only raises
    // the event.
    disconnectHandler = OnDisconnect.Add([] { IsConnectedToMaster = false; });
    // Each fetched version file sets the matching version of the game version string.
    versionHandler = Version::OnLoadFinish.Add([] { SetMatchingVersion(Version::MatchingVersion()); });
}

void RoomManager::OnUpdate(float) {
    if (client) client->Poll();
}

void RoomManager::OnDestroy() {
    if (_i != this) return;
    OnDisconnect.Remove(disconnectHandler);
    Version::OnLoadFinish.Remove(versionHandler);
    // The wake-up and the listener go before the client does, so closing the connection cannot
    // call back into an instance being torn down.
    client->SetWakeUp(nullptr);
    client->RemoveListener(this);
    client.reset();  // closes the connection
    // Reset by hand, since the handler that does it on a disconnect was removed above.
    IsConnectedToMaster = false;
    _i = nullptr;
}

// ---- Notices ----

void RoomManager::RaiseRoomFullIfFull() {
    const net::RoomInfo* room = CurrentRoom();
    // In a room of two, the creator joins at a count of 1 and nothing is raised. The second
    // player's arrival makes it 2: the creator raises the event from OnPlayerEnteredRoom, the
    // newcomer from OnJoinedRoom.
    if (room && room->PlayerCount() == room->maxPlayers) OnRoomFull.Invoke();
}

void RoomManager::OnConnectedToMaster() {
    IsConnectedToMaster = true;
}

void RoomManager::OnJoinedRoom() {
    // Join handlers run before the room-full ones, so what they publish on joining is already
    // under way.
    OnJoinRoom.Invoke();
    RaiseRoomFullIfFull();
}

void RoomManager::OnPlayerEnteredRoom(int32_t) {
    OnEnteredRoom.Invoke();
    RaiseRoomFullIfFull();
}

void RoomManager::OnLeftRoom() {
    OnLeaveRoom.Invoke();
}

void RoomManager::OnDisconnected(const net::DisconnectCause& cause) {
    spdlog::info("room service: disconnected ({})", cause.reason.empty() ? "no reason given" : cause.reason);
    OnDisconnect.Invoke();
}

void RoomManager::OnJoinRandomFailed(int32_t code, const std::string& message) {
    spdlog::info("random join failed ({} {}): creating a room", code, message);
    CreateRandomRoom();
}

void RoomManager::OnCreateRoomFailed(int32_t code, const std::string& message) {
    spdlog::info("room creation failed ({} {}): creating a friend room with a fresh number", code, message);
    CreateFriendRoom();
}

void RoomManager::OnJoinRoomFailed(int32_t code, const std::string& message) {
    spdlog::info("join by name failed ({} {})", code, message);
    // Other failures are only logged; the screen stays as it is.
    if (code != RoomDoesNotExist) return;
    ModalManager::OpenMessage(
        ModalMessage("ルームが見つかりませんでした。", "ルーム番号を再確認してください。"), [] {
            // Runs when the message is closed. Disconnecting first means the next visit to the
            // matching screen starts with a fresh connection.
            Disconnect();
            ViewManager::ChangeView(isFriendMatch ? Const::View::FriendMatchMake : Const::View::PutPiece);
        });
}
