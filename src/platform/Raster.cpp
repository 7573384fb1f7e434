/*
 * Paints anti-aliased shapes and text into a float buffer and converts the result to an SDL
 * surface. The shape helpers build contours, Fill turns contours into coverage per pixel one row
 * at a time, and Blend lays the paint over what is already there, so later calls cover earlier
 * ones. Text skips the contours and uses the alpha of rendered glyphs as coverage. Colours stay
 * premultiplied while painting, and ToSurface divides the alpha out again at the end.
 */
#include "platform/Raster.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Fonts.h"

namespace platform {

namespace {
constexpr int SubRows = 4;  // vertical samples per pixel; horizontal coverage is exact
}

Raster::Raster(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height) * 4, 0.f) {}

// Ignores pixels outside the raster, so DrawText can pass glyph positions that hang over the edge.
void Raster::Blend(int x, int y, float coverage, const Paint& paint) {
    if (coverage <= 0 || x < 0 || y < 0 || x >= width_ || y >= height_) return;
    coverage = std::min(coverage, 1.f);
    Color c = paint.top;
    // Equal ends mean a flat colour and would divide by zero below. Otherwise the gradient is
    // sampled at the pixel's centre: from 0 to 4, row 0 gets t = 0.125 and row 3 gets 0.875.
    if (paint.y1 != paint.y0) {
        const float t =
            std::clamp((static_cast<float>(y) + 0.5f - paint.y0) / (paint.y1 - paint.y0), 0.f, 1.f);
        c = Lerp(paint.top, paint.bottom, t);
    }
    // Source-over with premultiplied colour: white at half coverage on opaque black gives 0.5 in
    // each colour channel and keeps alpha at 1.
    const float a = c.a * coverage;
    float* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(x)) *
                        4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void Raster::Fill(const std::vector<Contour>& contours, const Paint& paint) {
    // Starting from the opposite extremes leaves y0 past y1 when there are no points, so the row
    // loop does not run.
    float top = static_cast<float>(height_), bottom = 0;
    for (const Contour& c : contours) {
        for (const Vec2& p : c) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    const int y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(bottom)));
    // Crossings are clamped to width_, so a span ending at the right edge touches index width_;
    // the extra room keeps that write in bounds.
    std::vector<float> coverage(static_cast<std::size_t>(width_) + 2, 0.f);
    std::vector<float> crossings;
    for (int y = y0; y <= y1; ++y) {
        std::fill(coverage.begin(), coverage.end(), 0.f);
        bool any = false;
        for (int s = 0; s < SubRows; ++s) {
            const float sy = static_cast<float>(y) + (static_cast<float>(s) + 0.5f) / SubRows;
            crossings.clear();
            for (const Contour& c : contours) {
                for (std::size_t i = 0; i < c.size(); ++i) {
                    const Vec2 a = c[i], b = c[(i + 1) % c.size()];
                    // Half-open test: an edge owns its end with the smaller y but not the other. A
                    // vertex exactly on the sample line is then counted once where the outline
                    // passes through, and horizontal edges never match, so the division below
                    // cannot be by zero.
                    if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                        crossings.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
                    }
                }
            }
            std::sort(crossings.begin(), crossings.end());
            // Even-odd filling: sorted crossings are taken in pairs. A ring cut at 5, 7, 13 and 15
            // fills 5 to 7 and 13 to 15 and leaves the hole between them.
            for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
                const float xa = std::clamp(crossings[k], 0.f, static_cast<float>(width_));
                const float xb = std::clamp(crossings[k + 1], 0.f, static_cast<float>(width_));
                if (xb <= xa) continue;
                any = true;
                const int ia = static_cast<int>(xa), ib = static_cast<int>(xb);
                const float w = 1.f / SubRows;
                if (ia == ib) {
                    coverage[static_cast<std::size_t>(ia)] += (xb - xa) * w;
                    continue;
                }
                // The end pixels get the part of them the span covers, those between get the full
                // sample weight. A span from 2.25 to 4.5 adds 0.1875 to pixel 2, 0.25 to pixel 3
                // and 0.125 to pixel 4.
                coverage[static_cast<std::size_t>(ia)] += (static_cast<float>(ia + 1) - xa) * w;
                for (int x = ia + 1; x < ib; ++x) coverage[static_cast<std::size_t>(x)] += w;
                coverage[static_cast<std::size_t>(ib)] += (xb - static_cast<float>(ib)) * w;
            }
        }
        if (!any) continue;
        for (int x = 0; x < width_; ++x) Blend(x, y, coverage[static_cast<std::size_t>(x)], paint);
    }
}

