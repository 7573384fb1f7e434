#pragma once

// Put in front of every unit that uses fmt (see the top CMakeLists.txt). The fmt library already holds its
// formatting engine compiled for char, but fmt 9's headers do not say so (fmt 10's do): without this
// declaration, every unit that logs compiles the whole engine again, about five seconds each.

#include <fmt/format.h>

#if FMT_VERSION >= 90000 && FMT_VERSION < 100000 && !defined(FMT_HEADER_ONLY)
FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                              basic_format_args<FMT_BUFFER_CONTEXT(char)>, locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
#endif
