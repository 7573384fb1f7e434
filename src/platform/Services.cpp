#include "platform/Services.h"

namespace platform {

namespace {
Services* current = nullptr;
}

Services::Services(std::unique_ptr<Device> device, std::unique_ptr<Random> random,
                   std::unique_ptr<Fonts> fonts, std::unique_ptr<Pictures> pictures,
                   std::unique_ptr<Audio> audio)
    : device_(std::move(device)),
      random_(std::move(random)),
      fonts_(std::move(fonts)),
      pictures_(std::move(pictures)),
      audio_(std::move(audio)) {}

Services::~Services() {
    if (current == this) current = nullptr;
}

Services* Services::Current() {
    return current;
}

void Services::SetCurrent(Services* services) {
    current = services;
}

}  // namespace platform
