#pragma once

#include <cstdint>
#include <string>

// A whole number with a comma between each group of three digits and no decimals: 1234 -> "1,234".
std::string FormatGrouped(int64_t value);