Raster::Contour Raster::Circle(Vec2 center, float radius, int segments) {
    // Larger circles get more segments so they stay smooth: radius 40 gives 60, while radius 10
    // falls back to the minimum of 24.
    if (segments <= 0) segments = std::max(24, static_cast<int>(radius * 1.5f));
    Contour points;
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(segments);
        points.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
    }
    return points;
}

Raster::Contour Raster::RoundRect(Rect r, float radius) {
    // Limited to half the shorter side so that corners cannot overlap: a 10 by 4 rectangle asked
    // for radius 5 gets 2.
    radius = std::min({radius, r.Width() / 2, r.Height() / 2});
    Contour points;
    // Top right, bottom right, bottom left, top left. The order must match the start angles below,
    // which advance a quarter turn per corner from straight up; the straight sides are the joins
    // between one arc's last point and the next arc's first.
    const Vec2 centers[4] = {{r.max.x - radius, r.min.y + radius},
                             {r.max.x - radius, r.max.y - radius},
                             {r.min.x + radius, r.max.y - radius},
                             {r.min.x + radius, r.min.y + radius}};
    const int steps = std::max(4, static_cast<int>(radius / 2));
    for (int corner = 0; corner < 4; ++corner) {
        const float start =
            -std::numbers::pi_v<float> / 2 + static_cast<float>(corner) * std::numbers::pi_v<float> / 2;
        for (int i = 0; i <= steps; ++i) {
            const float a =
                start + std::numbers::pi_v<float> / 2 * static_cast<float>(i) / static_cast<float>(steps);
            points.push_back(
                {centers[corner].x + radius * std::cos(a), centers[corner].y + radius * std::sin(a)});
        }
    }
    return points;
}

Raster::Contour Raster::Star(Vec2 center, float outer, float inner, int tips, float rotationDegrees) {
    Contour points;
    for (int i = 0; i < tips * 2; ++i) {
        // Tips and notches alternate at half the tip spacing, 36 degrees apart for five tips. With
        // y down, a rotation of -90 puts the first tip at the top.
        const float a = (rotationDegrees + 180.f * static_cast<float>(i) / static_cast<float>(tips)) *
                        std::numbers::pi_v<float> / 180.f;
        const float r = i % 2 == 0 ? outer : inner;
        points.push_back({center.x + r * std::cos(a), center.y + r * std::sin(a)});
    }
    return points;
}

Raster::Contour Raster::Inset(const Contour& polygon, float d) {
    // Move each edge along its outward normal and intersect neighbouring edges again.
    const std::size_t n = polygon.size();
    float area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = polygon[i], b = polygon[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    // The sign of the area tells which way the points run, so the normals point outwards for
    // either winding.
    const float orientation = area > 0 ? 1.f : -1.f;
    std::vector<std::pair<Vec2, Vec2>> lines;
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = polygon[i], b = polygon[(i + 1) % n];
        // The lower bound keeps a repeated point from dividing by zero; its direction becomes zero
        // and the parallel case below handles it.
        const Vec2 dir = (b - a) / std::max(1e-6f, (b - a).Length());
        const Vec2 normal = Vec2{dir.y, -dir.x} * orientation;
        lines.push_back({a + normal * d, dir});
    }
    Contour out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [p1, d1] = lines[(i + n - 1) % n];
        const auto& [p2, d2] = lines[i];
        const float cross = d1.x * d2.y - d1.y * d2.x;
        // Parallel neighbours have no single intersection. For two edges on one line, the moved
        // start of the second is already the right corner.
        if (std::abs(cross) < 1e-6f) {
            out.push_back(p2);
            continue;
        }
        const Vec2 diff = p2 - p1;
        // Finds where the previous moved edge meets this one. For a square from 0 to 10 with d =
        // 2, the first corner comes out at (-2, -2).
        const float t = (diff.x * d2.y - diff.y * d2.x) / cross;
        out.push_back(p1 + d1 * t);
    }
    return out;
}

void Raster::FillCircle(Vec2 center, float radius, const Paint& paint) {
    FillPolygon(Circle(center, radius), paint);
}

