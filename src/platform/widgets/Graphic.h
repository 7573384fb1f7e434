#pragma once

#include "platform/Component.h"
#include "platform/Math.h"

namespace platform {

// Base of everything that draws on its node's rectangle: a colour (with alpha), and whether taps on it stop
// here (a raycast target) or pass to whatever lies beneath.
class Graphic : public Component {
  public:
    Color GetColor() const { return color_; }
    void SetColor(Color color);
    float Alpha() const { return color_.a; }
    void SetAlpha(float alpha) { SetColor(color_.WithAlpha(alpha)); }
    // A second colour multiplied in; buttons use it for their pressed and disabled looks.
    Color Tint() const { return tint_; }
    void SetTint(Color tint);
    bool IsRaycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool target);

  protected:
    explicit Graphic(Color color = Color::White(), bool raycastTarget = true)
        : color_(color), raycastTarget_(raycastTarget) {}

    bool IsHitTarget() const override { return raycastTarget_; }
    // Draws the outline copies (when the node has an Outline) and then the graphic itself.
    void Draw(Renderer& renderer) final;
    // Draws the graphic moved by `offset` (layout units) in `color` (already tinted, with group opacity).
    // `outline` is true for the copies an Outline draws (then `color` is the outline's colour).
    virtual void DrawGraphic(Renderer& renderer, Vec2 offset, Color color, bool outline) = 0;
    // Called when the colour changes; labels re-rasterise when the hue changes.
    virtual void OnColorChanged() {}

    Color color_;
    Color tint_ = Color::White();
    bool raycastTarget_;
};

// Draws copies of the node's graphic shifted by (±x, ±y) of `distance` in `color` behind it.
class Outline : public Component {
  public:
    Outline() = default;
    Outline(Color color, Vec2 distance) : color_(color), distance_(distance) {}

    Color GetColor() const { return color_; }
    void SetColor(Color color);
    Vec2 Distance() const { return distance_; }
    void SetDistance(Vec2 distance);

  private:
    Color color_{0, 0, 0, 0.5f};
    Vec2 distance_{1, -1};
};

}  // namespace platform
