#pragma once

// What lets a session outlive its connection (docs/protocol.md, "Resuming a session"): the tokens that
// name held sessions, and each session's numbered log of what it sent and received. Plain state, no
// sockets; Session.cpp moves the connections.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/Lobby.h"

namespace server {

// 32 lowercase hex characters of 16 bytes from the system's random source. Throws std::system_error when
// that source fails: a token is never made of anything weaker.
std::string NewResumeToken();

// Compares two tokens in a time that depends only on their lengths.
bool TokensEqual(std::string_view a, std::string_view b);

// The token of every session that can be resumed, across all I/O threads. A token resumes its session
// once: the resume that claims it gets the next one. Until the client shows it has that one (its first ack
// or numbered request on the resumed connection), the claimed token stays good too: a connection that breaks
// before the client reads its `resumed` must not cost the session.
class ResumeTokens {
  public:
    // Gives `session` (known as `id`) a token for sessions of `version`, in place of any it had.
    std::string Issue(uint64_t id, const std::weak_ptr<Peer>& session, const std::string& version);

    struct Claim {
        std::shared_ptr<Peer> session;
        uint64_t id = 0;
        std::string token;  // the session's next token
    };
    // The live session that `token` names for `version`, which gets a new token at once; none when the
    // token names nothing (never given, already replaced or revoked), or a session of another version.
    std::optional<Claim> Take(std::string_view token, std::string_view version);

    // The client of session `id` has its latest token: the one its last resume came with is no longer good.
    void Confirm(uint64_t id);
    // The session `id` can no longer be resumed.
    void Revoke(uint64_t id);

    size_t Count() const;

  private:
    struct Entry {
        std::string token;
        std::string previous;  // the token the last resume came with, until Confirm; empty: none
        std::string version;
        std::weak_ptr<Peer> session;
    };
    // Entries are found by the first 16 hex characters of the token, and then the whole token is compared
    // in constant time: how long a lookup takes can tell at most whether a guess matched 64 random bits.
    static std::string IndexOf(std::string_view token) { return std::string(token.substr(0, 16)); }
    void Unindex(const Entry& entry);

    mutable std::mutex mutex;
    std::unordered_map<std::string, uint64_t> byIndex;
    std::unordered_map<uint64_t, Entry> entries;
};

// One session's numbered messages, both ways, on the session's own thread.
class SessionLog {
  public:
    // ---- Server to client ----
    // Numbers `text` with the next seq and keeps the numbered text until the client acknowledges it;
    // returns the numbered text.
    SharedText Number(const std::string& text);
    // The client has everything up to `seq`: false when that is more than was sent.
    bool Acknowledged(uint32_t seq);
    // Drops the oldest kept messages until at most `limit` bytes are kept. A message the client has not
    // acknowledged that goes makes the log unable to replay from before it.
    void Trim(size_t limit);
    // Every message the client has not acknowledged is kept.
    bool KeepsAllUnacknowledged() const { return CanReplayAfter(lastAcknowledged); }
    // Every message after `seq` is kept (or `seq` is the last one sent): a resume from it loses nothing.
    bool CanReplayAfter(uint32_t seq) const;
    // The kept messages after `seq`, oldest first.
    template <class F>
    size_t ForEachAfter(uint32_t seq, F&& f) const {
        size_t count = 0;
        for (const Kept& kept : keptMessages) {
            if (kept.seq > seq) {
                f(kept.text);
                ++count;
            }
        }
        return count;
    }
    size_t KeptBytes() const { return keptBytes; }
    uint32_t LastSent() const { return lastSent; }
    bool EverAcknowledged() const { return acknowledgedOnce; }

    // ---- Client to server ----
    enum class Arrival {
        New,   // take it
        Copy,  // received before (resent after a resume): ignore it
        Gap,   // skips ahead: the client broke the numbering
    };
    // A request with `seq` (none: a client that does not number, taken as it comes).
    Arrival Received(std::optional<uint32_t> seq);
    uint32_t LastReceived() const { return lastReceived; }
    // Requests taken since the last acknowledgement the server sent; the server sends one after a few.
    uint32_t Unacknowledged() const { return unacknowledged; }
    void AcknowledgementSent() { unacknowledged = 0; }

  private:
    struct Kept {
        uint32_t seq;
        SharedText text;
    };
    std::deque<Kept> keptMessages;
    size_t keptBytes = 0;
    uint32_t lastSent = 0;
    uint32_t lastAcknowledged = 0;  // by the client
    bool acknowledgedOnce = false;
    uint32_t lastReceived = 0;
    uint32_t unacknowledged = 0;
};

}  // namespace server
