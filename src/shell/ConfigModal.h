#pragma once

#include <functional>
#include <string>

#include "platform/widgets/Button.h"
#include "platform/widgets/Text.h"
#include "shell/Modal.h"

// The configuration dialog: the app's version, the terms, privacy and licence pages (opened above it), a
// contact mail, the maker's social-media page and the rules video.
class ConfigModal : public BaseModalController {
  public:
    // The address the contact button asks the device to open: "mailto:" with the contact address, the
    // subject and a body of two empty lines, the app's version and the platform, escaped as form data.
    static std::string ContactMailUrl(std::string_view version, std::string_view platform);

    platform::Button* _closeButton = nullptr;
    platform::Button* _background = nullptr;
    platform::Button* _termsOfServiceButton = nullptr;
    platform::Button* _privacyButton = nullptr;
    platform::Button* _licenseButton = nullptr;
    platform::Button* _contactButton = nullptr;
    platform::Button* _twitterButton = nullptr;
    platform::Button* _youtubeButton = nullptr;
    platform::Text* _versionLabel = nullptr;
    // Passed to Close; nothing sets it, so closing runs no callback.
    std::function<void()> _onCloseFinish;

  protected:
    void OnCreate() override;
    platform::Button* DismissButton() override { return _closeButton; }
};
