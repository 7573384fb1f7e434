/*
 * Builds the shell's common widgets as child nodes with components attached, and fits their text
 * to the space layout gives it. The builders hand back references or pointers to what they added,
 * for the caller to adjust further. The fitting components work later, in OnLayout, on the Text of
 * their own node. Both remember what they last measured, so a repeated layout with nothing changed
 * costs only a comparison.
 */
#include "shell/Ui.h"

#include <algorithm>
#include <cmath>

#include "base/Utf8.h"
#include "platform/Scene.h"
#include "shell/DataManagerComponent.h"

namespace Ui {

namespace {
constexpr float CaptionInset = 10;  // keeps a caption clear of a button's rounded ends
}  // namespace

platform::Node& Stretched(platform::Node& parent, std::string name, platform::Padding insets) {
    return parent.AddChild(std::move(name)).Stretch(insets);
}

platform::Image& Fill(platform::Node& node, platform::Color color, std::string_view picture) {
    auto& image = node.AddComponent<platform::Image>(color);
    if (!picture.empty()) image.SetPicture(picture);
    return image;
}

platform::Text& Label(platform::Node& parent, std::string name, std::string text, float fontSize,
                      platform::Color color, platform::Alignment alignment) {
    platform::Node& node = parent.AddChild(std::move(name));
    return node.AddComponent<platform::Text>(std::move(text), fontSize, color, alignment);
}

platform::Text& LocalizedLabel(platform::Node& parent, std::string name, Const::LocalizeKey key,
                               float fontSize, platform::Color color, platform::Alignment alignment) {
    platform::Text& label = Label(parent, std::move(name), DataManagerComponent::Texts().GetText(key),
                                  fontSize, color, alignment);
    label.GetNode().AddComponent<LocalizeText>(key);
    return label;
}

CaptionButton RoundButton(platform::Node& parent, std::string name, std::string caption, platform::Color face,
                          platform::Color textColor, float fontSize) {
    CaptionButton parts;
    parts.node = &parent.AddChild(std::move(name));
    Fill(*parts.node, face, "UI/RoundRect");
    parts.button = &parts.node->AddComponent<platform::Button>();
    platform::Node& label = Stretched(*parts.node, "Label", {CaptionInset, CaptionInset, 0, 0});
    parts.label = &label.AddComponent<platform::Text>(std::move(caption), fontSize, textColor);
    parts.label->SetBold(true);
    label.AddComponent<FitOneLine>(fontSize);
    return parts;
}

CaptionButton LocalizedButton(platform::Node& parent, std::string name, Const::LocalizeKey key,
                              platform::Color face, platform::Color textColor, float fontSize) {
    CaptionButton parts = RoundButton(parent, std::move(name), DataManagerComponent::Texts().GetText(key),
                                      face, textColor, fontSize);
    parts.label->GetNode().AddComponent<LocalizeText>(key);
    return parts;
}

void FitOneLine::OnLayout() {
    auto* text = GetComponent<platform::Text>();
    // Leaves before anything is remembered, so a later layout with services still does the
    // measuring.
    if (!text || !GetScene().HasServices()) return;
    const float width = GetNode().Size().x;
    const float scale = text->MeasuringScale();
    if (text->GetText() == measuredText && width == measuredWidth && scale == measuredScale) return;
    measuredText = text->GetText();
    measuredWidth = width;
    measuredScale = scale;
    // Measuring starts from the full size again, so a shorter text or a wider node can undo an
    // earlier shrink.
    text->SetFontSize(fontSize);
    const std::string plain = text->PlainText();
    if (width <= 0) return;
    const bool oneLine = plain.find('\n') == std::string::npos;
    float needed = 0;
    // The widest line decides. With <= an empty text still takes one pass and measures as a single
    // empty line.
    for (size_t start = 0; start <= plain.size();) {
        const size_t end = std::min(plain.find('\n', start), plain.size());
        needed = std::max(needed, text->MeasureLine(std::string_view(plain).substr(start, end - start)));
        start = end + 1;
    }
    // A little to spare: at another pixel scale the glyphs round to slightly different widths.
    const float room = width * 0.96f;
    if (needed <= room) return;
    const float smallest = fontSize * smallestShare;
    // Shrinks in proportion, rounded down to a half point: size 40, room 192 and needed 300 give
    // 25.6, so 25.5, unless the floor is higher.
    float size = std::max(smallest, std::floor(fontSize * room / needed * 2) / 2);
    text->SetFontSize(size);
    // The steps below measure the whole text as one line, so text with line breaks keeps the
    // proportional size.
    if (!oneLine) return;
    // Glyphs round to whole pixels: a line the proportional size leaves too wide steps down to the floor
    // before anything is cut.
    while (size > smallest && text->MeasureLine(plain) > room) {
        size = std::max(smallest, size - 0.5f);
        text->SetFontSize(size);
    }
    if (!ellipsis || text->MeasureLine(plain) <= room) return;
    std::string cut = plain;
    while (!cut.empty() && text->MeasureLine(cut + "…") > room) {
        // Drops one whole grapheme at a time, so an accented letter or joined emoji is never
        // split; at worst only the ellipsis remains.
        cut = std::string(Utf8::FirstGraphemes(cut, Utf8::CountGraphemes(cut) - 1));
    }
    // The cut string comes from the plain text, so its characters must not be read as markup.
    text->SetRichText(false);
    text->SetText(cut + "…");
    // Remembers the shortened text, or the next layout would take it for a new one and fit it
    // again.
    measuredText = text->GetText();
}

void NameLabel(platform::Text& label, float size) {
    // A name is shown literally, so markup characters in it stay visible.
    label.SetRichText(false);
    label.GetNode().AddComponent<FitOneLine>(size, true);
}

void FitTextHeight::OnLayout() {
    auto* text = GetComponent<platform::Text>();
    if (!text || !GetScene().HasServices()) return;
    const float width = GetNode().Size().x;
    if (text->GetText() == measuredText && width == measuredWidth) return;
    measuredText = text->GetText();
    measuredWidth = width;
    // Only the height changes; the width stays as remembered, so the layout that follows stops at
    // the check above.
    GetNode().SetSize({width, text->PreferredSize().y + padding});
}

}  // namespace Ui
