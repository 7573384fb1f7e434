#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::synth {

inline constexpr int SampleRate = 44100;

// Names of every clip the synthesiser makes: "SE/…" effects and "BGM/…" music loops.
const std::vector<std::string>& ClipNames();
// The clip as mono samples in -1..1 at SampleRate; empty for an unknown name. Music clips loop seamlessly.
std::vector<float> Make(std::string_view name);

}  // namespace platform::synth
