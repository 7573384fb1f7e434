// The player record's reader on any text: the saved record, and the one a peer publishes in the room.
// What it accepts writes text that reads back the same, and a rating computed against the rate it holds,
// however absurd, stays within what a rating can be.

#include "Fuzz.h"
#include "RecordRoundTrip.h"
#include "base/PlayerStats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto stats = PlayerStats::FromJsonText(fuzz::Text(data, size));
    if (!stats) {
        FUZZ_CHECK(!stats.Error().empty());
        return 0;
    }
    fuzz::CheckRoundTrip(stats.Value(), PlayerStats::FromJsonText);
    for (bool won : {true, false}) {
        UserRate mine;
        mine.CalcRate(stats->userRate.GetCurrentRate(), won);
        FUZZ_CHECK(mine.GetCurrentRate() <= UserRate::maxRate);
        (void)mine.GetCurrentRateTable();
    }
    return 0;
}
