#include "shell/AppManager.h"

#include "platform/Services.h"
#include "shell/AudioManager.h"

void AppManager::OnCreateInstance() {
    // Only one touch at a time reaches the interface: the engine's input already routes a single press and
    // ignores further fingers, so there is nothing to switch off here.
    // A new scene may run on another (simulated) device: its vibration support is asked afresh.
    Vibrate::supports = Vibrate::SupportsVibration::None;
}

Const::Environment AppManager::Environment() {
    AppManager* self = Exists() ? Instance() : nullptr;
    return self ? self->environment : Const::CurrentEnvironment();
}

DeviceKind AppManager::Device() {
    platform::Services* services = platform::Services::Current();
    if (!services) return {};
    const platform::Device& device = services->GetDevice();
    return DeviceKind{device.ScreenWidth(), device.ScreenHeight(),
                      device.GetPlatform() == platform::Device::Platform::IPhone};
}
