// The socket thread of RoomClient and the calls that the frame thread posts to it. The connections
// themselves are in PlainConnection.cpp and TlsConnection.cpp.

#include "net/Transport.h"

#include <algorithm>
#include <boost/asio/post.hpp>

#include "net/TransportImpl.h"
#include "net/wire/Codes.h"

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
        EndSession();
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

// ---- The session ----

namespace {

constexpr auto FirstAttemptDelay = 100ms;
constexpr auto LongestAttemptDelay = 2000ms;
// An acknowledgement goes out after this many messages, or this long after the first not acknowledged.
constexpr uint32_t AckEvery = 8;
constexpr auto AckDelay = 200ms;

// A break that a new connection may mend: the route went, not the service's will. While resuming, an
// attempt that cannot connect, or finds the service full, is followed by another.
bool Resumable(const DisconnectCause& cause, bool resuming) {
    using Kind = DisconnectCause::Kind;
    if (cause.kind == Kind::ConnectionLost) return true;
    if (!resuming) return false;
    return cause.kind == Kind::ConnectFailed ||
           (cause.kind == Kind::ServerClosed && cause.closeCode == wire::CloseCode::TryAgainLater);
}

}  // namespace

void Transport::Impl::OpenSession(uint64_t sessionGeneration, const ServiceUrl& sessionUrl,
                                  const std::string& sessionVersion, const std::string& sessionCaFile,
                                  std::chrono::milliseconds sessionGrace) {
    if (current) current->Close();
    current.reset();
    EndSession();
    generation = sessionGeneration;
    sessionOpen = true;
    url = sessionUrl;
    version = sessionVersion;
    caFile = sessionCaFile;
    grace = sessionGrace;
    clock.Reset();  // a new session may be on another service; a resumed one keeps its clock
    StartConnection();
}

void Transport::Impl::CloseSession() {
    EndSession();
    if (current) current->Close();
    current.reset();
}

void Transport::Impl::EndSession() {
    sessionOpen = false;
    token.clear();
    received = acknowledged = 0;
    nextSeq = 1;
    kept.clear();
    attached = false;
    resuming = false;
    attemptTimer.cancel();
    graceTimer.cancel();
    ackTimer.cancel();
}

void Transport::Impl::StartConnection() {
    current = url.secure ? MakeTlsConnection(*this, generation, url, caFile)
                         : MakePlainConnection(*this, generation, url);
    std::shared_ptr<Connection> starting = current;  // Start may end it at once
    starting->Start();
}

void Transport::Impl::Push(Incoming item) {
    item.generation = generation;
    inbox.Push(std::move(item));
}

void Transport::Impl::PushClosed(DisconnectCause cause) {
    Incoming item;
    item.kind = Incoming::Kind::Closed;
    item.cause = std::move(cause);
    Push(std::move(item));
}

std::string Transport::Impl::Greeting() {
    const auto t = static_cast<uint32_t>(LocalMs());
    if (resuming && !token.empty()) return wire::Encode(wire::Resume{version, token, received, t});
    return wire::Encode(wire::Hello{version, t});
}

void Transport::Impl::SendRequest(std::string text) {
    if (!sessionOpen) return;
    if (token.empty()) {  // a service that cannot resume: nothing to number or keep
        if (current) current->Send(std::move(text));
        return;
    }
    const uint32_t seq = nextSeq++;
    kept.push_back({seq, wire::WithSeq(text, seq)});
    if (attached && current) current->Send(kept.back().text);
}

void Transport::Impl::DropKeptUpTo(uint32_t seq) {
    while (!kept.empty() && kept.front().seq <= seq) kept.pop_front();
}

void Transport::Impl::OnMessage(Connection& connection, wire::ServerMessage message,
                                std::optional<uint32_t> seq) {
    if (current.get() != &connection || !sessionOpen) return;  // a connection already given up
    if (const auto* welcome = std::get_if<wire::Welcome>(&message)) {
        token = welcome->token.value_or("");
        received = acknowledged = 0;
        nextSeq = 1;
        kept.clear();
        attached = true;
    } else if (const auto* resumed = std::get_if<wire::Resumed>(&message)) {
        token = resumed->token;
        acknowledged = received;  // the resume said so
        DropKeptUpTo(resumed->seq);
        for (const Kept& request : kept) current->Send(request.text);
        counts.resentRequests += static_cast<int>(kept.size());
        attached = true;
        resuming = false;
        attemptTimer.cancel();
        graceTimer.cancel();
        ++counts.resumes;
    } else if (const auto* ack = std::get_if<wire::Ack>(&message)) {
        DropKeptUpTo(ack->seq);
        return;
    } else if (seq) {
        if (*seq <= received) {  // a replay of what had arrived: taken once
            ++counts.duplicates;
            return;
        }
        received = *seq;
        NoteReceived();
    }
    Incoming item;
    item.kind = Incoming::Kind::Message;
    item.message = std::move(message);
    Push(std::move(item));
}

