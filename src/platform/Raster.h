#pragma once

#include <string_view>
#include <vector>

#include "platform/Math.h"

struct SDL_Surface;

namespace platform {

class Fonts;

// A small anti-aliased painter for the pictures drawn at start-up. Pixel coordinates, y down. Shapes are
// polygons (several contours combine by the even-odd rule, so a contour inside another cuts a hole), filled
// with a colour or a vertical gradient.
class Raster {
  public:
    struct Paint {
        Color top;
        Color bottom;
        float y0 = 0;  // the gradient runs from `top` at y0 to `bottom` at y1
        float y1 = 0;

        Paint(Color c) : top(c), bottom(c) {}
        Paint(Color a, Color b, float from, float to) : top(a), bottom(b), y0(from), y1(to) {}
    };
    using Contour = std::vector<Vec2>;

    Raster(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    void Fill(const std::vector<Contour>& contours, const Paint& paint);
    void FillPolygon(const Contour& points, const Paint& paint) { Fill({points}, paint); }
    void FillCircle(Vec2 center, float radius, const Paint& paint);
    void FillRing(Vec2 center, float outer, float inner, const Paint& paint);
    void FillRoundRect(Rect r, float radius, const Paint& paint);
    // A stroke along the points (round joins and ends).
    void Stroke(const Contour& points, float width, Color color, bool closed = false);
    // Text centred (by its ink) on `center`.
    void DrawText(Fonts& fonts, bool bold, int pixelSize, std::string_view utf8, Vec2 center, Color color);

    // Shapes to build with.
    static Contour Circle(Vec2 center, float radius, int segments = 0);
    static Contour RoundRect(Rect r, float radius);
    // Points of a star with `points` tips.
    static Contour Star(Vec2 center, float outer, float inner, int points, float rotationDegrees = -90);
    // Grows a convex polygon outwards by `d` pixels (negative shrinks it).
    static Contour Inset(const Contour& polygon, float d);

    // A new ARGB8888 surface with straight alpha; the caller frees it.
    SDL_Surface* ToSurface() const;

  private:
    void Blend(int x, int y, float coverage, const Paint& paint);

    int width_;
    int height_;
    std::vector<float> pixels_;  // premultiplied RGBA
};

}  // namespace platform
