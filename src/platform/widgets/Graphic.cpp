/*
 * Keeps the colours of drawn widgets and their outlines, marking them dirty when a value really
 * changes. Draw multiplies colour, tint and the renderer's opacity, draws nothing when the result
 * is fully transparent, and otherwise passes it to the subclass's DrawGraphic.
 */
#include "platform/widgets/Graphic.h"

#include "platform/Node.h"
#include "platform/Renderer.h"

namespace platform {

void Graphic::SetColor(Color color) {
    if (color == color_) return;
    // A change of alpha alone does not call OnColorChanged, so fading a label does not rasterise
    // it again.
    const bool hueChanged = color.r != color_.r || color.g != color_.g || color.b != color_.b;
    color_ = color;
    if (hueChanged) OnColorChanged();
    MarkDirty();
}

void Graphic::SetTint(Color tint) {
    if (tint == tint_) return;
    tint_ = tint;
    MarkDirty();
}

void Graphic::SetRaycastTarget(bool target) {
    raycastTarget_ = target;
}

void Graphic::Draw(Renderer& renderer) {
    const Color own = color_ * tint_;
    const float opacity = renderer.Opacity();
    if (own.a * opacity <= 0.f) return;
    if (const Outline* outline = GetComponent<Outline>(); outline && outline->IsEnabled()) {
        const Vec2 d = outline->Distance();
        Color c = outline->GetColor();
        // The outline fades with its graphic: alphas of 0.5 for outline and graphic under opacity
        // 0.5 give 0.125.
        c.a *= own.a * opacity;
        for (Vec2 offset : {Vec2{d.x, d.y}, Vec2{d.x, -d.y}, Vec2{-d.x, d.y}, Vec2{-d.x, -d.y}}) {
            DrawGraphic(renderer, offset, c, true);
        }
    }
    DrawGraphic(renderer, {0, 0}, own.WithAlpha(own.a * opacity), false);
}

void Outline::SetColor(Color color) {
    if (color == color_) return;
    color_ = color;
    MarkDirty();
}

void Outline::SetDistance(Vec2 distance) {
    if (distance == distance_) return;
    distance_ = distance;
    MarkDirty();
}

}  // namespace platform
