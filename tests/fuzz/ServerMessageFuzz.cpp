// The room client's reader of what the server sends, on any text: a message it accepts, written again,
// reads back the same.

#include "Fuzz.h"
#include "net/wire/Messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wire::Parsed<wire::ServerMessage> parsed = wire::ParseServerMessage(fuzz::Text(data, size));
    if (!parsed) {
        FUZZ_CHECK(!parsed.error.message.empty());
        return 0;
    }
    const std::string written = wire::Encode(*parsed.value);
    const wire::Parsed<wire::ServerMessage> again = wire::ParseServerMessage(written);
    FUZZ_CHECK(again && *again.value == *parsed.value);
    FUZZ_CHECK(wire::Encode(*again.value) == written);
    return 0;
}
