#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/AppContext.h"
#include "base/Event.h"
#include "net/RoomClient.h"
#include "platform/Component.h"
#include "records/data/SaveKeys.h"

// The one way the game talks to the room service outside the in-game remote calls: connecting, creating and
// joining rooms of two, the room's properties, and the service's notices turned into the game's own room
// events. Nearly everything is class-level so that any screen can call it; the one instance in the scene owns
// the connection and receives the notices, on the frame thread, between frames.
//
//   RoomManager::Connect(*this, [this] { RoomManager::JoinRandomRoom(); });
class RoomManager : public platform::Component, private net::RoomListener {
  public:
    struct RoomOptions {
        uint8_t MaxPlayers = 2;
        bool IsVisible = true;  // found by a random join
        bool IsOpen = true;     // can be joined at all
    };

    static constexpr int32_t RoomDoesNotExist = 32758;  // the join-by-name failure the player is told about

    // ---- Class-level fields, in their order (each app's own: base::AppField) ----
    static inline base::AppField<RoomManager*> _i{nullptr};
    static inline base::AppField<uint8_t> maxPlayer{2};
    // Seconds the connection survives while the app is paused.
    static inline base::AppField<float> aliveInBackground{30};
    // Seconds a broken connection is resumed for (the room service holds the seat as long) before it counts
    // as lost: until then IsConnected stays true and the game notices nothing. Read by Connect.
    static inline base::AppField<float> resumeGrace{30};
    // Seconds between "connected and ready" and Connect's callback.
    static inline base::AppField<float> callbackDelay{0.8f};
    // The last create or join was a friend-room action.
    static inline base::AppField<bool> isFriendMatch{false};
    static inline base::AppField<bool> IsConnectedToMaster{false};
    static inline base::AppField<platform::Event<>> OnJoinRoom;
    static inline base::AppField<platform::Event<>> OnEnteredRoom;
    static inline base::AppField<platform::Event<>> OnRoomFull;
    static inline base::AppField<platform::Event<>> OnLeaveRoom;
    static inline base::AppField<platform::Event<>> OnDisconnect;

    // ---- Settings of the connection ----
    // Where the service is: the app's --server, or the embedded one. Read when the instance is created.
    static inline base::AppField<std::string> serverUrl{"ws://127.0.0.1:7350"};
    // For a wss:// service: a PEM file of certificate authorities trusted besides the system's (the app's
    // --server-ca); empty: the system's only. Read when the instance is created.
    static inline base::AppField<std::string> serverCaFile;
    // Sets the game version string to "<environment>-<matchingVersion>" (the matching version comes from
    // the version file; until it is fetched, the build's MOONFOLD_MATCHING_VERSION).
    static void SetMatchingVersion(const std::string& matchingVersion);
    static std::string GameVersion(Const::Environment environment, const std::string& matchingVersion);
    static std::string GameVersion();  // the string now in use

    // ---- State, forwarded from the service ----
    static bool IsMasterClient();
    // Connected, or resuming a broken connection (IsResuming).
    static bool IsConnected();
    static bool IsConnectedAndReady();
    static bool IsResuming();
    static bool InRoom();
    static const net::RoomInfo* CurrentRoom();  // null outside a room
    // The instance's connection (for the match's remote calls); null when the scene has no RoomManager.
    static net::RoomClient* Client();

    // ---- Operations ----
    // A routine on `caller`'s frame loop: connects (once), waits frame by frame until the service is
    // connected, ready and has reported matchmaking, then waits callbackDelay and runs the callback. It stops
    // with the caller's waits (StopWaits) or the caller itself.
    static void Connect(platform::Component& caller, std::function<void()> callback = {});
    static void CreateRoom(const std::optional<std::string>& name, const RoomOptions& options);
    static void CreateRandomRoom();
    static void CreateFriendRoom();
    static void JoinRoom(const std::string& roomName);
    static void JoinRandomRoom();
    // Writes the key into the room's local table (own reads see it at once), then publishes the whole table.
    static void SetValue(const std::string& key, const net::PropertyValue& value);
    // The key's value in the room's local table; none when it was never written (or outside a room).
    static std::optional<net::PropertyValue> GetValue(const std::string& key);
    static void LeaveRoom();
    static void Disconnect();

  protected:
    void OnCreate() override;
    void OnUpdate(float dt) override;
    void OnDestroy() override;
    // The app went to or came back from the background: the connection lives aliveInBackground seconds.
    void OnApplicationPause(bool paused) override;

  private:
    // Notices of the service.
    void OnConnectedToMaster() override;
    void OnJoinedRoom() override;
    void OnPlayerEnteredRoom(int32_t actor) override;
    void OnLeftRoom() override;
    void OnDisconnected(const net::DisconnectCause& cause) override;
    void OnJoinRandomFailed(int32_t code, const std::string& message) override;
    void OnCreateRoomFailed(int32_t code, const std::string& message) override;
    void OnJoinRoomFailed(int32_t code, const std::string& message) override;

    static void RaiseRoomFullIfFull();
    static void ConnectStep(platform::Component& caller, std::function<void()> callback);

    static inline base::AppField<std::string> matchingVersion;  // empty: the build's

    std::unique_ptr<net::RoomClient> client;
    platform::Event<>::Id disconnectHandler = 0;
    platform::Event<>::Id versionHandler = 0;
};
