#pragma once

#include <string>
#include <string_view>

#include "platform/Math.h"
#include "platform/Node.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "shell/LocalizeData.h"

// The look of the app's screens and dialogs, and small builders for the widgets they are made of.
namespace Ui {

namespace Colors {
inline constexpr platform::Color Night{0.090f, 0.114f, 0.196f};       // screen background
inline constexpr platform::Color NightLight{0.161f, 0.204f, 0.329f};  // raised areas on the background
inline constexpr platform::Color Moon{0.949f, 0.820f, 0.420f};        // gold accents, primary buttons
inline constexpr platform::Color Cream{0.984f, 0.957f, 0.894f};       // dialog panels
inline constexpr platform::Color Ink{0.169f, 0.106f, 0.055f};         // text on light surfaces
inline constexpr platform::Color Mist{0.855f, 0.878f, 0.941f};        // text on the night background
inline constexpr platform::Color Muted{0.478f, 0.459f, 0.427f};       // secondary text, deny buttons
inline constexpr platform::Color Danger{0.816f, 0.204f, 0.173f};      // surrender
inline constexpr platform::Color Backdrop{0, 0, 0, 0.55f};            // behind dialogs
}  // namespace Colors

// A child stretched over its whole parent.
platform::Node& Stretched(platform::Node& parent, std::string name, platform::Padding insets = {});

// A solid or picture-filled rectangle.
platform::Image& Fill(platform::Node& node, platform::Color color, std::string_view picture = {});

// A label on its own child node.
platform::Text& Label(platform::Node& parent, std::string name, std::string text, float fontSize,
                      platform::Color color,
                      platform::Alignment alignment = platform::Alignment::MiddleCenter);

// A label whose text comes from the text table when it starts (the given key's text in the device language).
platform::Text& LocalizedLabel(platform::Node& parent, std::string name, Const::LocalizeKey key,
                               float fontSize, platform::Color color,
                               platform::Alignment alignment = platform::Alignment::MiddleCenter);

// A rounded button with a caption; the caption is the child "Label", kept on one line inside the button's
// rounded ends (FitOneLine).
struct CaptionButton {
    platform::Node* node = nullptr;
    platform::Button* button = nullptr;
    platform::Text* label = nullptr;
};
CaptionButton RoundButton(platform::Node& parent, std::string name, std::string caption, platform::Color face,
                          platform::Color textColor, float fontSize = 34);
// The same with a caption from the text table.
CaptionButton LocalizedButton(platform::Node& parent, std::string name, Const::LocalizeKey key,
                              platform::Color face, platform::Color textColor, float fontSize = 34);

// Keeps each line of its label on one line within the node's width: a text too wide for the size it was
// given is drawn smaller (down to `smallest` of it, 60 percent unless told) instead of running into the
// edges or breaking inside a word. A caption of several lines ("Move 23\nWerewolf" on the end seal) is sized
// by its widest line.
class FitOneLine : public platform::Component {
  public:
    explicit FitOneLine(float size, bool cutWithEllipsis = false, float smallest = 0.6f)
        : fontSize(size), ellipsis(cutWithEllipsis), smallestShare(smallest) {}
    float fontSize;  // the size the text has when it fits
    // A one-line text still too wide at the smallest size: cut between characters and end in "…" (for
    // names).
    bool ellipsis;
    float smallestShare;

  protected:
    void OnLayout() override;

  private:
    std::string measuredText;
    float measuredWidth = -1;
    float measuredScale = -1;  // glyph widths round differently at each pixel scale
};

// Makes `label` show a player's name: as plain text, never as markup (a name typed "<b>x" shows as typed,
// and a peer's name cannot resize or recolour its label), on one line, drawn smaller and then cut with "…"
// to fit (FitOneLine).
void NameLabel(platform::Text& label, float size);

// Keeps its node as high as its label's text at the node's width (for text in scrolled pages).
class FitTextHeight : public platform::Component {
  public:
    float padding = 0;

  protected:
    void OnLayout() override;

  private:
    std::string measuredText;
    float measuredWidth = -1;
};

}  // namespace Ui
