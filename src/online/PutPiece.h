#pragma once

#include <cstdint>

#include "base/Event.h"
#include "platform/Component.h"
#include "platform/widgets/Button.h"

// One piece button of the layout screen's tray. A piece that stands on the board cannot be touched.
class PutPiece : public platform::Component {
  public:
    bool Interactive() const { return button && button->Interactable(); }
    platform::Event<>& OnClick() { return button->onClick; }
    void SetInteractive(bool value);

    // The piece kind, Villager (0) to Teller (5).
    int32_t id = -1;
    // The button on the same node; taken when the component is created unless set before.
    platform::Button* button = nullptr;

  protected:
    void OnCreate() override;
};
