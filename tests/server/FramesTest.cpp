// The WebSocket framing the server reads and writes: frames as a client sends them (masked, possibly split
// anywhere and fragmented), each rule a client can break with the close code it earns, and the headers the
// server writes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientFrames.h"
#include "server/Frames.h"

namespace {

using server::frames::Event;
using server::frames::FrameReader;
using server::frames::Opcode;
using Kind = Event::Kind;
using testing_support::ClientFrame;

// Opcode 1 is a text frame. With `fin` false it opens a fragmented message that stays unfinished
// until a `More` with `fin` true ends it.
std::string Text(std::string_view payload, bool fin = true) {
    return ClientFrame(1, fin, payload);
}
// Opcode 0 continues a message, so this is legal only after a `Text` or binary frame sent with
// `fin` false. On its own it serves as a broken rule below.
std::string More(std::string_view payload, bool fin) {
    return ClientFrame(0, fin, payload);
}

// Owns its payload, so an event can still be compared once the chunk it was read from is gone.
// `code` stays 0 unless given, so an expected message without a code also asserts that the reader
// reported none.
struct Seen {
    Kind kind;
    std::string payload;
    uint16_t code = 0;
    bool operator==(const Seen&) const = default;
};

// Lets a failed comparison of event lists print readable values; the kind appears as its number in
// the enum.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    return out << "{kind " << static_cast<int>(seen.kind) << ", \"" << seen.payload << "\", code "
               << seen.code << "}";
}

// Feeds `bytes` in pieces of `piece` bytes (0: all at once) and collects the events, up to the first Fail.
std::vector<Seen> Read(const std::string& bytes, size_t piece = 0, size_t maxMessage = 1000) {
    FrameReader reader(maxMessage);
    std::vector<Seen> seen;
    std::string data = bytes;
    const size_t step = piece == 0 ? data.size() : piece;
    // Empty input gives a step of 0; the second half of the condition lets it through for one
    // pass, and the `break` at the bottom ends it. So even no bytes at all are offered to the
    // reader once.
    for (size_t start = 0; start < data.size() || (data.empty() && start == 0); start += step) {
        const size_t end = std::min(data.size(), start + step);
        // Each piece arrives in a buffer of its own, as reads into a shared buffer do.
        std::string chunk = data.substr(start, end - start);
        // Counts within this chunk only. `Next` moves it past what it has read, so several frames
        // in one chunk come out one by one, while a frame cut by the chunk's end must be kept
        // inside the reader.
        size_t offset = 0;
        for (;;) {
            Event event = reader.Next(chunk.data(), chunk.size(), offset);
            if (event.kind == Kind::NeedMore) break;
            seen.push_back({event.kind, std::string(event.payload), event.code});
            // A failed reader answers Fail to further calls too, so without this return the loop
            // would never see NeedMore and never end.
            if (event.kind == Kind::Fail) return seen;
        }
        if (data.empty()) break;
    }
    return seen;
}

