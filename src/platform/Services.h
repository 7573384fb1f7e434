#pragma once

#include <memory>

#include "platform/Audio.h"
#include "platform/Device.h"
#include "platform/Fonts.h"
#include "platform/MainQueue.h"
#include "platform/Pictures.h"
#include "platform/Random.h"

namespace platform {

// The app-wide services a component reaches through GetServices(): the device, sound, pictures, fonts, random
// numbers and the queue that brings other threads' results to the frame thread. The runtime owns them.
class Services {
  public:
    Services(std::unique_ptr<Device> device, std::unique_ptr<Random> random, std::unique_ptr<Fonts> fonts,
             std::unique_ptr<Pictures> pictures, std::unique_ptr<Audio> audio);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    Device& GetDevice() { return *device_; }
    Random& GetRandom() { return *random_; }
    Fonts& GetFonts() { return *fonts_; }
    Pictures& GetPictures() { return *pictures_; }
    Audio& GetAudio() { return *audio_; }
    MainQueue& GetMainQueue() { return mainQueue_; }

    // The services of the current app's scene (for class-level operations that have no component at hand);
    // null outside every scene, or in a bare scene without services.
    static Services* Current();

  private:
    std::unique_ptr<Device> device_;
    std::unique_ptr<Random> random_;
    std::unique_ptr<Fonts> fonts_;
    std::unique_ptr<Pictures> pictures_;
    std::unique_ptr<Audio> audio_;
    MainQueue mainQueue_;
};

}  // namespace platform
