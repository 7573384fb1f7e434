/*
 * Connects the configuration dialog's buttons once, in OnCreate, and shows the app's version. The
 * two closing buttons share one callback, while the others hand over to ModalManager, which opens
 * a page or a link. The contact link is put together by ContactMailUrl at the moment of the tap.
 */
#include "shell/ConfigModal.h"

#include "platform/Device.h"
#include "platform/Services.h"
#include "shell/ConfigSettings.h"
#include "shell/ContactMail.h"
#include "shell/DataManagerComponent.h"
#include "shell/ModalManager.h"
#include "shell/ShellSettings.h"

std::string ConfigModal::ContactMailUrl(std::string_view version, std::string_view platform) {
    return ContactMailAddress(Const::contactEmail, version, platform,
                              DataManagerComponent::Texts().GetText(Const::LocalizeKey::ContactMailSubject));
}

void ConfigModal::OnCreate() {
    platform::Device& device = GetServices().GetDevice();
    // 1. The buttons.
    _closeButton->onClick.Add([this] { Close(_onCloseFinish); });
    _background->onClick.Add([this] { Close(_onCloseFinish); });
    _termsOfServiceButton->onClick.Add([] { ModalManager::OpenTermsOfService(); });
    _privacyButton->onClick.Add([] { ModalManager::OpenPrivacy(); });
    _licenseButton->onClick.Add([] { ModalManager::OpenLicense(); });
    // The capture refers to the device object itself, not to the local name, so it does not dangle
    // when OnCreate returns.
    _contactButton->onClick.Add(
        [&device] { ModalManager::OpenLink(ContactMailUrl(device.Version(), device.PlatformName())); });
    _twitterButton->onClick.Add([] { ModalManager::OpenLink(Const::socialPageUrl); });
    _youtubeButton->onClick.Add([] { ModalManager::OpenLink(Const::youtube_url); });
    // 2. The version the app was built with.
    _versionLabel->SetText(std::string(device.Version()));
}
