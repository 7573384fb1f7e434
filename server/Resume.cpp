/*
 * Makes the random tokens that let a client take back its session, and keeps the sequence numbers
 * of what that session sends and receives. ResumeTokens finds a session in two steps, from a
 * token's prefix to a session id and from the id to its entry, and changes both maps together
 * under one mutex. Take moves an entry to a fresh token, and Confirm then retires the one it was
 * claimed with. SessionLog holds sent texts from Number until Acknowledged or Trim drops them,
 * which decides what CanReplayAfter can promise.
 */
#include "server/Resume.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "net/wire/Messages.h"

namespace server {

std::string NewResumeToken() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        // getrandom may give fewer bytes than asked, so the loop goes on from where it stopped.
        filled += static_cast<size_t>(got);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string token(2 * sizeof bytes, '0');
    for (size_t i = 0; i < sizeof bytes; ++i) {
        token[2 * i] = hex[bytes[i] >> 4];
        token[2 * i + 1] = hex[bytes[i] & 15];
    }
    return token;
}

bool TokensEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    volatile unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // A differing bit stays set to the end, and volatile keeps the loop from being cut short
        // at the first one.
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

// Needs the mutex held, and must run before the entry's tokens change, since the keys to erase are
// computed from them.
void ResumeTokens::Unindex(const Entry& entry) {
    byIndex.erase(IndexOf(entry.token));
    if (!entry.previous.empty()) byIndex.erase(IndexOf(entry.previous));
}

std::string ResumeTokens::Issue(uint64_t id, const std::weak_ptr<Peer>& session, const std::string& version) {
    std::string token = NewResumeToken();
    std::lock_guard lock(mutex);
    auto old = entries.find(id);
    if (old != entries.end()) Unindex(old->second);
    // Two live tokens sharing 64 random bits: draw again rather than let one hide the other.
    while (byIndex.count(IndexOf(token))) token = NewResumeToken();
    byIndex[IndexOf(token)] = id;
    entries[id] = Entry{token, {}, version, session};
    return token;
}

std::optional<ResumeTokens::Claim> ResumeTokens::Take(std::string_view token, std::string_view version) {
    // Drawn before the lock, so that the usual call to the random source does not hold up other
    // threads.
    std::string next = NewResumeToken();
    std::lock_guard lock(mutex);
    auto indexed = byIndex.find(IndexOf(token));
    if (indexed == byIndex.end()) return std::nullopt;
    auto entry = entries.find(indexed->second);
    if (entry == entries.end()) return std::nullopt;
    Entry& e = entry->second;
    // Both compared, so that the time taken does not tell which of the two matched.
    const bool current = TokensEqual(e.token, token);
    const bool previous = !e.previous.empty() && TokensEqual(e.previous, token);
    if (!current && !previous) return std::nullopt;
    if (e.version != version) return std::nullopt;
    std::shared_ptr<Peer> session = e.session.lock();
    if (!session) return std::nullopt;
    // With token B and previous A, a claim by B leaves B and a new C; a claim by A leaves A and C,
    // and B is gone.
    Unindex(e);
    // The claimed token stays good until the client confirms the next one; any older one is gone.
    e.previous = std::string(token);
    byIndex[IndexOf(e.previous)] = entry->first;
    while (byIndex.count(IndexOf(next))) next = NewResumeToken();
    byIndex[IndexOf(next)] = entry->first;
    e.token = next;
    return Claim{std::move(session), entry->first, std::move(next)};
}

void ResumeTokens::Confirm(uint64_t id) {
    std::lock_guard lock(mutex);
    auto entry = entries.find(id);
    if (entry == entries.end() || entry->second.previous.empty()) return;
    byIndex.erase(IndexOf(entry->second.previous));
    entry->second.previous.clear();
}

void ResumeTokens::Revoke(uint64_t id) {
    std::lock_guard lock(mutex);
    auto entry = entries.find(id);
    if (entry == entries.end()) return;
    Unindex(entry->second);
    entries.erase(entry);
}

size_t ResumeTokens::Count() const {
    std::lock_guard lock(mutex);
    return entries.size();
}

SharedText SessionLog::Number(const std::string& text) {
    auto numbered = std::make_shared<const std::string>(wire::WithSeq(text, ++lastSent));
    keptMessages.push_back({lastSent, numbered});
    keptBytes += numbered->size();
    return numbered;
}

bool SessionLog::Acknowledged(uint32_t seq) {
    if (seq > lastSent) return false;
    acknowledgedOnce = true;
    if (seq > lastAcknowledged) lastAcknowledged = seq;
    while (!keptMessages.empty() && keptMessages.front().seq <= seq) {
        keptBytes -= keptMessages.front().text->size();
        keptMessages.pop_front();
    }
    return true;
}

void SessionLog::Trim(size_t limit) {
    while (keptBytes > limit && !keptMessages.empty()) {
        keptBytes -= keptMessages.front().text->size();
        keptMessages.pop_front();
    }
}

// With 6 to 9 kept, 5 can be replayed from and 4 cannot; with nothing kept and 9 sent, only 9 can.
// The sums are 64-bit so that the largest seq does not wrap to 0.
bool SessionLog::CanReplayAfter(uint32_t seq) const {
    if (seq > lastSent) return false;
    const uint64_t firstKept = keptMessages.empty() ? uint64_t{lastSent} + 1 : keptMessages.front().seq;
    return uint64_t{seq} + 1 >= firstKept;
}

// After 4, a 4 is a copy, 5 is new and 6 is a gap; a copy or a gap changes no state.
SessionLog::Arrival SessionLog::Received(std::optional<uint32_t> seq) {
    if (!seq) return Arrival::New;
    if (*seq <= lastReceived) return Arrival::Copy;
    if (*seq != lastReceived + 1) return Arrival::Gap;
    lastReceived = *seq;
    ++unacknowledged;
    return Arrival::New;
}

}  // namespace server
