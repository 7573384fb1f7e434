#include "online/ReconnectingMark.h"

#include "online/RoomManager.h"
#include "shell/Ui.h"

ReconnectingMark& ReconnectingMark::Build(platform::Node& screenRoot) {
    platform::Node& holder = Ui::Stretched(screenRoot, "ReconnectingMark");
    auto& component = holder.AddComponent<ReconnectingMark>();
    // At the foot of the screen, below the last row of the match screen and the matching screen's button,
    // where it covers nothing.
    platform::Node& mark = holder.AddChild("Mark").Place({0.5f, 0}, {0, 48}, {280, 56});
    Ui::Fill(mark, Ui::Colors::NightLight, "UI/RoundRect").SetRaycastTarget(false);
    Ui::LocalizedLabel(mark, "Label", Const::LocalizeKey::Reconnecting, 28, Ui::Colors::Moon)
        .GetNode()
        .Stretch();
    mark.SetActive(false);
    component.mark = &mark;
    return component;
}

void ReconnectingMark::OnUpdate(float) {
    const bool shown = RoomManager::IsResuming();
    if (mark && mark->ActiveSelf() != shown) mark->SetActive(shown);
}
