#pragma once

// Inside the transport: the socket thread's state and the connection interface that the plain (ws://) and
// the TLS (wss://) connections implement. Each kind of connection is compiled in a unit of its own
// (PlainConnection.cpp, TlsConnection.cpp), so that the two Beast instantiations build in parallel.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "net/Transport.h"

namespace net::detail {

class Transport::Impl {
  public:
    Impl(Inbox& inboxRef, ServerClock& clockRef);
    ~Impl();

    int64_t LocalMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     origin)
            .count();
    }

    class Connection;

    // ---- The session, on the socket thread (Transport.cpp) ----
    // A session outlives its connections: one that breaks is followed by new ones that resume it, until
    // the service takes it back, refuses it, or the grace is over.
    void OpenSession(uint64_t sessionGeneration, const ServiceUrl& sessionUrl,
                     const std::string& sessionVersion, const std::string& sessionCaFile,
                     std::chrono::milliseconds sessionGrace);
    void CloseSession();
    bool SessionIs(uint64_t sessionGeneration) const {
        return sessionOpen && generation == sessionGeneration;
    }
    void SendRequest(std::string text);
    void SetPaused(bool paused, std::chrono::milliseconds keepAlive);
    // What a connection says: its first message (hello, or resume for a session held by the service),
    // each message it reads, and its end.
    std::string Greeting();
    void OnMessage(Connection& connection, wire::ServerMessage message, std::optional<uint32_t> seq);
    void OnEnded(Connection& connection, DisconnectCause cause);

    Inbox& inbox;
    ServerClock& clock;
    const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{context.get_executor()};
    boost::asio::steady_timer backgroundTimer{context};
    std::shared_ptr<Connection> current;
    ResumeCounters counts;  // written here, read from any thread

  private:
    struct Kept {
        uint32_t seq;
        std::string text;  // as sent, with its seq
    };

    void StartConnection();
    void Push(Incoming item);
    void PushClosed(DisconnectCause cause);
    void EndSession();
    void BeginResuming(const DisconnectCause& cause);
    void ScheduleAttempt();
    void GiveUp(DisconnectCause cause);
    void NoteReceived();
    void SendAck();
    void DropKeptUpTo(uint32_t seq);

    // The session's settings, from OpenSession.
    uint64_t generation = 0;
    bool sessionOpen = false;
    ServiceUrl url;
    std::string version;
    std::string caFile;
    std::chrono::milliseconds grace{0};

    std::string token;          // resumes the session; empty before the welcome or with a service that cannot
    uint32_t received = 0;      // the last seq of the service's received
    uint32_t acknowledged = 0;  // the last seq this client acknowledged
    uint32_t nextSeq = 1;       // the seq of this client's next request
    std::deque<Kept> kept;      // requests the service has not acknowledged, in order
    bool attached = false;      // the current connection carries the session: requests go out at once
    bool resuming = false;      // the connection broke: attempts run until the grace is over
    DisconnectCause dropCause;
    std::chrono::milliseconds backoff{0};
    bool ackArmed = false;
    boost::asio::steady_timer attemptTimer{context};
    boost::asio::steady_timer graceTimer{context};
    boost::asio::steady_timer ackTimer{context};

    std::thread thread;
    std::mutex finishMutex;
    std::condition_variable finishedChanged;
    bool finished = false;
};

// One connection, plain (ws://) or over TLS (wss://); the rest of the transport does not care which.
class Transport::Impl::Connection {
  public:
    explicit Connection(uint64_t generationValue) : generation(generationValue) {}
    virtual ~Connection() = default;
    virtual void Start() = 0;
    virtual void Send(std::string text) = 0;
    // The app stayed paused too long: the connection ends as if the service had dropped it.
    virtual void EndForBackground() = 0;
    // Ends the connection: what was sent before goes out first, then the closing handshake.
    virtual void Close() = 0;

    const uint64_t generation;
};

// A ws:// connection (PlainConnection.cpp) and a wss:// one (TlsConnection.cpp), not yet started. The TLS
// connection trusts the system's certificate authorities and those in `caFile` (PEM), when given.
std::shared_ptr<Transport::Impl::Connection> MakePlainConnection(Transport::Impl& owner, uint64_t generation,
                                                                 const ServiceUrl& url);
std::shared_ptr<Transport::Impl::Connection> MakeTlsConnection(Transport::Impl& owner, uint64_t generation,
                                                               const ServiceUrl& url,
                                                               const std::string& caFile);

}  // namespace net::detail
