#pragma once

#include <string>
#include <string_view>

#include "platform/widgets/Graphic.h"

namespace platform {

struct Picture;

// A picture (or, without one, a solid rectangle) in the node's rectangle, tinted by its colour. The fill
// amount (0..1) shows only part of it, for gauges; preserve-aspect fits the picture inside the rectangle
// without stretching; a picture with a border is drawn as nine patches unless slicing is turned off.
class Image : public Graphic {
  public:
    enum class FillOrigin { Left, Right, Bottom, Top };

    Image() = default;
    explicit Image(Color color) : Graphic(color) {}
    // The picture is looked up by path when it is first needed (drawn, measured or asked for) on a node of a
    // scene with services: screens built at start but not shown do not have their pictures drawn.
    explicit Image(std::string picturePath, Color color = Color::White())
        : Graphic(color), picturePath_(std::move(picturePath)) {}

    const Picture* GetPicture() const;
    void SetPicture(const Picture* picture);
    // Looks the picture up by path; a missing path leaves the image without a picture (logged).
    void SetPicture(std::string_view path);

    float FillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    FillOrigin GetFillOrigin() const { return fillOrigin_; }
    void SetFillOrigin(FillOrigin origin);
    bool PreserveAspect() const { return preserveAspect_; }
    void SetPreserveAspect(bool preserve);
    bool Sliced() const { return sliced_; }
    void SetSliced(bool sliced);
    // Resizes the node to the picture's own size.
    void SetNativeSize();

  protected:
    void OnAttached() override;
    void DrawGraphic(Renderer& renderer, Vec2 offset, Color color, bool outline) override;

  private:
    std::string picturePath_;
    // Mutable: the picture at picturePath_ is looked up by the first GetPicture once `lookUp_` is set.
    mutable const Picture* picture_ = nullptr;
    mutable bool lookUp_ = false;
    float fillAmount_ = 1;
    FillOrigin fillOrigin_ = FillOrigin::Left;
    bool preserveAspect_ = false;
    bool sliced_ = true;
};

// A full-rectangle catcher of touches: taps on it go no further. Optionally draws a colour (a dimmed backdrop
// behind a dialog, say); it is invisible by default.
class TouchBlocker : public Graphic {
  public:
    TouchBlocker() : Graphic(Color::Clear()) {}
    explicit TouchBlocker(Color color) : Graphic(color) {}

  protected:
    bool OnPointerDown(const PointerEvent&) override { return true; }
    bool OnScroll(Vec2) override { return true; }
    void DrawGraphic(Renderer& renderer, Vec2 offset, Color color, bool outline) override;
};

}  // namespace platform
