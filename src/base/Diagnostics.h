#pragma once

#include <functional>
#include <string_view>

// The one destination of the developers' diagnostic lines written by the rules and the player record.
// Nothing is written until a sink is set; the app points it at its log.
namespace Diagnostics {

using Sink = std::function<void(std::string_view line)>;

// Replaces the sink; an empty function discards every line again.
void SetSink(Sink sink);

// True while a sink is set, so that callers can skip building a line nobody reads.
bool Enabled();

void Write(std::string_view line);

}  // namespace Diagnostics
