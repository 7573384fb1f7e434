#pragma once

#include <functional>
#include <string>

#include "platform/Animator.h"
#include "platform/Component.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Text.h"
#include "shell/AnimationRelays.h"

// The header and body of a message or confirmation dialog.
class ModalMessage {
  public:
    ModalMessage() = default;
    ModalMessage(std::string headerText, std::string bodyText)
        : header(std::move(headerText)), body(std::move(bodyText)) {}

    const std::string& Header() const { return header; }
    void Header(std::string value) { header = std::move(value); }
    const std::string& Body() const { return body; }
    void Body(std::string value) { body = std::move(value); }

  private:
    std::string header;
    std::string body;
};

// An open dialog.
class IModal {
  public:
    virtual ~IModal() = default;
    virtual void Open(std::function<void()> onOpenFinish = {}) = 0;
    virtual void Close(std::function<void()> onCloseFinish = {}) = 0;
    // What Escape or a phone's back key does to the top dialog: takes its way out (deny, close) as a tap
    // would. A dialog without one (the busy notice) stays.
    virtual void Dismiss() = 0;
};

// The open/close protocol of every dialog. A fresh copy plays its opening animation by itself; Close plays
// the closing one. Only when that has ended does the dialog leave the manager's list, run the caller's
// callback and destroy its copy. The animations report their ends through the relay on the dialog's node.
class BaseModalController : public platform::Component, public IModal {
  public:
    // The animator trigger that plays the closing animation.
    static constexpr const char* CloseTrigger = "Close";

    void Open(std::function<void()> onOpenFinish = {}) override;
    void Close(std::function<void()> onCloseFinish = {}) override;
    void Dismiss() override;

    platform::Animator* anim = nullptr;
    AnimationEventHandler* _animatitonEventHandler = nullptr;

  protected:
    void OnDestroy() override;
    virtual void OnOpenBeforeActive() {}
    virtual void OnOpenAfterActive() {}
    virtual void OnCloseBeforeActive() {}
    virtual void OnCloseAfterActive() {}
    // The button Dismiss presses; null for none.
    virtual platform::Button* DismissButton() { return nullptr; }

    std::function<void()> _onOpenFinish;
    std::function<void()> _onCloseFinish;

  private:
    void OnOpenFinish();
    void OnCloseFinish();

    bool closing_ = false;
};

// Two buttons: accept and deny, each closing the dialog and then running its callback.
class ConfirmModal : public BaseModalController {
  public:
    void SetValue(const ModalMessage& message, std::function<void()> onAcceptFinish = {},
                  std::function<void()> onDenyFinish = {});
    void SetButtonLabelWords(const std::string& accept, const std::string& deny);

    platform::Text* _headerLabel = nullptr;  // may be absent
    platform::Text* _bodyLabel = nullptr;
    platform::Text* _acceptButtonLabel = nullptr;
    platform::Text* _denyButtonLabel = nullptr;
    platform::Button* _acceptButton = nullptr;
    platform::Button* _denyButton = nullptr;
    std::function<void()> _onAcceptFinish;
    std::function<void()> _onDenyFinish;

  protected:
    void OnCreate() override;
    platform::Button* DismissButton() override { return _denyButton; }
};

// One button that closes the dialog and then runs the caller's callback.
class MessageModal : public BaseModalController {
  public:
    void SetValue(const ModalMessage& message, std::function<void()> onCloseFinish = {});

    platform::Text* _headerLabel = nullptr;
    platform::Text* _bodyLabel = nullptr;
    platform::Button* _closeButton = nullptr;
    // The caller's callback (the protocol's own close callback is a separate field).
    std::function<void()> _onCloseFinish;

  protected:
    void OnCreate() override;
    platform::Button* DismissButton() override { return _closeButton; }
};

// Fixed content with a close button; a tap on the background beside the content closes it too.
class SimpleModal : public BaseModalController {
  public:
    platform::Button* _closeButton = nullptr;
    platform::Button* _background = nullptr;

  protected:
    void OnCreate() override;
    platform::Button* DismissButton() override { return _closeButton; }
};
