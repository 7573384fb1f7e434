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
#include <memory>
#include <mutex>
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

    Inbox& inbox;
    ServerClock& clock;
    const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    boost::asio::io_context context{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{context.get_executor()};
    boost::asio::steady_timer backgroundTimer{context};
    std::shared_ptr<Connection> current;

  private:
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
                                                                 const ServiceUrl& url,
                                                                 const std::string& version);
std::shared_ptr<Transport::Impl::Connection> MakeTlsConnection(Transport::Impl& owner, uint64_t generation,
                                                               const ServiceUrl& url,
                                                               const std::string& version,
                                                               const std::string& caFile);

}  // namespace net::detail
