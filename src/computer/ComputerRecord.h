#pragma once

#include <cstdint>
#include <string>

#include "computer/ComputerLevel.h"

// The player's wins and losses against each computer level, in the saved data under their own keys
// (Const::SaveKeys::ComputerWins, ComputerLosses): never part of the rated record.
namespace ComputerRecord {

struct Tally {
    int32_t wins = 0;
    int32_t losses = 0;
    bool operator==(const Tally&) const = default;
};

// What is stored for the level; a missing or unusable value counts as none.
Tally Of(Computer::Level level);
// One more win or loss against the level, written at once.
void Add(Computer::Level level, bool won);
// "3勝 2敗" / "3 won  2 lost" in the device language.
std::string Text(const Tally& tally);

}  // namespace ComputerRecord
