#pragma once

#include <array>
#include <string_view>

#include "platform/Scene.h"

namespace gallery {

// The pages of the gallery, in tab order. Each page is the node "Gallery/Pages/<name>" and its tab the
// button "Gallery/Frame/Header/Tabs/<name>".
enum class Page { Text, Controls, Layout, Pictures, Board, Motion };
inline constexpr std::array<Page, 6> Pages = {Page::Text,     Page::Controls, Page::Layout,
                                              Page::Pictures, Page::Board,    Page::Motion};
std::string_view PageName(Page page);

// A scene that shows every widget and picture of the engine layer, in the device's language (Japanese, or
// English otherwise): rich text in both languages, buttons, text fields, groups, layouts, a scroll view,
// every picture, the board, a rating-style gauge counted up by timed waits, looping animations with each
// easing curve, and a dialog that opens and closes with its animation. Needs a scene with services.
void Build(platform::Scene& scene);

// The page on show (the Text page at first).
void ShowPage(platform::Scene& scene, Page page);
// Starts or stops the looping animations of the Motion page (they run at first).
void SetMotion(platform::Scene& scene, bool running);
// Opens the dialog; its buttons close it again.
void OpenDialog(platform::Scene& scene);

// Paths of the nodes that the screenshots and tests drive.
namespace paths {
inline constexpr std::string_view Tabs = "Gallery/Frame/Header/Tabs";
inline constexpr std::string_view ClickButton = "Gallery/Pages/Controls/Buttons/Body/Normal";
inline constexpr std::string_view PressedButton = "Gallery/Pages/Controls/Buttons/Body/Pressed";
inline constexpr std::string_view ClickCount = "Gallery/Pages/Controls/Buttons/Body/Count";
inline constexpr std::string_view NameField = "Gallery/Pages/Controls/Input/Body/Name";
inline constexpr std::string_view RoomField = "Gallery/Pages/Controls/Input/Body/Room";
inline constexpr std::string_view OpenDialogButton = "Gallery/Pages/Controls/Dialog/Body/Open";
inline constexpr std::string_view DialogResult = "Gallery/Pages/Controls/Dialog/Body/Result";
inline constexpr std::string_view ScrollView = "Gallery/Pages/Layout/Scroll/Body/View";
inline constexpr std::string_view ScrollValue = "Gallery/Pages/Layout/Scroll/Body/Value";
inline constexpr std::string_view GaugeButton = "Gallery/Pages/Motion/Gauge/Body/CountUp";
inline constexpr std::string_view GaugeLabel = "Gallery/Pages/Motion/Gauge/Body/Label";
inline constexpr std::string_view MotionButton = "Gallery/Pages/Motion/Control/Body/Toggle";
inline constexpr std::string_view Dialog = "Dialog";
inline constexpr std::string_view DialogOk = "Dialog/Panel/Ok";
inline constexpr std::string_view DialogCancel = "Dialog/Panel/Cancel";
}  // namespace paths

}  // namespace gallery
