// The wire messages: what is encoded parses back to the same message, and the request reader (which the
// server runs on every frame) turns each kind of bad input into an error of the right kind.

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "net/wire/Messages.h"

namespace {

using wire::ParseError;

// Texts with everything a JSON string must escape, and text that must pass untouched.
const std::string Awkward = "q\"b\\n\nr\rt\t\x01\x1f ルーム/\x7f";

// Encodes each request, parses the text and compares the result with the original. A new request
// kind or field needs an entry here, or a mismatch between writer and reader goes unnoticed by
// this test.
TEST(WireTest, EveryRequestSurvivesEncodingAndParsing) {
    // The values sit at the edges of their types: 4294967295 is the largest uint32_t, and
    // INT32_MIN and INT32_MAX bound the integers. Absent name, empty key, empty property set and
    // empty array are there because each could be confused with a missing field.
    const wire::Request requests[] = {
        wire::Hello{"Develop-" + Awkward, 4294967295u},
        wire::Ping{0},
        wire::CreateRoom{std::nullopt, 2, true, true},
        wire::CreateRoom{"0", 16, false, false},
        wire::JoinRoom{Awkward},
        wire::JoinRoom{"12345", "0123456789abcdef0123456789abcdef" + Awkward},
        wire::JoinRandomRoom{},
        wire::LeaveRoom{},
        wire::SetProperties{{{"userData1", Awkward}, {"MINETimer", INT32_MIN}, {"", INT32_MAX}}},
        wire::SetProperties{{}},
        wire::SetOpen{false},
        wire::Call{7, "MovePiece", wire::Target::All, std::vector<int32_t>{INT32_MIN, 0, INT32_MAX}, true},
        wire::Call{0, "CheckReady", wire::Target::Master, true, false},
        wire::Call{-1, "ShowResult", wire::Target::Others, int32_t{-5}, false},
        wire::Call{0, "Empty", wire::Target::Others, std::vector<int32_t>{}, false},
        wire::Ack{0},
        wire::Ack{4294967295u},
        wire::Resume{"Develop-1.0", "0123456789abcdef0123456789abcdef", 17, 4294967295u},
        wire::Resume{Awkward, Awkward, 0, 0},
    };
    for (const wire::Request& request : requests) {
        // The trace prints the encoded text with any failure below, which shows which entry of the
        // table broke.
        const std::string text = wire::Encode(request);
        SCOPED_TRACE(text);
        auto parsed = wire::ParseRequest(text);
        // Must be an ASSERT: the next check dereferences the value, which a failed parse does not
        // have.
        ASSERT_TRUE(parsed) << parsed.error.message;
        // A request is a variant, so equality needs the same kind of message as well as equal
        // fields.
        EXPECT_TRUE(*parsed.value == request);
    }
}

TEST(WireTest, EveryServerMessageSurvivesEncodingAndParsing) {
    wire::RoomState room{"12345", 2, false, true, 1, {1, 2}, {{"userData1", Awkward}, {"StartTurnTime", -7}}};
    // Welcome appears with and without its token, and Joined with a filled and a default room, so
    // optional and empty parts are tested in both states.
    const wire::ServerMessage messages[] = {
        wire::Welcome{4294967295u, INT32_MIN},
        wire::Welcome{1, 2, "0123456789abcdef0123456789abcdef"},
        wire::Pong{1, INT32_MAX},
        wire::Joined{2, room},
        wire::Joined{1, wire::RoomState{}},
        wire::Failed{wire::Failed::Operation::Create, 32755, Awkward},
        wire::Failed{wire::Failed::Operation::Join, 32758, "No room has that name."},
        wire::Failed{wire::Failed::Operation::JoinRandom, 32754, ""},
        wire::Left{},
        wire::PlayerEntered{2},
        wire::PlayerLeft{1, 2},
        wire::PropertiesChanged{2, {{"OPPONENTTimer", 120000}}},
        wire::OpenChanged{1, false},
        wire::CallNotice{2, 0, "PutPiece", std::vector<int32_t>{3, 4}},
        wire::CallNotice{1, 0, "SelectFirstHand", false},
        wire::Ack{12},
        wire::Resumed{"fedcba9876543210fedcba9876543210", 4294967295u, 3, INT32_MIN},
        wire::Redirect{"wss://rooms-2.example.net:8443/moonfold", Awkward, "0123456789abcdef"},
    };
    for (const wire::ServerMessage& message : messages) {
        const std::string text = wire::Encode(message);
        SCOPED_TRACE(text);
        auto parsed = wire::ParseServerMessage(text);
        ASSERT_TRUE(parsed) << parsed.error.message;
        EXPECT_TRUE(*parsed.value == message);
    }
}

// A message's own seq travels beside it: kept for the kinds that carry one, absent when not sent, and for
// the kinds whose "seq" means something else (ack, resume, resumed) or that have none (hello, ping,
// welcome, pong) never taken as one.
TEST(WireTest, SeqIsCarriedByTheSequencedKindsOnly) {
    // The flag says whether a seq added to the text must come back beside the message or be
    // ignored.
    struct RequestCase {
        wire::Request request;
        bool sequenced;
    };
    // Ack and resume are left out because their "seq" is a field of the message itself; adding a
    // second one with WithSeq would test something else. Ack is checked below from handwritten
    // text.
    const RequestCase requests[] = {
        {wire::Call{0, "MovePiece", wire::Target::All, std::vector<int32_t>{1, 2}, true}, true},
        {wire::CreateRoom{"12345", 2, false, true}, true},
        {wire::JoinRoom{"1"}, true},
        {wire::JoinRandomRoom{}, true},
        {wire::LeaveRoom{}, true},
        {wire::SetProperties{{{"k", 1}}}, true},
        {wire::SetOpen{false}, true},
        {wire::Hello{"Develop-1.0", 1}, false},
        {wire::Ping{1}, false},
    };
    for (const RequestCase& c : requests) {
        // The smallest and largest seq allowed. Their neighbours, 0 and 4294967296, are refused in
        // BadSeqsAndResumeFieldsAreInvalid.
        for (uint32_t seq : {1u, 4294967295u}) {
            // WithSeq works on text that is already encoded, so the message struct needs no seq of
            // its own.
            const std::string text = wire::WithSeq(wire::Encode(c.request), seq);
            SCOPED_TRACE(text);
            // Both readers are asked directly, since ParseRequest may answer from its shortcut and
            // leave the general one untested.
            for (const auto& parsed : {wire::ParseRequest(text), wire::detail::ParseRequestGenerally(text)}) {
                ASSERT_TRUE(parsed) << parsed.error.message;
                EXPECT_TRUE(*parsed.value == c.request);
                // For hello and ping the added seq is skipped like an unknown field: parsing still
                // succeeds, the message is unchanged and nothing is reported beside it.
                EXPECT_EQ(parsed.seq, c.sequenced ? std::optional<uint32_t>(seq) : std::nullopt);
            }
        }
        EXPECT_EQ(wire::ParseRequest(wire::Encode(c.request)).seq, std::nullopt)
            << "today's clients send none";
    }
    // The 9 belongs to the message, so it lands in Ack::seq and the seq beside the message stays
    // empty.
    auto ack = wire::ParseRequest(R"({"op":"ack","seq":9})");
    ASSERT_TRUE(ack);
    EXPECT_EQ(std::get<wire::Ack>(*ack.value).seq, 9u);
    EXPECT_EQ(ack.seq, std::nullopt);

    const wire::ServerMessage sequenced[] = {
        wire::Joined{1, wire::RoomState{}},
        wire::Failed{wire::Failed::Operation::Join, 32758, "x"},
        wire::Left{},
        wire::PlayerEntered{2},
        wire::PlayerLeft{1, 2},
        wire::PropertiesChanged{2, {{"k", "v"}}},
        wire::OpenChanged{1, false},
        wire::CallNotice{2, 0, "PutPiece", int32_t{3}},
    };
    // Each message is parsed with a seq and again without one, so a reader that made up a default
    // would fail the second check.
    for (const wire::ServerMessage& message : sequenced) {
        const std::string text = wire::WithSeq(wire::Encode(message), 77);
        SCOPED_TRACE(text);
        auto parsed = wire::ParseServerMessage(text);
        ASSERT_TRUE(parsed) << parsed.error.message;
        EXPECT_TRUE(*parsed.value == message);
        EXPECT_EQ(parsed.seq, 77u);
        EXPECT_EQ(wire::ParseServerMessage(wire::Encode(message)).seq, std::nullopt);
    }
    // Written by hand because here the "seq" is either a stray field, as in welcome and pong, or
    // the message's own, as in ack and resumed. In both cases the seq beside the message must stay
    // empty.
    for (const char* text :
         {R"({"op":"welcome","t":1,"serverTime":2,"seq":3})", R"({"op":"pong","t":1,"serverTime":2,"seq":3})",
          R"({"op":"ack","seq":3})", R"({"op":"resumed","token":"x","seq":3,"t":1,"serverTime":2})"}) {
        auto parsed = wire::ParseServerMessage(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed.seq, std::nullopt) << text;
    }
    // A missing token is allowed and read as nullopt. A token of the wrong type is not: "token":5
    // is refused in the next test.
    auto welcome = wire::ParseServerMessage(R"({"op":"welcome","t":1,"serverTime":2})");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(std::get<wire::Welcome>(*welcome.value).token, std::nullopt) << "a server that cannot resume";
}

// These texts are all well-formed JSON objects, so the error must be Invalid, not Malformed.
TEST(WireTest, BadSeqsAndResumeFieldsAreInvalid) {
    // A seq beside a message runs from 1 to 4294967295 and must be written as an integer, so 1.0
    // and "1" fail, and null does not count as absent. The seq inside ack and resume may be 0, as
    // the round trips above show, but may not be missing. The resume texts each drop or spoil one
    // of version, token, seq and t.
    const char* requests[] = {
        R"({"op":"leave","seq":0})",
        R"({"op":"leave","seq":-1})",
        R"({"op":"leave","seq":"1"})",
        R"({"op":"leave","seq":4294967296})",
        R"({"op":"leave","seq":1.0})",
        R"({"op":"call","method":"M","target":"all","arg":1,"seq":null})",
        R"({"op":"ack"})",
        R"({"op":"ack","seq":-1})",
        R"({"op":"resume","token":"t","seq":0,"t":0})",
        R"({"op":"resume","version":"v","seq":0,"t":0})",
        R"({"op":"resume","version":"v","token":7,"seq":0,"t":0})",
        R"({"op":"resume","version":"v","token":"t","t":0})",
        R"({"op":"resume","version":"v","token":"t","seq":0})",
    };
    for (const char* text : requests) {
        SCOPED_TRACE(text);
        auto parsed = wire::ParseRequest(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error.kind, ParseError::Kind::Invalid) << parsed.error.message;
    }
    // The same rules in the other direction: a seq of 0 or in quotes, an ack without its seq, a
    // resumed without its token, and a welcome whose optional token has the wrong type.
    const char* messages[] = {
        R"({"op":"left","seq":0})",
        R"({"op":"left","seq":"1"})",
        R"({"op":"ack"})",
        R"({"op":"resumed","seq":1,"t":1,"serverTime":1})",
        R"({"op":"welcome","t":1,"serverTime":2,"token":5})",
    };
    for (const char* text : messages) {
        SCOPED_TRACE(text);
        auto parsed = wire::ParseServerMessage(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error.kind, ParseError::Kind::Invalid) << parsed.error.message;
    }
}

// The decoys sit inside nested values: "x" holds a method and an arg, and "y" holds an op. A
// reader that matched names at any depth would take "Evil", [9] or hello. The op also comes after
// "x", so the reader cannot count on seeing it first.
TEST(WireTest, UnknownFieldsAreSkippedEvenWhenTheyHoldKnownNames) {
    auto parsed = wire::ParseRequest(
        R"({"x":{"method":"Evil","arg":[9]},"op":"call","sender":5,"method":"M","target":"others",)"
        R"("y":[{"op":"hello"}],"arg":[1,2],"z":null})");
    ASSERT_TRUE(parsed) << parsed.error.message;
    const auto& call = std::get<wire::Call>(*parsed.value);
    EXPECT_EQ(call.method, "M");
    EXPECT_EQ(call.arg, wire::Argument(std::vector<int32_t>{1, 2}));
    EXPECT_EQ(call.object, 0) << "a missing object is the default one";
}

// Malformed is for text that is not JSON or whose top level is not an object, such as "[1,2]" or a
// second object after the first. Invalid is for an object that is not a proper request, so {}
// belongs there.
TEST(WireTest, BadRequestsAreErrorsOfTheirKind) {
    struct Case {
        const char* text;
        ParseError::Kind kind;
    };
    // Several numbers lie one step outside their range: 4294967296 for t, 2147483648 for
    // maxPlayers, -2147483649 for a property. 18446744073709551615 does not fit a signed 64-bit
    // integer either, and narrowing it unchecked would give -1. The types allowed differ by place:
    // a property may be a string but not a boolean, an arg may be a boolean but not a string, and
    // an array holds integers only. Targets are matched by case, so "ALL" fails.
    const Case cases[] = {
        {"", ParseError::Kind::Malformed},
        {"{\"op\":", ParseError::Kind::Malformed},
        {"[1,2]", ParseError::Kind::Malformed},
        {"\"call\"", ParseError::Kind::Malformed},
        {"7", ParseError::Kind::Malformed},
        {R"({"op":"ping","t":1} {})", ParseError::Kind::Malformed},
        {R"({"op":"ping","t":1,})", ParseError::Kind::Malformed},
        {R"({})", ParseError::Kind::Invalid},
        {R"({"op":5})", ParseError::Kind::Invalid},
        {R"({"op":"explode"})", ParseError::Kind::Invalid},
        {R"({"op":"ping"})", ParseError::Kind::Invalid},
        {R"({"op":"ping","t":-1})", ParseError::Kind::Invalid},
        {R"({"op":"ping","t":4294967296})", ParseError::Kind::Invalid},
        {R"({"op":"ping","t":1.0})", ParseError::Kind::Invalid},
        {R"({"op":"hello","version":7,"t":0})", ParseError::Kind::Invalid},
        {R"({"op":"join","name":null})", ParseError::Kind::Invalid},
        {R"({"op":"join","name":["1"]})", ParseError::Kind::Invalid},
        {R"({"op":"join","name":"1","reservation":7})", ParseError::Kind::Invalid},
        {R"({"op":"create","maxPlayers":2147483648})", ParseError::Kind::Invalid},
        {R"({"op":"create","visible":1})", ParseError::Kind::Invalid},
        {R"({"op":"setOpen"})", ParseError::Kind::Invalid},
        {R"({"op":"setProperties","properties":[1]})", ParseError::Kind::Invalid},
        {R"({"op":"setProperties","properties":{"k":true}})", ParseError::Kind::Invalid},
        {R"({"op":"setProperties","properties":{"k":1.5}})", ParseError::Kind::Invalid},
        {R"({"op":"setProperties","properties":{"k":{"a":1}}})", ParseError::Kind::Invalid},
        {R"({"op":"setProperties","properties":{"k":[1]}})", ParseError::Kind::Invalid},
        {R"({"op":"setProperties","properties":{"k":-2147483649}})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"all"})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"all","arg":"1"})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"all","arg":[1,2.5]})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"all","arg":[1,[2]]})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"all","arg":[true]})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"all","arg":{"a":1}})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"all","arg":[18446744073709551615]})",
         ParseError::Kind::Invalid},
        {R"({"op":"call","method":"M","target":"ALL","arg":1})", ParseError::Kind::Invalid},
        {R"({"op":"call","method":{"x":1},"target":"all","arg":1})", ParseError::Kind::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = wire::ParseRequest(c.text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error.kind, c.kind) << parsed.error.message;
        // Whatever the kind, the error must also carry some explanation.
        EXPECT_FALSE(parsed.error.message.empty());
    }
}

// ParseRequest reads requests of the common shape without the general JSON parser. Whatever the text, good
// or bad, its answer must be the general parser's: the seeds cover the shape and its edges, and random
// edits of them wander into everything near it.
TEST(WireTest, TheShortcutForCommonRequestsAnswersAsTheGeneralParserDoes) {
    // The seeds mix plain requests with the spots where two readers could part: blanks between
    // tokens, -0, 01, 1.0 and 1e3, escapes and raw control bytes in strings, fields in unusual
    // order, repeated keys such as two "op" or two "k", and nested unknown fields. The 18 and 19
    // digit numbers probe integer accumulation far beyond 32 bits. One seed has two properties out
    // of range, so the readers must also agree on the error they report. When the shortcut learns
    // a new shape, add a seed for it.
    const std::string seeds[] = {
        R"({"op":"call","object":0,"method":"Relay","target":"others","arg":[3,0,-214748,1]})",
        R"({"op":"call","object":0,"method":"MovePiece","target":"all","arg":[12,9],"local":true})",
        " {\n\t\"op\" : \"call\" ,\r\n \"method\":\"M\", \"target\":\"master\", \"arg\" : [ ] , "
        "\"local\":false } \n",
        R"({"op":"call","method":"M","target":"all","arg":true,"object":-0})",
        R"({"op":"call","method":"M","target":"all","arg":-2147483648,"object":2147483647})",
        R"({"op":"call","method":"M","target":"all","arg":2147483648})",
        R"({"op":"call","method":"M","target":"all","arg":[999999999999999999,-999999999999999999]})",
        R"({"op":"call","method":"M","target":"all","arg":[1000000000000000000]})",
        R"({"op":"call","method":"M","target":"all","arg":[01]})",
        R"({"op":"call","method":"M","target":"all","arg":1.0})",
        R"({"op":"call","method":"M","target":"all","arg":1e3})",
        R"({"op":"call","method":"M\u0041","target":"all","arg":1})",
        R"({"op":"call","method":"M\"","target":"all","arg":1})",
        "{\"op\":\"call\",\"method\":\"\x7f\",\"target\":\"all\",\"arg\":1}",
        "{\"op\":\"call\",\"method\":\"\x01\",\"target\":\"all\",\"arg\":1}",
        "{\"op\":\"call\",\"method\":\"ルーム\",\"target\":\"all\",\"arg\":1}",
        R"({"op":"call","op":"ping","t":5,"arg":[1],"arg":2})",
        R"({"op":"call","sender":1,"x":null,"y":"z","method":"M","target":"others","arg":[1]})",
        R"({"op":"call","x":[1,2],"method":"M","target":"others","arg":[1]})",
        R"({"op":"call","x":{"a":1},"method":"M","target":"others","arg":[1]})",
        R"({"op":"ping","t":4294967295})",
        R"({"op":"ping","t":4294967296})",
        R"({"op":"ping","t":-1})",
        R"({"op":"hello","version":"Develop-1.0","t":123456})",
        R"({"op":"create","name":"12345","maxPlayers":2,"visible":false,"open":true})",
        R"({"op":"create","name":null,"maxPlayers":2})",
        R"({"op":"join","name":"012"})",
        R"({"op":"joinRandom"})",
        R"({"op":"leave"})",
        R"({"op":"setOpen","open":false})",
        R"({"op":"setProperties","properties":{"MINETimer":120000,"k":"v","k":-3,"":""}})",
        R"({"op":"setProperties","properties":{"a":4294967296,"b":1,"c":-2147483649}})",
        R"({"op":"setProperties","properties":{}})",
        R"({"op":"setProperties","properties":{"userData1":"{\"name\":\"Ann\"}"}})",
        R"({"op":"setProperties","properties":{"k":true}})",
        R"({"op":"call","method":"M","target":"all","arg":[1],"seq":4294967295})",
        R"({"op":"leave","seq":0})",
        R"({"op":"ack","seq":12})",
        R"({"op":"resume","version":"Develop-1.0","token":"0123456789abcdef0123456789abcdef","seq":3,"t":9})",
        R"({"op":"ping","t":1} {})",
        R"({"op":"ping","t":1,})",
        R"({})",
        R"([])",
        "",
        "{",
    };
    // Asks both readers about one text and compares everything they return. The ASSERT leaves only
    // this lambda, not the test, so the loop has to look for the failure itself.
    auto expectSame = [](const std::string& text) {
        const auto fast = wire::ParseRequest(text);
        const auto general = wire::detail::ParseRequestGenerally(text);
        // Success is compared first because the branches rely on it: once both agree, fast alone
        // decides whether the values or the errors may be read.
        ASSERT_EQ(static_cast<bool>(fast), static_cast<bool>(general)) << text;
        if (fast) {
            EXPECT_TRUE(*fast.value == *general.value) << text;
            EXPECT_EQ(fast.seq, general.seq) << text;
        } else {
            EXPECT_EQ(fast.error.kind, general.error.kind) << text;
            // Even the wording must match, so the answer does not reveal which reader handled the
            // text.
            EXPECT_EQ(fast.error.message, general.error.message) << text;
        }
    };
    // JSON punctuation, digits and some letters of its literals, so that many edits stay close to
    // valid text. The backslash, the control bytes and the bytes 0x80 and 0xff, which are not
    // valid UTF-8 here, disturb the insides of strings.
    const std::string alphabet = "{}[]\",:-+0123456789.eE tfnrul\\\x01\x7f\x80\xff\n";
    // A fixed seed makes a failure repeat on the next run. The generator's sequence is set by the
    // standard, and plain remainders are used instead of library distributions, whose results may
    // differ between implementations. All seeds share the generator, so adding one in the middle
    // changes the edits made to those after it.
    std::mt19937 random(20261223);
    for (const std::string& seed : seeds) {
        expectSame(seed);
        for (int round = 0; round < 400; ++round) {
            // Each round starts again from the seed, so a text is at most three edits away from it
            // and does not drift into noise.
            std::string text = seed;
            const int edits = 1 + static_cast<int>(random() % 3);
            for (int e = 0; e < edits; ++e) {
                // The position may equal the size, which means the end of the text: for "{" it is
                // 0 or 1, and inserting at 1 appends. An empty text has only position 0.
                const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
                const char c = alphabet[random() % alphabet.size()];
                switch (random() % 3) {
                    case 0:
                        text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                        break;
                    case 1:
                        // There is no character at the end position, so this edit does nothing
                        // there and the round may test a less altered text.
                        if (at < text.size()) text.erase(at, 1);
                        break;
                    default:
                        // The check is needed: at the end position this would write over the
                        // string's terminator, which is undefined behaviour.
                        if (at < text.size()) text[at] = c;
                        break;
                }
            }
            expectSame(text);
            // Picks up an ASSERT that failed inside the lambda and stops, instead of repeating it
            // for the remaining rounds. Differences found by EXPECT are not fatal and let the loop
            // go on.
            if (HasFatalFailure()) return;
        }
    }
}

// Both texts nest 100000 levels deep. A reader that called itself once per level could exhaust the
// call stack, and that would end the whole test program, not just fail a check.
TEST(WireTest, DeepNestingNeedsNoStack) {
    std::string deep =
        R"({"op":"ping","t":1,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    auto parsed = wire::ParseRequest(deep);
    EXPECT_TRUE(parsed) << "an unknown field may nest; the reader keeps no stack for it";
    // The second brace stands where a key or a closing brace is due, so this is not JSON. It must
    // come back as an ordinary error.
    std::string unclosed = std::string(100000, '{');
    EXPECT_FALSE(wire::ParseRequest(unclosed));
}

}  // namespace
