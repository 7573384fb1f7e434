#pragma once

// The client of the room service. Its socket runs on a thread of its own; everything the service says
// (notices, property changes, remote calls) waits in a queue until the frame thread calls Poll(), which
// applies it to the state below and tells the listeners, one at a time, in the order each sender sent it.
// Every other member function is for the frame thread only; nothing here needs a lock from its caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/wire/Messages.h"

namespace net {

using wire::Argument;
using wire::PropertyTable;
using wire::PropertyValue;
using wire::Target;

// The room this client is in, as this client knows it.
struct RoomInfo {
    std::string name;
    int32_t maxPlayers = 0;
    bool visible = true;
    bool open = true;
    int32_t master = 0;            // actor number of the master client
    std::vector<int32_t> players;  // actor numbers, in joining order
    PropertyTable properties;      // the local table: own writes at once, others' when polled

    int32_t PlayerCount() const { return static_cast<int32_t>(players.size()); }
    // The value of a key, or nothing when it was never written.
    const PropertyValue* Find(const std::string& key) const;
};

struct RemoteCall {
    int32_t sender = 0;  // actor number, stamped by the server (or this client for its own calls)
    int32_t object = 0;  // the networked object the call is addressed to
    std::string method;
    Argument arg;
};

struct DisconnectCause {
    enum class Kind {
        ClientRequest,      // Disconnect() was called
        ConnectFailed,      // the server could not be reached or the address is wrong
        ServerClosed,       // the server closed the connection (closeCode says why; 1001: it shut down)
        ConnectionLost,     // the connection broke
        BackgroundTimeout,  // the app stayed paused longer than the keep-alive time
    };
    Kind kind = Kind::ClientRequest;
    uint16_t closeCode = 0;
    std::string reason;
};

// Receives what the service says, on the frame thread, from inside RoomClient::Poll (and, for a call the
// sender runs itself, from inside RoomClient::Call). Override what you need.
class RoomListener {
  public:
    virtual ~RoomListener() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedRoom() {}
    virtual void OnCreateRoomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRoomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRandomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnPlayerEnteredRoom(int32_t /*actor*/) {}
    virtual void OnPlayerLeftRoom(int32_t /*actor*/) {}
    virtual void OnMasterClientSwitched(int32_t /*newMaster*/) {}
    virtual void OnRoomPropertiesUpdate(const PropertyTable& /*changed*/) {}
    virtual void OnRoomOpenChanged(bool /*open*/) {}
    virtual void OnRemoteCall(const RemoteCall& /*call*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnDisconnected(const DisconnectCause& /*cause*/) {}
};

class RoomClient {
  public:
    RoomClient();
    ~RoomClient();  // closes the connection and ends the socket thread
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // ---- Settings (take effect at the next Connect) ----
    void SetServerUrl(std::string url);        // default ws://127.0.0.1:7350
    void SetGameVersion(std::string version);  // only clients with equal strings meet
    // A wss:// server's certificate must chain to a certificate authority of the system's store, or to one
    // in this PEM file (a private authority, a test's own); empty: the system's store only. The host name
    // of the URL is always checked against the certificate.
    void SetTrustedCaFile(std::string path);
    // How long the connection is kept while the app is paused (SetApplicationPaused); default 30 s.
    void SetKeepAliveInBackground(float seconds);
    // How long a broken connection is tried again before the session counts as lost; default 30 s, the
    // service's own grace. Meanwhile the client stays connected and ready, keeps what is asked of it and
    // sends it on the resumed connection, in order.
    void SetResumeGrace(float seconds);

    // Called from the socket thread whenever something waits for Poll, so that a frame loop that sleeps
    // while nothing changes can wake up for it. Must not call back into this client.
    void SetWakeUp(std::function<void()> wakeUp);

    void AddListener(RoomListener* listener);
    void RemoveListener(RoomListener* listener);  // safe from inside a listener

    // ---- Connection ----
    // Starts connecting; OnConnectedToMaster or OnDisconnected follows. False (and nothing starts) when
    // already connected or connecting, or when the server URL is not a ws:// or wss:// address.
    bool Connect();
    // Closes the connection. The state is cleared at once; OnLeftRoom (when in a room) and then
    // OnDisconnected follow at the next Poll, and nothing more of this connection is delivered.
    void Disconnect();
    // The app went to or came back from the background. While paused the socket thread keeps the
    // connection alive for the keep-alive time, then closes it.
    void SetApplicationPaused(bool paused);

    // Delivers what has arrived since the last call. Call once per frame.
    void Poll();

    // ---- State, as of the last Poll ----
    // The connection to the service is open, or broke and is being resumed (IsResuming).
    bool IsConnected() const;
    bool IsConnectedAndReady() const;  // ... and the service has accepted this client (room calls work)
    // The connection broke and the session is being resumed on a new one: requests wait meanwhile.
    bool IsResuming() const;
    bool InRoom() const;
    bool IsMasterClient() const;
    int32_t LocalActor() const;           // this client's actor number in its room, 0 outside one
    const RoomInfo* CurrentRoom() const;  // nothing outside a room

    // ---- Rooms (false, and nothing is sent, when the state does not allow it) ----
    bool CreateRoom(const std::optional<std::string>& name, int32_t maxPlayers, bool visible,
                    bool open = true);
    bool JoinRoom(const std::string& name);
    bool JoinRandomRoom();
    // Leaves the room at once (InRoom turns false); OnLeftRoom follows when the service confirms.
    bool LeaveRoom();
    bool SetRoomOpen(bool open);
    // Writes the keys into the local table at once, then publishes them; the others get them when they poll.
    bool SetRoomProperties(const PropertyTable& properties);

    // A remote call. To All it also runs here at once, inside this call; to Master it runs here at once
    // when this client is the master; otherwise it runs when the receivers poll.
    bool Call(int32_t object, const std::string& method, Target target, const Argument& arg);

    // ---- The service's clock ----
    // The server's 32-bit millisecond counter, estimated from ping round trips; the same on every client of
    // the service. It wraps: compare two readings with Elapsed, not by subtracting floats.
    int32_t ServerTimestamp() const;
    static int32_t Elapsed(int32_t later, int32_t earlier);
    int32_t RoundTripMs() const;  // the best recent round trip, -1 before the first

    // How this client's sessions fared, since it was made.
    struct ResumeCounts {
        int drops = 0;           // connections that broke under a session that could be resumed
        int resumes = 0;         // sessions taken back on a new connection
        int resentRequests = 0;  // requests sent again on a resumed connection
        int duplicates = 0;      // messages of the service received twice and dropped
    };
    ResumeCounts ResumeTotals() const;

    class Impl;

  private:
    std::unique_ptr<Impl> impl;
};

}  // namespace net
