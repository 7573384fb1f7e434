/*
 * Keeps the sink in a function-local static, so it is constructed before its first use, even
 * during static initialisation.
 */
#include "base/Diagnostics.h"

#include <utility>

namespace Diagnostics {
namespace {
Sink& CurrentSink() {
    static Sink sink;
    return sink;
}
}  // namespace

void SetSink(Sink sink) {
    CurrentSink() = std::move(sink);
}

bool Enabled() {
    return static_cast<bool>(CurrentSink());
}

void Write(std::string_view line) {
    if (auto& sink = CurrentSink()) sink(line);
}

}  // namespace Diagnostics
