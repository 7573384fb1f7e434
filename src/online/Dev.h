#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

// Developer logging: lines for the log (and the on-screen developer log) of a Develop app; in Staging and
// Production each call does nothing.
struct Dev {
    static bool Enabled();
    static void Log(std::string_view text);
    // The text in blue (a request starts or answers) or red (it failed), as rich text.
    static void ApiLog(std::string_view text);
    static void ApiErrorLog(std::string_view text);
    static void JsonLog(const nlohmann::json& value);
};
