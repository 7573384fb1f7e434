#pragma once

#include <string>

#include "platform/widgets/Graphic.h"
#include "platform/widgets/RichText.h"

struct SDL_Texture;

namespace platform {

// A text label. Rich text (on by default) understands <b>, <size=N> and <color=#RRGGBB>; '\n' breaks lines,
// and long lines wrap at the rectangle's width (between words, or between any two Japanese characters). The
// text is rasterised into one texture when it, its style or its width changes, never per frame; moving,
// scaling or fading the label reuses the texture.
class Text : public Graphic {
  public:
    static constexpr Color DefaultColor{0.196f, 0.196f, 0.196f, 1};

    Text() : Graphic(DefaultColor, false) {}
    explicit Text(std::string text, float fontSize = 32, Color color = DefaultColor,
                  Alignment alignment = Alignment::MiddleCenter)
        : Graphic(color, false), text_(std::move(text)), fontSize_(fontSize), alignment_(alignment) {}
    ~Text() override;

    const std::string& GetText() const { return text_; }
    void SetText(std::string text);
    float FontSize() const { return fontSize_; }
    void SetFontSize(float size);
    bool Bold() const { return bold_; }
    void SetBold(bool bold);
    Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Alignment alignment);
    bool RichText() const { return richText_; }
    void SetRichText(bool rich);
    bool Wrap() const { return wrap_; }
    void SetWrap(bool wrap);
    float LineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float factor);
    // Centres what the glyphs cover, not their line box, in the rectangle (whatever the alignment): a lone
    // mark such as "‹" sits low in its line and beside its advance.
    bool InkCentred() const { return inkCentred_; }
    void SetInkCentred(bool centred);

    // The styled runs the text consists of.
    std::vector<TextRun> Runs() const;
    // The text without its tags.
    std::string PlainText() const;
    // Size of the laid-out text in layout units (needs the app's fonts).
    Vec2 PreferredSize();
    // The pixel scale PreferredSize measures at: the scale of the last draw, or the scene's before any.
    float MeasuringScale() const;
    // Width of one line of `utf8` in this label's base style, in layout units (needs the app's fonts).
    float MeasureLine(std::string_view utf8);
    // The lines the text wraps into at the node's width, without tags and trailing spaces.
    std::vector<std::string> LaidOutLines();
    // How many times the label has been rasterised.
    int RasterCount() const { return rasterCount_; }
    // Where the rasterised text sits in the node's rectangle (local units); empty before the first draw.
    Rect TextBounds() const { return textBounds_; }

  protected:
    void OnColorChanged() override { stale_ = true; }
    void DrawGraphic(Renderer& renderer, Vec2 offset, Color color, bool outline) override;

  private:
    void Changed();
    void Rasterise(Renderer& renderer, float widthUnits);
    void ReleaseTextures();

    std::string text_;
    float fontSize_ = 32;
    bool bold_ = false;
    Alignment alignment_ = Alignment::MiddleCenter;
    bool richText_ = true;
    bool wrap_ = true;
    float lineSpacing_ = 1;
    bool inkCentred_ = false;

    bool stale_ = true;
    float rasterWidth_ = -1;
    float rasterScale_ = 0;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* mask_ = nullptr;  // white copy for outlines
    Vec2 textureSize_;             // layout units
    Rect textBounds_;
    Vec2 inkCentre_;  // layout units from the texture's lower-left corner
    int rasterCount_ = 0;
    float lastScale_ = 1;
    bool drawn_ = false;
};

}  // namespace platform
