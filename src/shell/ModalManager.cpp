/*
 * Turns scene templates into open dialogs and keeps the shared list of those not yet closed. Every
 * dialog goes through OpenFrom, which copies a template, fills the copy, lists it and then starts
 * its opening. A dialog leaves by itself: when its closing ends, or its node is destroyed, it
 * calls RemoveModal. The list holds bare pointers and owns nothing, so an entry must be gone
 * before its dialog is.
 */
#include "shell/ModalManager.h"

#include <spdlog/spdlog.h>

#include <iterator>

#include "platform/Device.h"
#include "platform/Services.h"
#include "shell/LocalizeData.h"
#include "shell/SceneUtils.h"

void ModalManager::OnCreateInstance() {
    _i = this;
    _modalList->clear();  // a reloaded scene starts with no dialogs
}

// The list is shared by all managers, so one that has already been replaced as the current
// instance must leave the newer one's entries alone.
void ModalManager::OnDestroy() {
    if (_i == this) {
        _i = nullptr;
        _modalList->clear();
    }
}

void ModalManager::RemoveLastModal() {
    if (!_modalList->empty()) _modalList->pop_back();
}

void ModalManager::RemoveModal(const IModal& modal) {
    std::vector<IModal*>& list = _modalList;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (*it == &modal) {
            // A reverse iterator's base() points one element past the one it refers to, so it is
            // advanced first: for the newest entry base() is end(), and after next it is the last
            // element, which erase then takes.
            list.erase(std::next(it).base());
            return;
        }
    }
}

platform::Node& ModalManager::CreateModal(const platform::NodeTemplate& modalTemplate) {
    platform::Node& copy = GetScene().Instantiate(modalTemplate, GetNode());
    SceneUtils::SetParentWithReset(copy, GetNode());
    copy.SetOffsets({0, 0}, {0, 0});
    return copy;
}

// Gives null when there is no manager, the template is not set or the copy lacks a T; `fill` has
// then not run and its callbacks are dropped uncalled. Callers must test the result before using
// it, and must not keep it past the dialog's closing, which destroys the copy.
template <class T>
T* ModalManager::OpenFrom(platform::NodeTemplate ModalManager::*modalTemplate, const char* what,
                          const std::function<void(T&)>& fill) {
    ModalManager* manager = Instance();
    if (!manager) return nullptr;
    const platform::NodeTemplate& make = manager->*modalTemplate;
    if (!make) {
        spdlog::warn("ModalManager: the scene has no {} dialog", what);
        return nullptr;
    }
    platform::Node& copy = manager->CreateModal(make);
    T* modal = copy.GetComponent<T>();
    if (!modal) {
        spdlog::error("ModalManager: the {} template carries no dialog of the expected kind", what);
        copy.Destroy();
        return nullptr;
    }
    if (fill) fill(*modal);
    // Listed before Open, so IsOpened is already true while the dialog's opening hooks run.
    _modalList->push_back(modal);
    modal->Open();
    return modal;
}

MessageModal* ModalManager::OpenMessage(const ModalMessage& message, std::function<void()> onCloseFinish) {
    // The lambda may capture by reference because OpenFrom calls it before returning and does not
    // keep it.
    return OpenFrom<MessageModal>(&ModalManager::_messageModal, "message",
                                  [&](MessageModal& m) { m.SetValue(message, std::move(onCloseFinish)); });
}

ConfirmModal* ModalManager::OpenConfirm(const ModalMessage& message, std::function<void()> onAcceptFinish,
                                        std::function<void()> onDenyFinish) {
    return OpenFrom<ConfirmModal>(&ModalManager::_confirmModal, "confirmation", [&](ConfirmModal& m) {
        m.SetValue(message, std::move(onAcceptFinish), std::move(onDenyFinish));
    });
}

BaseModalController* ModalManager::OpenConfig() {
    return OpenFrom<BaseModalController>(&ModalManager::_configModal, "configuration");
}

SimpleModal* ModalManager::OpenTermsOfService() {
    return OpenFrom<SimpleModal>(&ModalManager::_termsOfServiceModal, "terms of service");
}

SimpleModal* ModalManager::OpenPrivacy() {
    return OpenFrom<SimpleModal>(&ModalManager::_privacyModal, "privacy");
}

SimpleModal* ModalManager::OpenLicense() {
    return OpenFrom<SimpleModal>(&ModalManager::_licenseModal, "licence");
}

SimpleModal* ModalManager::OpenPieceHelp() {
    return OpenFrom<SimpleModal>(&ModalManager::_pieceHelpModal, "piece help");
}

SimpleModal* ModalManager::OpenHelp() {
    return OpenFrom<SimpleModal>(&ModalManager::_helpModal, "help");
}

// The caller ends it by calling Close on the returned dialog; without a close button in the
// template, Dismiss has no effect on it.
SimpleModal* ModalManager::OpenLoading() {
    return OpenFrom<SimpleModal>(&ModalManager::_loadingModal, "busy");
}

ConfirmModal* ModalManager::OpenSurrender(const ModalMessage& message, std::function<void()> onAcceptFinish,
                                          std::function<void()> onDenyFinish) {
    return OpenFrom<ConfirmModal>(&ModalManager::_surrenderModal, "surrender", [&](ConfirmModal& m) {
        m.SetValue(message, std::move(onAcceptFinish), std::move(onDenyFinish));
    });
}

ConfirmModal* ModalManager::OpenVideoTutorial(const ModalMessage& message,
                                              std::function<void()> onAcceptFinish,
                                              std::function<void()> onDenyFinish) {
    return OpenFrom<ConfirmModal>(&ModalManager::_tutorialModal, "tutorial video", [&](ConfirmModal& m) {
        m.SetValue(message, std::move(onAcceptFinish), std::move(onDenyFinish));
    });
}

bool ModalManager::OpenLink(std::string_view url) {
    platform::Scene* scene = SceneUtils::CurrentScene();
    if (!scene) return false;
    if (scene->GetServices().GetDevice().OpenUrl(url)) return true;
    // A mail shows its address alone: the subject and body are escaped beyond reading.
    std::string shown(url);
    // Seven is the length of "mailto:". For "mailto:abc?subject=x" the '?' is at 10, so 3
    // characters remain, "abc". With no '?' the count is huge and substr stops at the end of the
    // text.
    if (shown.starts_with("mailto:")) shown = shown.substr(7, shown.find('?') - 7);
    OpenMessage(ModalMessage(LocalizeData::Choose("開けませんでした", "Could not open"),
                             LocalizeData::Choose("この端末には開けるアプリがありません。\n",
                                                  "Nothing on this device could open\n") +
                                 shown));
    return false;
}
