#pragma once

// The check the saved-record targets share: a record read from outside text, written, reads back as a
// record that writes the same text (the first write may normalise: 1e2 becomes 100.0).

#include <string>

#include "Fuzz.h"

namespace fuzz {

template <class Record, class FromText>
void CheckRoundTrip(const Record& record, FromText fromText) {
    const std::string written = record.ToJsonText();
    const auto again = fromText(written);
    FUZZ_CHECK(again.IsOk());
    FUZZ_CHECK(again.Value().ToJsonText() == written);
}

}  // namespace fuzz
