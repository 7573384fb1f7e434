/*
 * Turns a vibration request into a system sound on an iPhone; on other platforms nothing is
 * played. Play has CheckSupport store the platform's answer once and then reads the stored one.
 * The status bar and Android calls only log, and only in the Develop environment.
 */
#include <spdlog/spdlog.h>

#include "platform/Services.h"
#include "shell/AppManager.h"
#include "shell/AudioManager.h"

namespace {
platform::Device* RunningDevice() {
    platform::Services* services = platform::Services::Current();
    return services ? &services->GetDevice() : nullptr;
}
}  // namespace

void Vibrate::Play() {
    if (supports == SupportsVibration::None) CheckSupport();
    if (AppManager::Environment() == Const::Environment::Develop) {
        spdlog::info("Vibrate: {}",
                     supports == SupportsVibration::IOS ? "tick" : "no vibration on this platform");
    }
    if (supports == SupportsVibration::IOS) IOSUtil::PlaySystemSound(1520);
}

void Vibrate::CheckSupport() {
    // Stored before the device is looked up, so a call without running services also replaces None
    // and Play does not check again.
    supports = SupportsVibration::NotSupport;
    platform::Device* device = RunningDevice();
    if (!device) return;
    switch (device->GetPlatform()) {
        case platform::Device::Platform::IPhone:
            supports = SupportsVibration::IOS;
            break;
        case platform::Device::Platform::Android:
            supports = SupportsVibration::Android;
            break;
        default:
            break;
    }
}

void IOSUtil::PlaySystemSound(int n) {
    platform::Device* device = RunningDevice();
    // Checked here too, since callers can reach this without going through Play.
    if (device && device->GetPlatform() == platform::Device::Platform::IPhone) device->PlaySystemSound(n);
}

void NativeUtil::IOSUtil::SetStatusBarEnabled(bool isEnabled) {
    if (AppManager::Environment() == Const::Environment::Develop) {
        spdlog::info("SetStatusBarEnabled({}): no status bar on this platform", isEnabled);
    }
}

void AndroidUtil::Vibrate(long milliseconds) {
    if (AppManager::Environment() == Const::Environment::Develop) {
        spdlog::info("AndroidUtil::Vibrate({} ms): no vibrator on this platform", milliseconds);
    }
}
