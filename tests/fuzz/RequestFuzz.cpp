// The server's request reader on any text frame. Its shortcut for requests of the common shape must answer
// exactly what the general JSON reader answers; a request it accepts, written again, reads back the same;
// and what the server relays of it to the room (a call, published properties) the client reads as sent.

#include "Fuzz.h"
#include "net/wire/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::Text(data, size);
    const wire::Parsed<wire::Request> fast = wire::ParseRequest(text);
    const wire::Parsed<wire::Request> general = wire::detail::ParseRequestGenerally(text);
    FUZZ_CHECK(fast.value == general.value);
    if (!fast) {
        FUZZ_CHECK(fast.error.kind == general.error.kind);
        FUZZ_CHECK(fast.error.message == general.error.message);
        FUZZ_CHECK(!fast.error.message.empty());
        return 0;
    }
    const std::string written = wire::Encode(*fast.value);
    const wire::Parsed<wire::Request> again = wire::ParseRequest(written);
    FUZZ_CHECK(again && *again.value == *fast.value);
    FUZZ_CHECK(wire::detail::ParseRequestGenerally(written).value == again.value);
    FUZZ_CHECK(wire::Encode(*again.value) == written);

    constexpr int32_t sender = 2;
    if (const auto* call = std::get_if<wire::Call>(&*fast.value)) {
        const auto relayed =
            wire::ParseServerMessage(wire::EncodeCallNotice(sender, call->object, call->method, call->arg));
        FUZZ_CHECK(relayed && *relayed.value == wire::ServerMessage(wire::CallNotice{
                                                    sender, call->object, call->method, call->arg}));
    } else if (const auto* set = std::get_if<wire::SetProperties>(&*fast.value)) {
        const wire::ServerMessage changed = wire::PropertiesChanged{sender, set->properties};
        const auto relayed = wire::ParseServerMessage(wire::Encode(changed));
        FUZZ_CHECK(relayed && *relayed.value == changed);
    }
    return 0;
}