void Raster::FillRing(Vec2 center, float outer, float inner, const Paint& paint) {
    Fill({Circle(center, outer), Circle(center, inner)}, paint);
}

void Raster::FillRoundRect(Rect r, float radius, const Paint& paint) {
    FillPolygon(RoundRect(r, radius), paint);
}

void Raster::Stroke(const Contour& points, float width, Color color, bool closed) {
    // Also protects the count below, where size() - 1 would wrap around for an empty list. A
    // single point has no segments and becomes a round dot.
    if (points.empty()) return;
    const float half = width / 2;
    // Overlaps would blend twice: draw the stroke into its own coverage layer first.
    Raster layer(width_, height_);
    const std::size_t segments = closed ? points.size() : points.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Vec2 a = points[i], b = points[(i + 1) % points.size()];
        const Vec2 dir = (b - a) / std::max(1e-6f, (b - a).Length());
        const Vec2 n{-dir.y * half, dir.x * half};
        layer.FillPolygon({a + n, b + n, b - n, a - n}, Color::White());
    }
    // Discs at every point fill the wedges between segments and round the ends.
    for (const Vec2& p : points) layer.FillCircle(p, half, Color::White());
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float a = layer.pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                           static_cast<std::size_t>(x)) *
                                              4 +
                                          3];
            // The colour is applied once per pixel from the finished layer, so a half-transparent
            // stroke stays at half where its pieces overlap instead of reaching 75%.
            Blend(x, y, a, color);
        }
    }
}

void Raster::DrawText(Fonts& fonts, bool bold, int pixelSize, std::string_view utf8, Vec2 center,
                      Color color) {
    // White is a placeholder, since only the alpha is read. The loops below take each pixel as 32
    // bits with alpha in the top byte, so Render has to return such a surface.
    SDL_Surface* glyphs = fonts.Render(bold, pixelSize, utf8, Color::White());
    if (!glyphs) return;
    // The ink's bounds (the glyph box has room for ascenders and descenders the text may not use).
    int minX = glyphs->w, minY = glyphs->h, maxX = -1, maxY = -1;
    for (int y = 0; y < glyphs->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(glyphs->pixels) + y * glyphs->pitch);
        for (int x = 0; x < glyphs->w; ++x) {
            // Very faint pixels do not count towards the bounds, so a soft fringe cannot shift the
            // centring; they are still drawn below.
            if ((row[x] >> 24) > 8) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // Text without ink, such as a space, leaves maxX at -1 and draws nothing.
    if (maxX >= minX) {
        // minX + maxX + 1 is twice the ink's centre. Ink in columns 2 to 5 has its centre at 4, so
        // for center.x = 20 the glyph box starts at 16.
        const int ox = static_cast<int>(std::lround(center.x - static_cast<float>(minX + maxX + 1) / 2));
        const int oy = static_cast<int>(std::lround(center.y - static_cast<float>(minY + maxY + 1) / 2));
        for (int y = 0; y < glyphs->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(glyphs->pixels) +
                                                              y * glyphs->pitch);
            for (int x = 0; x < glyphs->w; ++x)
                Blend(ox + x, oy + y, static_cast<float>(row[x] >> 24) / 255.f, color);
        }
    }
    SDL_FreeSurface(glyphs);
}

SDL_Surface* Raster::ToSurface() const {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    for (int y = 0; y < height_; ++y) {
        // Rows are stepped by pitch, which may be larger than the width times four bytes.
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width_; ++x) {
            const float* p = &pixels_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                                       static_cast<std::size_t>(x)) *
                                      4];
            const float a = std::clamp(p[3], 0.f, 1.f);
            // Divides the alpha out and scales to bytes in one factor: 0.25 at alpha 0.5 becomes
            // 0.25 * 510 = 127.5, stored as 128. Fully transparent pixels use 0 to avoid dividing
            // by zero.
            const float unpremultiply = a > 0 ? 255.f / a : 0.f;
            const auto channel = [&](float premultiplied) {
                return static_cast<Uint32>(std::clamp(premultiplied * unpremultiply, 0.f, 255.f) + 0.5f);
            };
            row[x] = (static_cast<Uint32>(a * 255.f + 0.5f) << 24) | (channel(p[0]) << 16) |
                     (channel(p[1]) << 8) | channel(p[2]);
        }
    }
    return surface;
}

}  // namespace platform
