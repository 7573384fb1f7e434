/*
 * Finds the tray piece's button when none was assigned, and switches it.
 */
#include "online/PutPiece.h"

#include "platform/Node.h"

void PutPiece::OnCreate() {
    if (!button) button = GetComponent<platform::Button>();
}

void PutPiece::SetInteractive(bool value) {
    if (button) button->SetInteractable(value);
}
