#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// The overlays' label formats are composite formats: "{0}" takes an argument as it is, "{1:#,0}" a whole
// number with its thousands grouped ("1,234"). Anything else in the format stays as written, so the
// rich-text tags pass through.
using FormatArgument = std::variant<std::string, int64_t>;
std::string FormatComposite(std::string_view format, std::initializer_list<FormatArgument> arguments);
