/*
 * Runs one WebSocket connection entirely on the calling thread: connecting and writing block,
 * while reading runs a private io_context until a message arrives or the time is up. ReadText does
 * the actual reading; Read parses its result and WaitForClose repeats it. When a read finds the
 * connection ended or runs out of time, it records that in `closeInfo`, and later reads return at
 * once. The HTTP helpers at the end use a fresh connection per call and share nothing with the
 * socket.
 */
#include "TestSocket.h"

#include <sys/socket.h>

#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace testing_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// `context` must stay declared before `ws`, which is built from it and has to be destroyed first.
struct TestSocket::Impl {
    asio::io_context context;
    websocket::stream<tcp::socket> ws{context};
    beast::flat_buffer buffer;
    int pongs = 0;
};

TestSocket::TestSocket(uint16_t port, int receiveBuffer, const std::string& realIp)
    : impl(std::make_unique<Impl>()) {
    tcp::socket& socket = impl->ws.next_layer();
    socket.open(tcp::v4());
    // Set between open and connect, because TCP settles its window scaling while connecting.
    if (receiveBuffer > 0) {
        socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    }
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    socket.set_option(tcp::no_delay(true));
    if (!realIp.empty()) {
        // The decorator edits the upgrade request, so it has to be installed before the handshake
        // sends it.
        impl->ws.set_option(websocket::stream_base::decorator(
            [realIp](websocket::request_type& request) { request.set("X-Real-IP", realIp); }));
    }
    impl->ws.handshake("127.0.0.1:" + std::to_string(port), "/");
    impl->ws.text(true);
    impl->ws.read_message_max(64 << 20);
    // Runs only while a read is in progress, so pongs are not counted until the test reads. It
    // holds `this`, so the object must stay where it was built.
    impl->ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::pong) ++impl->pongs;
    });
}

// Drops the TCP connection without a WebSocket close handshake, so the destructor never waits for
// the server.
TestSocket::~TestSocket() {
    boost::system::error_code ec;
    impl->ws.next_layer().close(ec);
}

// A write error is dropped on purpose: the server may already have closed, and the next read
// reports that with its code.
void TestSocket::SendText(const std::string& text) {
    boost::system::error_code ec;
    impl->ws.text(true);
    impl->ws.write(asio::buffer(text), ec);
}

void TestSocket::SendRaw(const std::string& bytes) {
    boost::system::error_code ec;
    asio::write(impl->ws.next_layer(), asio::buffer(bytes), ec);
}

int TestSocket::Pongs() const {
    return impl->pongs;
}

void TestSocket::SendBinary(const std::string& data) {
    boost::system::error_code ec;
    impl->ws.binary(true);
    impl->ws.write(asio::buffer(data), ec);
    // Text is the resting mode of the stream.
    impl->ws.text(true);
}

std::optional<std::string> TestSocket::ReadText(std::chrono::milliseconds timeout) {
    if (closeInfo.closed) return std::nullopt;
    bool done = false;
    boost::system::error_code result;
    impl->buffer.clear();
    // The handler writes to locals by reference, so it must have run before this method returns,
    // on the timeout path as well.
    impl->ws.async_read(impl->buffer, [&](boost::system::error_code ec, std::size_t) {
        result = ec;
        done = true;
    });
    // A context that ran out of work stays stopped; without the restart, run_for would return at
    // once on the second read.
    impl->context.restart();
    impl->context.run_for(timeout);
    if (!done) {
        // Out of time: break the connection so that the pending read ends.
        boost::system::error_code ignored;
        impl->ws.next_layer().close(ignored);
        impl->context.restart();
        impl->context.run();
        closeInfo = {true, 0, "timed out"};
        return std::nullopt;
    }
    if (result) {
        closeInfo.closed = true;
        closeInfo.code = impl->ws.reason().code;
        closeInfo.reason = impl->ws.reason().reason.c_str();
        return std::nullopt;
    }
    return beast::buffers_to_string(impl->buffer.data());
}

// ADD_FAILURE does not end the test, so a `wire::Left` stands in as the return value and the
// caller carries on.
wire::ServerMessage TestSocket::Read(std::chrono::milliseconds timeout) {
    std::optional<std::string> text = ReadText(timeout);
    if (!text) {
        ADD_FAILURE() << "no message; connection closed with " << closeInfo.code << " " << closeInfo.reason;
        return wire::Left{};
    }
    wire::Parsed<wire::ServerMessage> parsed = wire::ParseServerMessage(*text);
    if (!parsed) {
        ADD_FAILURE() << "unreadable message " << *text << ": " << parsed.error.message;
        return wire::Left{};
    }
    return *parsed.value;
}

CloseInfo TestSocket::WaitForClose(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closeInfo.closed) {
        // Each read gets only the time that remains, so a server that keeps sending cannot extend
        // the wait. With 5000 ms and a message after 2000, the next read gets 3000.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "the server did not close the connection";
            break;
        }
        ReadText(left);
    }
    return closeInfo;
}

// The 7 sent here must come back in the welcome, which ties the answer to this request.
void TestSocket::Hello(const std::string& version) {
    Send(wire::Hello{version, 7});
    auto welcome = Expect<wire::Welcome>();
    EXPECT_EQ(welcome.t, 7u);
}

HttpAnswer HttpGet(uint16_t port, const std::string& target) {
    namespace http = beast::http;
    asio::io_context context;
    beast::tcp_stream stream(context);
    stream.expires_after(TestSocket::Patience);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.keep_alive(false);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return {static_cast<int>(response.result_int()), response.body()};
}

int64_t MetricOf(uint16_t port, const std::string& name) {
    const std::string text = HttpGet(port, "/metrics").body;
    // The newline and the space pin the whole name, so "moonfold_rooms" does not match a longer
    // name that starts or ends with it. For that name of 14 characters the value starts at `at` +
    // 16.
    const auto at = text.find("\n" + name + " ");
    if (at == std::string::npos) return -1;
    return std::stoll(text.substr(at + name.size() + 2));
}

// Polls every 10 ms. An absent metric reads as -1, so it simply counts as not there yet.
bool MetricBecomes(uint16_t port, const std::string& name, int64_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + TestSocket::Patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (MetricOf(port, name) == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << name << " stayed at " << MetricOf(port, name) << ", expected " << expected;
    return false;
}

}  // namespace testing_support