TEST(FramesTest, MessagesComeWholeHoweverTheBytesAreSplit) {
    // The masked "Hello" of RFC 6455 section 5.7, a fragmented message with a ping between its fragments,
    // lengths in all three forms, a binary message, and an empty one.
    const std::string masked{"\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11};
    // 300 bytes need the 16-bit length form (126 to 65535), and the 70000 below need the 64-bit
    // form; the short messages use the 7-bit one.
    const std::string big(300, 'b');
    const std::string huge(70000, 'h');
    const std::string bytes = masked + Text("Hel", false) + ClientFrame(9, true, "are you there") +
                              More("", false) + More("lo", true) + Text(big) +
                              ClientFrame(2, true, "\x01\x02") + Text("") + Text(huge) +
                              ClientFrame(10, true, "");
    // The ping comes first although it was sent after "Hel": a control frame is reported at once,
    // while "Hel", "" and "lo" are held until the last fragment and come out as one "Hello".
    const std::vector<Seen> expected = {
        {Kind::Text, "Hello"},      {Kind::Ping, "are you there"},
        {Kind::Text, "Hello"},      {Kind::Text, big},
        {Kind::Binary, "\x01\x02"}, {Kind::Text, ""},
        {Kind::Text, huge},         {Kind::Pong, ""},
    };
    // 0 gives the whole stream in one buffer; 1 cuts inside each length field and masking key, so
    // header state has to survive between calls.
    for (size_t piece : {0, 1, 2, 3, 7, 100, 4096}) {
        SCOPED_TRACE(piece);
        // The limit is raised from the default of 1000, which would refuse the 70000-byte message
        // with a Fail.
        EXPECT_EQ(Read(bytes, piece, 100000), expected);
    }
}

TEST(FramesTest, ACharacterMayStraddleTwoFragments) {
    const std::string room = "ルーム";  // three bytes a character
    // Cut at byte 4, the first fragment ends with the lead byte of the second character. Checking
    // fragments separately would refuse valid text, so the UTF-8 check has to span the message.
    EXPECT_EQ(Read(Text(room.substr(0, 4), false) + More(room.substr(4), true)),
              (std::vector<Seen>{{Kind::Text, room}}));
}

TEST(FramesTest, TheClientsClosingCodeAndReasonAreRead) {
    // The code travels high byte first: 0x0fa0 is 4000. The rest of the payload is the reason.
    EXPECT_EQ(Read(ClientFrame(8, true, std::string("\x0f\xa0", 2) + "bye")),
              (std::vector<Seen>{{Kind::Close, "bye", 4000}}));
    // An empty close frame is legal and is reported with code 0, which tells it apart from one
    // that carries a code.
    EXPECT_EQ(Read(ClientFrame(8, true, "")), (std::vector<Seen>{{Kind::Close, "", 0}}));
}

TEST(FramesTest, EachBrokenRuleFailsWithItsCode) {
    struct Case {
        const char* what;
        std::string bytes;
        uint16_t code;
    };
    // One byte over the reader's default limit of 1000 in `Read`; the fragmented case reaches the
    // same 1001 as 600 + 401, so the limit applies to the message and not to a frame.
    const std::string tooLong(1001, 'x');
    // Headers with an overlong length are written by hand because `ClientFrame` picks the shortest
    // form; "kkkk" is their masking key. In the close frames 0x03ed is 1005, a code reserved for
    // local use, and 0x03e8 is 1000, a valid code, so that only the reason is at fault.
    const Case cases[] = {
        {"an unmasked frame", ClientFrame(1, true, "{}", false), 1002},
        {"reserved bits", ClientFrame(1, true, "{}", true, 0x40), 1002},
        {"reserved bits on a continuation", Text("a", false) + ClientFrame(0, true, "b", true, 0x20), 1002},
        {"reserved bits on a ping", ClientFrame(9, true, "", true, 0x10), 1002},
        {"a reserved data opcode", ClientFrame(3, true, "x"), 1002},
        {"a reserved control opcode", ClientFrame(11, true, "x"), 1002},
        {"a fragmented ping", ClientFrame(9, false, "x"), 1002},
        {"a ping over 125 bytes", ClientFrame(9, true, std::string(126, 'p')), 1002},
        {"a continuation outside a message", More("x", true), 1002},
        {"a new message inside a fragmented one", Text("a", false) + Text("b"), 1002},
        {"a 16-bit length under 126", std::string("\x81\xfe\x00\x05", 4) + "kkkk" + "12345", 1002},
        {"a 64-bit length under 65536", std::string("\x81\xff\0\0\0\0\0\0\0\x05", 10) + "kkkk" + "12345",
         1002},
        {"a message over the limit in one frame", Text(tooLong), 1009},
        {"a message over the limit in fragments",
         Text(std::string(600, 'a'), false) + More(std::string(401, 'b'), true), 1009},
        {"a frame length of 2^63", std::string("\x81\xff\x80\0\0\0\0\0\0\0", 10) + "kkkk", 1009},
        {"text that is not UTF-8", Text("\xc3\x28"), 1007},
        {"fragments that are not UTF-8 together", Text("\xe3\x83", false) + More("A", true), 1007},
        {"a close frame of one byte", ClientFrame(8, true, "\x03"), 1002},
        {"a close code that may not be sent", ClientFrame(8, true, std::string("\x03\xed", 2)), 1002},
        {"a close reason that is not UTF-8", ClientFrame(8, true, std::string("\x03\xe8\xff", 3)), 1007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole and byte by byte: the verdict must not depend on how the bytes arrive.
        for (size_t piece : {0, 1}) {
            std::vector<Seen> seen = Read(c.bytes, piece);
            ASSERT_FALSE(seen.empty());
            // `Read` stops at the first Fail, so the last event is the verdict.
            EXPECT_EQ(seen.back().kind, Kind::Fail);
            EXPECT_EQ(seen.back().code, c.code);
        }
    }
}

TEST(FramesTest, AFailedReaderStaysFailed) {
    FrameReader reader(100);
    std::string bad = ClientFrame(1, true, "{}", false);
    size_t offset = 0;
    EXPECT_EQ(reader.Next(bad.data(), bad.size(), offset).kind, Kind::Fail);
    // A frame that a fresh reader would accept, in a new buffer, hence the offset set back to 0.
    // The failure belongs to the reader, not to the bytes.
    std::string good = Text("{}");
    offset = 0;
    EXPECT_EQ(reader.Next(good.data(), good.size(), offset).kind, Kind::Fail);
}

TEST(FramesTest, HeadersTheServerWritesAreUnmaskedAndShortest) {
    struct Case {
        uint64_t size;
        std::string header;
    };
    // The sizes sit on both sides of the two switches in length form: 125 fits the 2-byte header,
    // 126 needs 4 bytes, 65536 needs 10. The second byte lacks the mask bit 0x80. Strings that
    // contain a zero byte need an explicit length, or they would end there.
    const Case cases[] = {
        {0, std::string("\x81\x00", 2)},
        {125, "\x81\x7d"},
        {126, std::string("\x81\x7e\x00\x7e", 4)},
        {65535, "\x81\x7e\xff\xff"},
        {65536, std::string("\x81\x7f\0\0\0\0\0\x01\0\0", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        server::frames::Header header;
        const size_t size = server::frames::WriteHeader(Opcode::Text, c.size, header);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), size), c.header);
    }
    server::frames::Header close;
    ASSERT_EQ(server::frames::WriteHeader(Opcode::Close, 2, close), 2u);
    // 0x80 for a final frame plus opcode 8.
    EXPECT_EQ(close[0], 0x88);
}

TEST(FramesTest, ACloseReasonIsCutWhereACharacterStarts) {
    // A control frame holds 125 bytes and the code takes 2, leaving 123 for the reason. Cutting at
    // 123 would keep one byte of the three-byte character, so the cut falls back to 122.
    const std::string reason = std::string(122, 'r') + "ル";  // the character would end at byte 125
    const std::string payload = server::frames::ClosePayload(1008, reason);
    EXPECT_EQ(payload.size(), 2u + 122u);
    EXPECT_EQ(payload.substr(0, 2), "\x03\xf0");
    EXPECT_TRUE(server::frames::IsUtf8(payload.substr(2)));
    EXPECT_EQ(server::frames::ClosePayload(1000, "").size(), 2u);
}

TEST(FramesTest, Utf8IsCheckedStrictly) {
    // These include the edges of the allowed ranges: U+10FFFF is the last code point, and U+D7FF
    // is the last before the surrogates.
    const char* valid[] = {"",
                           "plain ASCII that is longer than eight bytes",
                           "ルーム",
                           "\xf0\x9f\x98\x80",
                           "\xf4\x8f\xbf\xbf",
                           "\xed\x9f\xbf",
                           "\x7f"};
    for (const char* text : valid) EXPECT_TRUE(server::frames::IsUtf8(text)) << text;
    // Covers stray and missing continuation bytes, overlong forms (c0 80 for U+0000), the
    // surrogate U+D800 and values past U+10FFFF. One string hides its bad byte behind 17 ASCII
    // ones, so a check that stops early fails here.
    const char* invalid[] = {"\x80",
                             "\xc0\x80",
                             "\xc1\xbf",
                             "\xe0\x80\x80",
                             "\xe0\x9f\xbf",
                             "\xed\xa0\x80",
                             "\xf0\x8f\xbf\xbf",
                             "\xf4\x90\x80\x80",
                             "\xf5\x80\x80\x80",
                             "\xe3\x83",
                             "eight bytes then \xff",
                             "\xc3"};
    for (const char* text : invalid) EXPECT_FALSE(server::frames::IsUtf8(text)) << text;
}

// What the reader holds is what has not arrived whole yet: a split or fragmented message while it is
// incomplete, nothing once it is read, and nothing after Release.
TEST(FramesTest, TheReaderHoldsOnlyWhatIsUnfinished) {
    FrameReader reader(100000);
    const std::string frame = Text(std::string(30000, 'a'));
    std::string first = frame.substr(0, 20000);
    size_t offset = 0;
    EXPECT_EQ(reader.Next(first.data(), first.size(), offset).kind, Kind::NeedMore);
    // The frame begins with 8 bytes of header (2 + 2 for the length, 4 for the key), so 19992
    // payload bytes have arrived, and these at least must be held.
    EXPECT_GE(reader.Held(), 20000u - 8);
    std::string rest = frame.substr(20000) + Text("whole");
    offset = 0;
    EXPECT_EQ(reader.Next(rest.data(), rest.size(), offset).payload.size(), 30000u);
    // The offset is not reset: it still points behind the first frame, where the second begins in
    // the same buffer.
    Event whole = reader.Next(rest.data(), rest.size(), offset);
    EXPECT_EQ(whole.payload, "whole");
    EXPECT_EQ(reader.Held(), 0u) << "a finished message keeps no memory";

    std::string fragment = Text(std::string(5000, 'b'), false);
    offset = 0;
    // The frame is complete but not final, so its 5000 bytes wait for a continuation that never
    // comes, until `Release` drops them.
    EXPECT_EQ(reader.Next(fragment.data(), fragment.size(), offset).kind, Kind::NeedMore);
    EXPECT_GE(reader.Held(), 5000u);
    reader.Release();
    EXPECT_EQ(reader.Held(), 0u);
}

TEST(FramesTest, AWebSocketKeyIsSixteenBytesOfBase64) {
    // Sixteen bytes are 128 bits: 22 characters carry 132, then "==". The last character's four
    // spare bits must be zero, which holds for Q (010000) but not for R (010001). The final case
    // has the right length of 24, yet its 20 characters carry only 15 bytes.
    const struct {
        const char* key;
        bool valid;
    } cases[] = {
        {"dGhlIHNhbXBsZSBub25jZQ==", true},  // the example of RFC 6455
        {"AAAAAAAAAAAAAAAAAAAAAA==", true},   {"+/+/+/+/+/+/+/+/+/+/+w==", true}, {"", false}, {"x", false},
        {"dGhlIHNhbXBsZSBub25jZQ=", false},    // padding cut short
        {"dGhlIHNhbXBsZSBub25jZQ===", false},  // one too many
        {"dGhlIHNhbXBsZSBub25jZQ", false},     // no padding
        {"dGhlIHNhbXBsZSBub25jZR==", false},   // bits left over after 16 bytes
        {"dGhlIHNhbXBs SBub25jZQ==", false},   // a space inside
        {"dGhlIHNhbXBs-SBub25jZQ==", false},   // the URL-safe alphabet
        {"dGhlIHNhbXBsZSBub25jZXMh", false},   // 18 bytes, no padding
        {"dGhlIHNhbXBsZSBub25j====", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(server::frames::IsWebSocketKey(c.key), c.valid);
    }
}

}  // namespace
