/*
 * Accepts connections on a loopback port and, unless refusing, pairs each with a connection to the
 * target, copying bytes both ways. One thread runs the io_context; links, flags and counts are
 * touched there, without a mutex, so the public calls post their work through OnThread and block
 * for the result. A Link connects, then each direction alternates between Pump, which reads, and
 * Forward, which waits out a stall and writes. A relayed link ends through Close, whose callback
 * takes it out of the map. RandomBreaks calls the same public functions from a second thread.
 */
#include "TcpRelay.h"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// One relayed connection: the client's socket, the service's, and a pump each way.
class Link : public std::enable_shared_from_this<Link> {
  public:
    // `service` and the timers take their executor from the member `client`, which is declared,
    // and so initialised, before them. Sharing that executor keeps every handler of the link on
    // the relay's thread.
    Link(int idValue, tcp::socket clientSocket)
        : id(idValue),
          client(std::move(clientSocket)),
          service(client.get_executor()),
          upTimer(client.get_executor()),
          downTimer(client.get_executor()) {}

    void Start(const tcp::endpoint& target, std::function<void()> onEnd) {
        ended = std::move(onEnd);
        // Nothing is read from the client until the service is connected; what it sends earlier
        // waits in its socket. A failed connect resets the client.
        service.async_connect(target, [self = shared_from_this()](error_code ec) {
            if (ec) return self->Close(true);
            error_code ignored;
            self->service.set_option(tcp::no_delay(true), ignored);
            self->client.set_option(tcp::no_delay(true), ignored);
            self->Pump(self->client, self->service, self->up, self->upTimer, self->upDone);
            self->Pump(self->service, self->client, self->down, self->downTimer, self->downDone);
        });
    }

    // Both sides go: in order (FIN) or, with `reset`, at once (RST).
    void Close(bool reset) {
        if (closed) return;
        // Set before anything is cancelled: the handlers still pending then find the link closed
        // and return instead of starting new work.
        closed = true;
        upTimer.cancel();
        downTimer.cancel();
        for (tcp::socket* socket : {&client, &service}) {
            error_code ignored;
            // A refused link is closed before Start, so its service socket was never opened.
            if (!socket->is_open()) continue;
            if (reset) {
                // A linger time of zero makes close() send RST instead of FIN.
                socket->set_option(asio::socket_base::linger(true, 0), ignored);
            } else {
                socket->shutdown(tcp::socket::shutdown_both, ignored);
            }
            socket->close(ignored);
        }
        // Runs once, after both sockets are closed, so an id leaves the map only when its
        // connection is gone.
        if (ended) std::exchange(ended, nullptr)();
    }

    void StallFor(std::chrono::milliseconds duration) {
        // A shorter stall never cuts a longer one: with 500 ms left, StallFor(100 ms) changes
        // nothing.
        stalledUntil = std::max(stalledUntil, std::chrono::steady_clock::now() + duration);
    }

    bool Open() const { return !closed; }

    const int id;

  private:
    using Buffer = std::array<char, 16 * 1024>;

    // Reads from `from` and writes to `to`, one buffer at a time, holding what it read while stalled. The
    // end of one direction is passed on (a half close); both ended close the link.
    void Pump(tcp::socket& from, tcp::socket& to, Buffer& buffer, asio::steady_timer& timer, bool& done) {
        // The handler's `self` keeps the link alive, and with it the sockets, buffer, timer and
        // flag captured by reference.
        from.async_read_some(asio::buffer(buffer), [self = shared_from_this(), &from, &to, &buffer, &timer,
                                                    &done](error_code ec, std::size_t size) {
            if (self->closed) return;
            if (ec == asio::error::eof) {
                error_code ignored;
                to.shutdown(tcp::socket::shutdown_send, ignored);
                done = true;
                if (self->upDone && self->downDone) self->Close(false);
                return;
            }
            if (ec) return self->Close(true);
            self->Forward(from, to, buffer, size, timer, done);
        });
    }

    void Forward(tcp::socket& from, tcp::socket& to, Buffer& buffer, std::size_t size,
                 asio::steady_timer& timer, bool& done) {
        // No new read starts while this buffer is held, so later bytes wait in the socket and
        // order is kept. If a stall of 100 ms is followed at 50 ms by one of 300 ms, the timer
        // fires at 100, finds the end moved to 350 and waits again.
        if (std::chrono::steady_clock::now() < stalledUntil) {
            timer.expires_at(stalledUntil);
            timer.async_wait(
                [self = shared_from_this(), &from, &to, &buffer, size, &timer, &done](error_code) {
                    if (self->closed) return;
                    self->Forward(from, to, buffer, size, timer, done);  // a stall may have been made longer
                });
            return;
        }
        asio::async_write(
            to, asio::buffer(buffer.data(), size),
            [self = shared_from_this(), &from, &to, &buffer, &timer, &done](error_code ec, std::size_t) {
                if (self->closed) return;
                if (ec) return self->Close(true);
                self->Pump(from, to, buffer, timer, done);
            });
    }

    tcp::socket client;
    tcp::socket service;
    asio::steady_timer upTimer;
    asio::steady_timer downTimer;
    Buffer up{};
    Buffer down{};
    bool upDone = false;
    bool downDone = false;
    bool closed = false;
    std::chrono::steady_clock::time_point stalledUntil{};
    std::function<void()> ended;
};

}  // namespace

