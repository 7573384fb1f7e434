#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "base/AppContext.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "shell/Modal.h"
#include "shell/SingletonComponent.h"

// Opens every dialog: each Open… call makes a fresh copy of a template under the manager's node (above the
// dialogs opened before it), fills it in, lists it and opens it. The screens below keep running.
//
//   ModalManager::OpenConfirm(ModalMessage("退室", "退室しますか？"), [] {
//   ViewManager::ChangeView(Const::View::Title); })
//       ->SetButtonLabelWords("退室します", "キャンセル");
class ModalManager : public SingletonComponent<ModalManager> {
  public:
    static MessageModal* OpenMessage(const ModalMessage& message, std::function<void()> onCloseFinish = {});
    static ConfirmModal* OpenConfirm(const ModalMessage& message, std::function<void()> onAcceptFinish = {},
                                     std::function<void()> onDenyFinish = {});
    // The configuration dialog; null until its template is part of the scene.
    static BaseModalController* OpenConfig();
    static SimpleModal* OpenTermsOfService();
    static SimpleModal* OpenPrivacy();
    static SimpleModal* OpenLicense();
    static SimpleModal* OpenPieceHelp();
    static SimpleModal* OpenHelp();
    static SimpleModal* OpenLoading();
    static ConfirmModal* OpenSurrender(const ModalMessage& message, std::function<void()> onAcceptFinish = {},
                                       std::function<void()> onDenyFinish = {});
    static ConfirmModal* OpenVideoTutorial(const ModalMessage& message,
                                           std::function<void()> onAcceptFinish = {},
                                           std::function<void()> onDenyFinish = {});

    // Opens a web page or a mail through the device; when nothing could open it a message says so (with
    // the address, so the player can go there by hand). Returns whether it opened.
    static bool OpenLink(std::string_view url);

    // True while at least one dialog is listed.
    static bool IsOpened() { return !_modalList->empty(); }
    // Drops the newest list entry.
    static void RemoveLastModal();
    // Drops the entry of one dialog (the newest entry if it is listed twice); what a closing dialog calls.
    static void RemoveModal(const IModal& modal);
    // A copy of `modalTemplate` under the manager's node, filling the area its anchors give it.
    platform::Node& CreateModal(const platform::NodeTemplate& modalTemplate);

    static inline base::AppField<ModalManager*> _i{nullptr};
    // The dialogs opened and not yet closed, oldest first.
    static inline base::AppField<std::vector<IModal*>> _modalList;

    // Templates, set by the scene.
    platform::NodeTemplate _messageModal;
    platform::NodeTemplate _confirmModal;
    platform::NodeTemplate _configModal;
    platform::NodeTemplate _termsOfServiceModal;
    platform::NodeTemplate _licenseModal;
    platform::NodeTemplate _privacyModal;
    platform::NodeTemplate _pieceHelpModal;
    platform::NodeTemplate _helpModal;
    platform::NodeTemplate _loadingModal;
    platform::NodeTemplate _surrenderModal;
    platform::NodeTemplate _tutorialModal;

  protected:
    void OnCreateInstance() override;
    void OnDestroy() override;

  private:
    // Copies a template, takes its dialog of type T, lets `fill` set its values, lists it and opens it.
    template <class T>
    static T* OpenFrom(platform::NodeTemplate ModalManager::*modalTemplate, const char* what,
                       const std::function<void(T&)>& fill = {});
};