void Transport::Impl::NoteReceived() {
    if (received - acknowledged >= AckEvery) return SendAck();
    if (ackArmed) return;
    ackArmed = true;
    ackTimer.expires_after(AckDelay);
    ackTimer.async_wait([this](boost::system::error_code) {
        ackArmed = false;
        SendAck();
    });
}

void Transport::Impl::SendAck() {
    if (!attached || !current || received == acknowledged) return;
    current->Send(wire::Encode(wire::Request{wire::Ack{received}}));
    acknowledged = received;
}

void Transport::Impl::OnEnded(Connection& connection, DisconnectCause cause) {
    if (current.get() != &connection) return;  // replaced or closed by this side: already accounted for
    current.reset();
    attached = false;
    if (!sessionOpen) return;
    if (token.empty() || !Resumable(cause, resuming)) {
        // The session is over: the service closed it, or refused its resume, or it had none to resume.
        EndSession();
        PushClosed(std::move(cause));
        return;
    }
    if (!resuming) BeginResuming(cause);
    ScheduleAttempt();
}

void Transport::Impl::BeginResuming(const DisconnectCause& cause) {
    resuming = true;
    dropCause = cause;
    backoff = 0ms;
    ++counts.drops;
    Incoming item;
    item.kind = Incoming::Kind::Resuming;
    Push(std::move(item));
    graceTimer.expires_after(grace);
    graceTimer.async_wait([this](boost::system::error_code ec) {
        if (!ec) GiveUp(dropCause);
    });
}

void Transport::Impl::ScheduleAttempt() {
    backoff = backoff == 0ms ? std::chrono::milliseconds(FirstAttemptDelay)
                             : std::min<std::chrono::milliseconds>(backoff * 2, LongestAttemptDelay);
    attemptTimer.expires_after(backoff);
    attemptTimer.async_wait([this](boost::system::error_code ec) {
        if (!ec && resuming && !current) StartConnection();
    });
}

void Transport::Impl::GiveUp(DisconnectCause cause) {
    if (!resuming) return;
    if (current) current->Close();
    current.reset();
    EndSession();
    PushClosed(std::move(cause));
}

void Transport::Impl::SetPaused(bool paused, std::chrono::milliseconds keepAlive) {
    backgroundTimer.cancel();
    if (!paused) {
        // Back from the background: a session whose connection went meanwhile tries again at once.
        if (resuming && !current) {
            attemptTimer.cancel();
            StartConnection();
        }
        return;
    }
    backgroundTimer.expires_after(keepAlive);
    backgroundTimer.async_wait([this](boost::system::error_code ec) {
        if (ec) return;
        if (std::shared_ptr<Connection> connection = current) {
            connection->EndForBackground();
        } else {
            GiveUp({DisconnectCause::Kind::BackgroundTimeout, 0, "paused longer than the keep-alive time"});
        }
    });
}

// ---- The frame thread's calls ----

Transport::Transport(Inbox& inbox, ServerClock& clock) : impl(std::make_unique<Impl>(inbox, clock)) {}
Transport::~Transport() = default;

void Transport::Open(uint64_t generation, const ServiceUrl& url, const std::string& version,
                     const std::string& caFile, std::chrono::milliseconds grace) {
    asio::post(impl->context, [this, generation, url, version, caFile, grace] {
        impl->OpenSession(generation, url, version, caFile, grace);
    });
}

void Transport::Send(uint64_t generation, std::string text) {
    asio::post(impl->context, [this, generation, text = std::move(text)]() mutable {
        if (impl->SessionIs(generation)) impl->SendRequest(std::move(text));
    });
}

void Transport::Close(uint64_t generation) {
    asio::post(impl->context, [this, generation] {
        if (impl->SessionIs(generation)) impl->CloseSession();
    });
}

void Transport::SetPaused(bool paused, std::chrono::milliseconds keepAlive) {
    asio::post(impl->context, [this, paused, keepAlive] { impl->SetPaused(paused, keepAlive); });
}

int64_t Transport::LocalMs() const {
    return impl->LocalMs();
}

const ResumeCounters& Transport::Counts() const {
    return impl->counts;
}

}  // namespace net::detail
