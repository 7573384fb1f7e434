// The tests' TCP relay on its own, between plain sockets and an echo service: what it forwards, and what
// each way of breaking a connection looks like from both ends.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "TcpRelay.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

// Echoes what every connection sends, and notes how each connection ended.
class EchoService {
  public:
    EchoService() : acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        Accept();
        thread = std::thread([this] { context.run(); });
    }
    ~EchoService() {
        context.stop();
        thread.join();
    }

    uint16_t Port() const { return acceptor.local_endpoint().port(); }

    // Waits (a long while at most) until `count` connections have ended; how many did.
    size_t WaitForEnds(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return ends.size() >= count; });
        return ends.size();
    }
    std::vector<error_code> Ends() {
        std::lock_guard lock(mutex);
        return ends;
    }

  private:
    struct Session : std::enable_shared_from_this<Session> {
        Session(EchoService& ownerRef, tcp::socket s) : owner(ownerRef), socket(std::move(s)) {}
        void Read() {
            socket.async_read_some(asio::buffer(data), [self = shared_from_this()](error_code ec, size_t n) {
                if (ec) return self->owner.Ended(ec);
                asio::async_write(self->socket, asio::buffer(self->data.data(), n),
                                  [self](error_code writeEc, size_t) {
                                      if (writeEc) return self->owner.Ended(writeEc);
                                      self->Read();
                                  });
            });
        }
        EchoService& owner;
        tcp::socket socket;
        std::array<char, 4096> data{};
    };

    void Accept() {
        acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec) return;
            std::make_shared<Session>(*this, std::move(socket))->Read();
            Accept();
        });
    }
    void Ended(error_code ec) {
        std::lock_guard lock(mutex);
        ends.push_back(ec);
        changed.notify_all();
    }

    asio::io_context context{1};
    tcp::acceptor acceptor;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<error_code> ends;
};

class TcpRelayTest : public ::testing::Test {
  protected:
    // A client socket connected through the relay, once the relay has it.
    tcp::socket Connect() {
        tcp::socket socket(context);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), relay.Port()));
        return socket;
    }
    // Sends `text` and reads its echo.
    static std::string RoundTrip(tcp::socket& socket, const std::string& text) {
        asio::write(socket, asio::buffer(text));
        std::string back(text.size(), '\0');
        asio::read(socket, asio::buffer(back));
        return back;
    }
    // What the next read of a broken connection says.
    static error_code ReadError(tcp::socket& socket) {
        char byte = 0;
        error_code ec;
        socket.read_some(asio::buffer(&byte, 1), ec);
        return ec;
    }

    asio::io_context context;
    EchoService echo;
    TcpRelay relay{echo.Port()};
};

TEST_F(TcpRelayTest, ForwardsBothWaysAndNumbersConnections) {
    tcp::socket a = Connect();
    tcp::socket b = Connect();
    EXPECT_EQ(RoundTrip(a, "hello"), "hello");
    EXPECT_EQ(RoundTrip(b, "world"), "world");
    const std::string large(200'000, 'x');  // more than one buffer of the relay's
    EXPECT_EQ(RoundTrip(a, large), large);
    EXPECT_EQ(relay.Connections(), (std::vector<int>{1, 2}));
    EXPECT_EQ(relay.Totals().accepted, 2);
}

// Each way of breaking one connection, seen from the client and from the service; the other connection
// goes on.
TEST_F(TcpRelayTest, BreaksOneConnectionAndLeavesTheOther) {
    struct Case {
        const char* name;
        bool reset;
        error_code client;  // what the client's next read says
    };
    const Case cases[] = {
        {"cut", false, asio::error::eof},
        {"reset", true, asio::error::connection_reset},
    };
    size_t ended = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tcp::socket broken = Connect();
        tcp::socket other = Connect();
        ASSERT_EQ(RoundTrip(broken, "a"), "a");
        ASSERT_EQ(RoundTrip(other, "b"), "b");
        const std::vector<int> ids = relay.Connections();
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(c.reset ? relay.Reset(ids[0]) : relay.Cut(ids[0]), 1);
        EXPECT_EQ(ReadError(broken), c.client);
        ASSERT_EQ(echo.WaitForEnds(ended + 1), ended + 1) << "the service saw the end";
        EXPECT_EQ(echo.Ends().back(), c.client);
        ++ended;
        EXPECT_EQ(relay.Connections(), std::vector<int>{ids[1]});
        EXPECT_EQ(RoundTrip(other, "still"), "still");
        EXPECT_EQ(relay.Cut(ids[0]), 0) << "a connection already broken";
        EXPECT_EQ(relay.CutAll(), 1);
        EXPECT_EQ(ReadError(other), asio::error::eof);
        ASSERT_EQ(echo.WaitForEnds(ended + 1), ended + 1);
        ++ended;
    }
    EXPECT_EQ(relay.Totals().broken, 4);
}

TEST_F(TcpRelayTest, ResetsAll) {
    tcp::socket a = Connect();
    tcp::socket b = Connect();
    ASSERT_EQ(RoundTrip(a, "a"), "a");
    ASSERT_EQ(RoundTrip(b, "b"), "b");
    EXPECT_EQ(relay.ResetAll(), 2);
    EXPECT_EQ(ReadError(a), asio::error::connection_reset);
    EXPECT_EQ(ReadError(b), asio::error::connection_reset);
    EXPECT_TRUE(relay.Connections().empty());
}

// A stalled connection holds what was sent, then delivers all of it, in order; nothing is lost.
TEST_F(TcpRelayTest, StallHoldsThenDelivers) {
    tcp::socket a = Connect();
    ASSERT_EQ(RoundTrip(a, "before"), "before");
    ASSERT_EQ(relay.StallAll(1500ms), 1);
    asio::write(a, asio::buffer(std::string("during")));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(a.available(), 0u) << "nothing came back while stalled";
    std::string back(6, '\0');
    asio::read(a, asio::buffer(back));
    EXPECT_EQ(back, "during");
    EXPECT_EQ(RoundTrip(a, "after"), "after");
}

// A relay that refuses resets new connections at once and keeps those it has.
TEST_F(TcpRelayTest, RefusesNewConnections) {
    tcp::socket kept = Connect();
    ASSERT_EQ(RoundTrip(kept, "a"), "a");
    relay.SetRefusing(true);
    tcp::socket refused = Connect();
    EXPECT_EQ(ReadError(refused), asio::error::connection_reset);
    EXPECT_EQ(RoundTrip(kept, "b"), "b");
    relay.SetRefusing(false);
    tcp::socket again = Connect();
    EXPECT_EQ(RoundTrip(again, "c"), "c");
    EXPECT_EQ(relay.Totals().accepted, 3);
}

// A relay that goes closes what it relays: the client sees the end, the service too.
TEST(TcpRelayLifetimeTest, ClosesItsConnectionsWhenItGoes) {
    EchoService echo;
    asio::io_context context;
    tcp::socket socket(context);
    {
        TcpRelay relay(echo.Port());
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), relay.Port()));
        asio::write(socket, asio::buffer(std::string("x")));
        char byte = 0;
        asio::read(socket, asio::buffer(&byte, 1));
    }
    char byte = 0;
    error_code ec;
    socket.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_EQ(echo.WaitForEnds(1), 1u);
}

}  // namespace
