// The server's frame reader on what a client may send. The first byte picks the message limit and how
// the rest is split into reads; the rest is the byte stream. The events must not depend on the split,
// and each must keep the reader's promises (text is UTF-8, sizes within bounds, a Fail stays a Fail).

#include <string>
#include <vector>

#include "Fuzz.h"
#include "server/Frames.h"

namespace {

using server::frames::Event;
using server::frames::FrameReader;
using Kind = Event::Kind;

struct Seen {
    Kind kind;
    std::string payload;
    uint16_t code;
    bool operator==(const Seen&) const = default;
};

bool IsCloseCodeAPeerMaySend(uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1013) || code >= 3000;
}

// The events of `stream` read in pieces whose lengths come from `pieceLength` (0: the rest at once), up to
// and including the first Fail.
template <class PieceLength>
std::vector<Seen> Read(std::string_view stream, size_t maxMessage, PieceLength pieceLength) {
    FrameReader reader(maxMessage);
    std::vector<Seen> seen;
    for (size_t start = 0; start < stream.size();) {
        size_t length = pieceLength();
        if (length == 0 || length > stream.size() - start) length = stream.size() - start;
        // Each read lands in a buffer of its own, which the reader unmasks in place.
        std::string piece(stream.substr(start, length));
        start += length;
        size_t offset = 0;
        for (;;) {
            const size_t before = offset;
            const Event event = reader.Next(piece.data(), piece.size(), offset);
            FUZZ_CHECK(offset >= before && offset <= piece.size());
            if (event.kind == Kind::NeedMore) {
                FUZZ_CHECK(offset == piece.size());
                break;
            }
            seen.push_back({event.kind, std::string(event.payload), event.code});
            if (event.kind == Kind::Fail) {
                FUZZ_CHECK(event.code == 1002 || event.code == 1007 || event.code == 1009);
                FUZZ_CHECK(!event.rule.empty());
                const Event again = reader.Next(piece.data(), piece.size(), offset);
                FUZZ_CHECK(again.kind == Kind::Fail && again.code == event.code);
                return seen;
            }
            // An event ends a frame, and so used at least that frame's last byte.
            FUZZ_CHECK(offset > before);
            switch (event.kind) {
                case Kind::Text:
                    FUZZ_CHECK(fuzz::IsUtf8(event.payload));
                    [[fallthrough]];
                case Kind::Binary:
                    FUZZ_CHECK(maxMessage == 0 || event.payload.size() <= maxMessage);
                    break;
                case Kind::Close:
                    FUZZ_CHECK(event.code == 0 ? event.payload.empty() : IsCloseCodeAPeerMaySend(event.code));
                    FUZZ_CHECK(event.payload.size() <= 123 && fuzz::IsUtf8(event.payload));
                    break;
                default:
                    FUZZ_CHECK(event.payload.size() <= 125);
                    break;
            }
        }
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static constexpr size_t limits[] = {0, 1, 125, 126, 1000, 65535, 65536, 1 << 20};
    const uint8_t settings = data[0];
    const size_t maxMessage = limits[settings & 7];
    const std::string_view stream = fuzz::Text(data + 1, size - 1);

    const std::vector<Seen> whole = Read(stream, maxMessage, [] { return size_t{0}; });
    FUZZ_CHECK(Read(stream, maxMessage, [] { return size_t{1}; }) == whole);
    // Pieces of 1 to 32 bytes in an order the settings seed.
    uint32_t state = 0x9e3779b9u ^ settings;
    const std::vector<Seen> pieces = Read(stream, maxMessage, [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return size_t{1} + (state & 31);
    });
    FUZZ_CHECK(pieces == whole);
    return 0;
}
