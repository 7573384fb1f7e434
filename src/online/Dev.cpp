/*
 * Writes developer lines through spdlog, each behind Enabled(), which asks for the environment
 * anew on every call; API errors differ by their colour tag, not by log level.
 */
#include "online/Dev.h"

#include <spdlog/spdlog.h>

#include "shell/AppManager.h"

bool Dev::Enabled() {
    return AppManager::Environment() == Const::Environment::Develop;
}

void Dev::Log(std::string_view text) {
    if (Enabled()) spdlog::info("{}", text);
}

void Dev::ApiLog(std::string_view text) {
    if (Enabled()) spdlog::info("<color=blue>{}</color>", text);
}

void Dev::ApiErrorLog(std::string_view text) {
    if (Enabled()) spdlog::info("<color=red>{}</color>", text);
}

void Dev::JsonLog(const nlohmann::json& value) {
    if (Enabled()) spdlog::info("{}", value.dump());
}
