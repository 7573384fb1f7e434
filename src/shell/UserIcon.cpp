/*
 * Finds the picture and outline on its own node at creation; SetIcon repeats the image lookup when
 * called earlier.
 */
#include "shell/UserIcon.h"

#include "platform/Node.h"

void UserIcon::OnCreate() {
    icon = GetComponent<platform::Image>();
    outline = GetComponent<platform::Outline>();
    if (outline) outline->SetDistance(distance);
}

void UserIcon::SetIcon(const platform::Picture* userIcon) {
    if (!icon) icon = GetComponent<platform::Image>();
    if (icon) icon->SetPicture(userIcon);
}
