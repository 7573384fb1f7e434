/*
 * Runs a blocking HTTP server on its own threads: one accepts, and one for each connection reads
 * requests, records them, asks the handler for a Reply and writes the answer in the form that
 * Reply chooses. A single mutex guards the lists of sockets, threads and requests and the flags
 * open and stopping; held replies wait on a condition variable for either flag. The handler runs
 * outside the lock on the connection threads, so it can be called by several at once. Stop wakes
 * each blocked thread and then joins them.
 */
#include "TestHttpServer.h"

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testing_support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string TestHttpServer::Request::Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "(none)" : it->second;
}

struct TestHttpServer::Impl {
    // Port 0 lets the system choose a free port, which is read back before the accept thread
    // starts. The thread starts in the body, when the members declared after it, such as the
    // mutex, already exist.
    explicit Impl(Handler h)
        : handler(std::move(h)), acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port = acceptor.local_endpoint().port();
        acceptThread = std::thread([this] { AcceptLoop(); });
    }

    void AcceptLoop() {
        while (true) {
            auto socket = std::make_shared<tcp::socket>(io);
            boost::system::error_code ec;
            acceptor.accept(*socket, ec);
            // Locked from the check of stopping until the new thread is listed: a connection is
            // either dropped here or seen by Stop, which shuts its socket down and joins its
            // thread.
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (ec) continue;
            sockets.push_back(socket);
            connections.emplace_back([this, socket] { Serve(*socket); });
        }
    }

    void Serve(tcp::socket& socket) {
        // Kept across requests, because a read can already take in the first bytes of the next one
        // on the same connection.
        beast::flat_buffer buffer;
        while (true) {
            http::request<http::string_body> request;
            boost::system::error_code ec;
            http::read(socket, buffer, request, ec);
            if (ec) return;
            Request seen;
            seen.method = std::string(request.method_string());
            seen.target = std::string(request.target());
            seen.body = request.body();
            for (const auto& field : request) {
                std::string name(field.name_string());
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                // Header looks names up as they are given, so callers must pass lower case. A
                // header sent twice keeps its last value.
                seen.headers[name] = std::string(field.value());
            }
            {
                std::lock_guard lock(mutex);
                // Recorded before the handler is asked, so a held request shows up in Requests
                // while its client still waits.
                requests.push_back(seen);
            }
            Reply reply = handler(seen);
            if (reply.hold) {
                std::unique_lock lock(mutex);
                // Bounded: a test that forgets to release still ends.
                released.wait_for(lock, std::chrono::seconds(20), [this] { return open || stopping; });
                // At the server's end a held reply is dropped; after Release or the time limit it
                // is sent.
                if (stopping) return;
            }
            if (!reply.raw.empty()) {
                asio::write(socket, asio::buffer(reply.raw), ec);
                socket.shutdown(tcp::socket::shutdown_both, ec);
                return;
            }
            if (reply.endlessBytes > 0) {
                std::string head =
                    "HTTP/1.1 " + std::to_string(reply.status) +
                    " OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n";
                asio::write(socket, asio::buffer(head), ec);
                const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
                // Pieces of 64 KiB, so 8 MiB takes 128 writes. A client that stops reading makes a
                // write fail, which ends the loop through ec; no closing chunk is sent.
                for (std::size_t sent = 0; !ec && sent < reply.endlessBytes; sent += 0x10000) {
                    asio::write(socket, asio::buffer(chunk), ec);
                }
                socket.shutdown(tcp::socket::shutdown_both, ec);
                return;
            }
            http::response<http::string_body> response{static_cast<http::status>(reply.status),
                                                       request.version()};
            for (const auto& [name, value] : reply.headers) response.set(name, value);
            response.body() = reply.body;
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            http::write(socket, response, ec);
            if (ec || !request.keep_alive()) return;
        }
    }

    void Stop() {
        {
            std::lock_guard lock(mutex);
            // Lets the destructor follow an explicit Stop, since joining a thread twice would
            // throw.
            if (stopping) return;
            stopping = true;
            for (auto& socket : sockets) {
                boost::system::error_code ec;
                socket->shutdown(tcp::socket::shutdown_both, ec);
            }
        }
        released.notify_all();
        // Wakes the blocking accept with a connection of our own.
        {
            boost::system::error_code ec;
            tcp::socket poke(io);
            poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        }
        // Joined without the lock, which the threads themselves take. The accept thread goes
        // first, so the list of connections can no longer grow during the loop.
        acceptThread.join();
        for (auto& connection : connections) connection.join();
    }

    Handler handler;
    // Declared before the acceptor and the sockets, which use it and so must be destroyed first.
    asio::io_context io;
    tcp::acceptor acceptor;
    uint16_t port = 0;
    std::thread acceptThread;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool open = false;
    bool stopping = false;
    std::vector<std::shared_ptr<tcp::socket>> sockets;
    std::vector<std::thread> connections;
    std::vector<Request> requests;
};

TestHttpServer::TestHttpServer(Handler handler) : impl(std::make_unique<Impl>(std::move(handler))) {}

TestHttpServer::~TestHttpServer() {
    Stop();
}

uint16_t TestHttpServer::Port() const {
    return impl->port;
}

std::string TestHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl->port) + path;
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() const {
    // The copy is made under the lock, so a test can look through it while further requests
    // arrive.
    std::lock_guard lock(impl->mutex);
    return impl->requests;
}

void TestHttpServer::Release() {
    {
        std::lock_guard lock(impl->mutex);
        impl->open = true;
    }
    impl->released.notify_all();
}

void TestHttpServer::Stop() {
    impl->Stop();
}

}  // namespace testing_support