// The map and the pending handlers share ownership of a link, so one erased from the map lives
// until its last handler is done.
class TcpRelay::Impl {
  public:
    Impl(uint16_t targetPort, const std::string& targetHost)
        : target(asio::ip::make_address(targetHost), targetPort),
          acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port = acceptor.local_endpoint().port();
        // Queued before the thread starts, as run() would return at once with nothing to do.
        Accept();
        thread = std::thread([this] { context.run(); });
    }

    // Runs `work` on the relay's thread and waits for its answer.
    template <class F>
    auto OnThread(F work) {
        // Never call this from the relay's thread: it would wait for itself. `work` may capture
        // the caller's locals by reference, since get() returns only after it has run; an
        // exception it throws comes out of get().
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto answer = task.get_future();
        asio::post(context, [&task] { task(); });
        return answer.get();
    }

    ~Impl() {
        OnThread([this] {
            error_code ignored;
            acceptor.close(ignored);
            // Walks a copy, because Close erases the link from `links` through its callback. Break
            // does the same.
            for (auto& [id, link] : std::map(links)) link->Close(false);
            links.clear();
            return 0;
        });
        context.stop();
        thread.join();
    }

    // Breaks the links that `which` picks (all for 0).
    int Break(int which, bool reset) {
        return OnThread([&] {
            int count = 0;
            for (auto& [id, link] : std::map(links)) {
                if (which != 0 && id != which) continue;
                link->Close(reset);
                ++count;
            }
            counts.broken += count;
            return count;
        });
    }

    int StallLinks(int which, std::chrono::milliseconds duration) {
        return OnThread([&] {
            int count = 0;
            // No copy is needed here: stalling removes nothing from the map.
            for (auto& [id, link] : links) {
                if (which != 0 && id != which) continue;
                link->StallFor(duration);
                ++count;
            }
            return count;
        });
    }

    void Accept() {
        acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec) return;  // closed: the relay is going
            // Ids start at 1, leaving 0 to mean "all". A refused connection uses one up too: after
            // id 1, a refused one takes 2 and the next relayed one is 3.
            const int id = ++lastId;
            ++counts.accepted;
            auto link = std::make_shared<Link>(id, std::move(socket));
            // Counted from the accept, so time spent connecting to the service is part of the
            // stall.
            if (stallingNew.count() > 0) link->StallFor(stallingNew);
            if (refusing) {
                link->Close(true);
            } else {
                links.emplace(id, link);
                link->Start(target, [this, id] { links.erase(id); });
            }
            Accept();
        });
    }

    const tcp::endpoint target;
    asio::io_context context{1};
    tcp::acceptor acceptor;
    uint16_t port = 0;
    // Touched on the relay's thread only.
    std::map<int, std::shared_ptr<Link>> links;
    int lastId = 0;
    bool refusing = false;
    std::chrono::milliseconds stallingNew{0};
    Counts counts;

  private:
    std::thread thread;
};

TcpRelay::TcpRelay(uint16_t targetPort, std::string targetHost)
    : impl(std::make_unique<Impl>(targetPort, targetHost)) {}
// Defined here, where Impl is complete, as unique_ptr needs to delete it.
TcpRelay::~TcpRelay() = default;

uint16_t TcpRelay::Port() const {
    // Read without OnThread: it is set before the relay's thread starts and does not change
    // afterwards.
    return impl->port;
}

std::vector<int> TcpRelay::Connections() const {
    return impl->OnThread([this] {
        std::vector<int> ids;
        for (const auto& [id, link] : impl->links) ids.push_back(id);
        return ids;
    });
}

// Break takes 0 as "all", so an id of 0 is turned away here, as in Reset and Stall.
int TcpRelay::Cut(int id) {
    return id == 0 ? 0 : impl->Break(id, false);
}
int TcpRelay::CutAll() {
    return impl->Break(0, false);
}
int TcpRelay::Reset(int id) {
    return id == 0 ? 0 : impl->Break(id, true);
}
int TcpRelay::ResetAll() {
    return impl->Break(0, true);
}
int TcpRelay::Stall(int id, std::chrono::milliseconds duration) {
    return id == 0 ? 0 : impl->StallLinks(id, duration);
}
int TcpRelay::StallAll(std::chrono::milliseconds duration) {
    return impl->StallLinks(0, duration);
}

void TcpRelay::SetStallingNew(std::chrono::milliseconds duration) {
    impl->OnThread([&] {
        impl->stallingNew = duration;
        return 0;
    });
}

void TcpRelay::SetRefusing(bool refusing) {
    impl->OnThread([&] {
        impl->refusing = refusing;
        return 0;
    });
}

TcpRelay::Counts TcpRelay::Totals() const {
    // Both counts are copied in one task, so they belong to the same moment.
    return impl->OnThread([this] { return impl->counts; });
}

RandomBreaks::RandomBreaks(TcpRelay& relay, std::chrono::milliseconds around, uint32_t seed) {
    thread = std::thread([this, &relay, around, seed] {
        std::mt19937 random(seed);
        // For `around` = 1000 ms this draws from 500 to 1500 ms, both included.
        std::uniform_int_distribution<int64_t> interval(around.count() / 2, around.count() * 3 / 2);
        std::bernoulli_distribution reset(0.5);
        std::unique_lock lock(mutex);
        // wait_for gives false when the interval runs out, which leads to a break, and true once
        // `stopping` is set, which ends the loop. `relay` is held by reference and must outlive
        // this object.
        while (!stopped.wait_for(lock, std::chrono::milliseconds(interval(random)),
                                 [this] { return stopping; })) {
            breaks += reset(random) ? relay.ResetAll() : relay.CutAll();
        }
    });
}

RandomBreaks::~RandomBreaks() {
    {
        // Changed under the mutex, so the notification cannot fall between the thread's check of
        // `stopping` and its wait. The thread holds the mutex while breaking, so a round under way
        // finishes first.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    stopped.notify_all();
    thread.join();
}
