#include "shell/Modal.h"

#include "platform/Node.h"
#include "shell/ModalManager.h"

// ---- BaseModalController ---------------------------------------------------------------------------

void BaseModalController::Open(std::function<void()> onOpenFinish) {
    // 1. Set-up.
    anim = GetComponent<platform::Animator>();
    _animatitonEventHandler = GetComponent<AnimationEventHandler>();
    GetNode().SetScale(1.0f);
    // 2-4. The opening animation is already running: it is the default state of a fresh copy.
    if (_animatitonEventHandler) _animatitonEventHandler->onFinish = [this] { OnOpenFinish(); };
    _onOpenFinish = std::move(onOpenFinish);
    OnOpenBeforeActive();
}

void BaseModalController::OnOpenFinish() {
    if (_onOpenFinish) _onOpenFinish();
    OnOpenAfterActive();
}

void BaseModalController::Close(std::function<void()> onCloseFinish) {
    closing_ = true;
    if (_animatitonEventHandler) _animatitonEventHandler->onFinish = [this] { OnCloseFinish(); };
    _onCloseFinish = std::move(onCloseFinish);
    OnCloseBeforeActive();
    if (anim) {
        anim->SetTrigger(CloseTrigger);
    } else {
        OnCloseFinish();  // a dialog without animations closes at once
    }
}

void BaseModalController::Dismiss() {
    if (closing_) return;  // already on its way out: a second press must not run its callback again
    if (platform::Button* way = DismissButton()) way->Click();
}

void BaseModalController::OnCloseFinish() {
    if (GetNode().IsDestroyed()) return;  // the closing animation reports its end once
    // The closing dialog's own entry leaves the list (not simply the newest one): closing an older dialog
    // under a newer one must not leave the list pointing at a destroyed copy.
    ModalManager::RemoveModal(*this);
    // The callback may open another dialog or close this one's caller: keep it alive while it runs.
    const std::function<void()> callback = std::move(_onCloseFinish);
    _onCloseFinish = nullptr;
    if (callback) callback();
    OnCloseAfterActive();
    GetNode().Destroy();
}

void BaseModalController::OnDestroy() {
    // A copy destroyed without closing (its scene went away, say) leaves no entry behind.
    ModalManager::RemoveModal(*this);
}

// ---- ConfirmModal ----------------------------------------------------------------------------------

void ConfirmModal::OnCreate() {
    if (_acceptButton) {
        _acceptButton->onClick.Add([this] {
            Close([this] {
                if (_onAcceptFinish) _onAcceptFinish();
            });
        });
    }
    if (_denyButton) {
        _denyButton->onClick.Add([this] {
            Close([this] {
                if (_onDenyFinish) _onDenyFinish();
            });
        });
    }
}

void ConfirmModal::SetValue(const ModalMessage& message, std::function<void()> onAcceptFinish,
                            std::function<void()> onDenyFinish) {
    if (_headerLabel) _headerLabel->SetText(message.Header());
    if (_bodyLabel) _bodyLabel->SetText(message.Body());
    _onAcceptFinish = std::move(onAcceptFinish);
    _onDenyFinish = std::move(onDenyFinish);
}

void ConfirmModal::SetButtonLabelWords(const std::string& accept, const std::string& deny) {
    if (_acceptButtonLabel) _acceptButtonLabel->SetText(accept);
    if (_denyButtonLabel) _denyButtonLabel->SetText(deny);
}

// ---- MessageModal ----------------------------------------------------------------------------------

void MessageModal::OnCreate() {
    if (_closeButton) {
        _closeButton->onClick.Add([this] {
            Close([this] {
                if (_onCloseFinish) _onCloseFinish();
            });
        });
    }
}

void MessageModal::SetValue(const ModalMessage& message, std::function<void()> onCloseFinish) {
    if (_headerLabel) _headerLabel->SetText(message.Header());
    if (_bodyLabel) _bodyLabel->SetText(message.Body());
    _onCloseFinish = std::move(onCloseFinish);
}

// ---- SimpleModal -----------------------------------------------------------------------------------

void SimpleModal::OnCreate() {
    if (_closeButton) _closeButton->onClick.Add([this] { Close(); });
    if (_background) _background->onClick.Add([this] { Close(); });
}
