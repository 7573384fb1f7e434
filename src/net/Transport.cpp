// The socket thread of RoomClient and the calls that the frame thread posts to it. The connections
// themselves are in PlainConnection.cpp and TlsConnection.cpp.

#include "net/Transport.h"

#include <boost/asio/post.hpp>

#include "net/TransportImpl.h"

namespace net::detail {

namespace asio = boost::asio;
using namespace std::chrono_literals;

Transport::Impl::Impl(Inbox& inboxRef, ServerClock& clockRef) : inbox(inboxRef), clock(clockRef) {
    thread = std::thread([this] {
        context.run();
        std::lock_guard lock(finishMutex);
        finished = true;
        finishedChanged.notify_all();
    });
}

Transport::Impl::~Impl() {
    asio::post(context, [this] {
        backgroundTimer.cancel();
        if (current) current->Close();
        current.reset();
    });
    guard.reset();
    // Let the closing handshake go out, but do not hold the app up for a server that does not answer.
    {
        std::unique_lock lock(finishMutex);
        finishedChanged.wait_for(lock, 500ms, [this] { return finished; });
    }
    context.stop();
    thread.join();
}

Transport::Transport(Inbox& inbox, ServerClock& clock) : impl(std::make_unique<Impl>(inbox, clock)) {}
Transport::~Transport() = default;

void Transport::Open(uint64_t generation, const ServiceUrl& url, const std::string& version,
                     const std::string& caFile) {
    asio::post(impl->context, [this, generation, url, version, caFile] {
        if (impl->current) impl->current->Close();
        impl->clock.Reset();
        impl->current = url.secure ? MakeTlsConnection(*impl, generation, url, version, caFile)
                                   : MakePlainConnection(*impl, generation, url, version);
        impl->current->Start();
    });
}

void Transport::Send(uint64_t generation, std::string text) {
    asio::post(impl->context, [this, generation, text = std::move(text)]() mutable {
        if (impl->current && impl->current->generation == generation) impl->current->Send(std::move(text));
    });
}

void Transport::Close(uint64_t generation) {
    asio::post(impl->context, [this, generation] {
        if (impl->current && impl->current->generation == generation) {
            impl->current->Close();
            impl->current.reset();
        }
    });
}

void Transport::SetPaused(bool paused, std::chrono::milliseconds keepAlive) {
    asio::post(impl->context, [this, paused, keepAlive] {
        impl->backgroundTimer.cancel();
        if (!paused) return;
        impl->backgroundTimer.expires_after(keepAlive);
        impl->backgroundTimer.async_wait([this](boost::system::error_code ec) {
            if (!ec && impl->current) impl->current->EndForBackground();
        });
    });
}

int64_t Transport::LocalMs() const {
    return impl->LocalMs();
}

}  // namespace net::detail
