#pragma once

// A bare WebSocket client for tests: sends any frame, good or bad, and reads what the server answers.
// Every wait has a deadline, so a silent server fails the test instead of hanging it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "net/wire/Messages.h"

namespace testing_support {

using namespace std::chrono_literals;

struct CloseInfo {
    bool closed = false;  // the connection ended
    uint16_t code = 0;    // the close code, 0 when the TCP connection just broke
    std::string reason;
};

class TestSocket {
  public:
    // Connects and opens the WebSocket; `receiveBuffer` > 0 shrinks the socket's receive buffer first;
    // `realIp` (when not empty) goes into the upgrade request as X-Real-IP, as a proxy would send it.
    explicit TestSocket(uint16_t port, int receiveBuffer = 0, const std::string& realIp = "");
    ~TestSocket();

    void SendText(const std::string& text);
    void SendBinary(const std::string& data);
    // Bytes straight onto the TCP connection, for frames a WebSocket library would never write.
    void SendRaw(const std::string& bytes);
    // Pongs that came while reading.
    int Pongs() const;
    void Send(const wire::Request& request) { SendText(wire::Encode(request)); }

    // The deadline of a read that is expected to succeed: long, because a loaded machine (a parallel test
    // run, a sanitizer build) may hold any thread up for seconds; a passing test never waits for it.
    static constexpr std::chrono::milliseconds Patience = 60s;

    // The next text message, or nothing when the connection closed (see Closed()) or time ran out.
    std::optional<std::string> ReadText(std::chrono::milliseconds timeout = Patience);
    // The next message parsed; fails the test when none comes or it does not parse.
    wire::ServerMessage Read(std::chrono::milliseconds timeout = Patience);
    template <class M>
    M Expect(std::chrono::milliseconds timeout = Patience);

    // Reads and drops messages until the server closes the connection.
    CloseInfo WaitForClose(std::chrono::milliseconds timeout = Patience);
    const CloseInfo& Closed() const { return closeInfo; }

    // hello, then the welcome.
    void Hello(const std::string& version = "Test-1");

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    CloseInfo closeInfo;
};

// One GET on a fresh connection: status code and body.
struct HttpAnswer {
    int status = 0;
    std::string body;
};
HttpAnswer HttpGet(uint16_t port, const std::string& target);

// The value of one line of the service's /metrics ("moonfold_rooms",
// "moonfold_closes_total{cause=\"rate\"}"), -1 if absent.
int64_t MetricOf(uint16_t port, const std::string& name);
// Waits until that metric reads `expected` (a connection's end is counted after its socket is gone); a test
// failure when it never does.
bool MetricBecomes(uint16_t port, const std::string& name, int64_t expected);

// Names the cases of a suite run on 1 and on 4 I/O threads.
inline std::string ThreadsName(const ::testing::TestParamInfo<int>& param) {
    return param.param == 1 ? "OneThread" : "FourThreads";
}

}  // namespace testing_support

#include "TestSocket.inl"
