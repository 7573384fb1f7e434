#pragma once

#include "records/data/SaveKeys.h"
#include "shell/DeviceKind.h"
#include "shell/SingletonComponent.h"

// App-wide facts: the build's environment and the kind of device, from the screen's pixel size and platform.
class AppManager : public SingletonComponent<AppManager> {
  public:
    // The instance's environment; the process's current environment when the scene has no AppManager.
    static Const::Environment Environment();
    static bool IsIPhoneX() { return Device().IsIPhoneX(); }
    static bool IsLongPortrait() { return Device().IsLongPortrait(); }
    static bool IsTablet() { return Device().IsTablet(); }
    // The running device's screen size and platform (an empty screen outside a running app).
    static DeviceKind Device();

    // Set by the scene: the build's environment, or the one the command line chose.
    Const::Environment environment = Const::BuildEnvironment();

  protected:
    void OnCreateInstance() override;
};
