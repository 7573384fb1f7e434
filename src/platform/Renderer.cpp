#include "platform/Renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Node.h"
#include "platform/Pictures.h"
#include "platform/Scene.h"
#include "platform/SoftCanvas.h"
#include "platform/widgets/Group.h"

namespace platform {

void ColourTransparentEdges(SDL_Surface* argb) {
    if (!argb || argb->format->format != SDL_PIXELFORMAT_ARGB8888 || argb->w <= 0 || argb->h <= 0) return;
    SDL_LockSurface(argb);
    const int w = argb->w, h = argb->h;
    const auto row = [argb](int y) {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(argb->pixels) +
                                                static_cast<std::ptrdiff_t>(y) * argb->pitch);
    };
    // Read from a copy, so that one newly coloured pixel does not colour the next.
    std::vector<std::uint32_t> before(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        std::copy(row(y), row(y) + w, before.begin() + static_cast<std::ptrdiff_t>(y) * w);
    const auto at = [&](int x, int y) { return before[static_cast<std::size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y) {
        std::uint32_t* out = row(y);
        for (int x = 0; x < w; ++x) {
            if ((at(x, y) >> 24) != 0) continue;
            std::uint32_t weight = 0, r = 0, g = 0, b = 0;
            for (int ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
                    const std::uint32_t p = at(nx, ny), a = p >> 24;
                    weight += a;
                    r += a * ((p >> 16) & 0xFF);
                    g += a * ((p >> 8) & 0xFF);
                    b += a * (p & 0xFF);
                }
            }
            if (weight == 0) continue;
            const auto mean = [weight](std::uint32_t sum) { return (sum + weight / 2) / weight; };
            out[x] = mean(r) << 16 | mean(g) << 8 | mean(b);
        }
    }
    SDL_UnlockSurface(argb);
}

SDL_Texture* CreateTexture(SDL_Renderer* sdl, SDL_Surface* surface) {
    if (!sdl || !surface) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return nullptr;
    ColourTransparentEdges(argb);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(sdl, argb);
    if (texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(sdl, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0)
            SDL_SetTextureUserData(texture, new SoftImage(SoftImage::FromSurface(argb)));
    }
    SDL_FreeSurface(argb);
    return texture;
}

void DestroyTexture(SDL_Texture* texture) {
    if (!texture) return;
    delete static_cast<SoftImage*>(SDL_GetTextureUserData(texture));
    SDL_DestroyTexture(texture);
}

Renderer::Renderer(SDL_Renderer* sdl, SDL_Surface* softwareTarget) : sdl_(sdl) {
    SDL_RendererInfo info{};
    if (softwareTarget && softwareTarget->format->format == SDL_PIXELFORMAT_ARGB8888 &&
        SDL_GetRendererInfo(sdl_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0) {
        soft_ = std::make_unique<SoftCanvas>(softwareTarget);
    }
    SDL_Surface* white = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(white, nullptr, 0xFFFFFFFFu);
    white_ = CreateTexture(sdl_, white);
    SDL_FreeSurface(white);
    SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
    DestroyTexture(white_);
}

void Renderer::SetClip(const SDL_Rect* clip) {
    if (soft_) soft_->SetClip(clip);
    SDL_RenderSetClipRect(sdl_, clip);
}

void Renderer::SetViewport(int pixelWidth, int pixelHeight, Vec2 canvasSize) {
    pixelWidth_ = pixelWidth;
    pixelHeight_ = pixelHeight;
    canvasSize_ = canvasSize;
    scale_ = std::min(static_cast<float>(pixelWidth) / canvasSize.x,
                      static_cast<float>(pixelHeight) / canvasSize.y);
}

void Renderer::DrawScene(Scene& scene, Color background) {
    SetClip(nullptr);
    clipStack_.clear();
    if (soft_) {
        soft_->Clear(background);
    } else {
        SDL_SetRenderDrawColor(sdl_, background.R8(), background.G8(), background.B8(), 255);
        SDL_RenderClear(sdl_);
    }
    DrawNode(scene.Root(), scene.CanvasRect(), Affine{}, 1);
    if (soft_) soft_->Flush();  // a scene that drew nothing still clears
}

void Renderer::DrawNode(Node& node, const Rect& parentRect, const Affine& parentToCanvas, float opacity) {
    if (!node.ActiveInHierarchy()) return;
    if (const Group* group = node.GetGroup(); group && group->IsEnabled()) opacity *= group->Alpha();
    if (opacity <= 0) return;
    const Rect rect = node.LocalRectIn(parentRect);
    const Affine toCanvas = parentToCanvas * node.LocalToParentIn(parentRect);

    bool clips = false;
    for (const auto& c : node.components_) {
        if (!c->IsActiveAndEnabled()) continue;
        transform_ = toCanvas;
        nodeRect_ = rect;
        opacity_ = opacity;
        c->Draw(*this);
        clips = clips || c->ClipsChildren();
    }
    if (node.children_.empty()) return;

    if (clips) {
        // Clip to the node's rectangle (its canvas-aligned bounds), within any clip already in force.
        Rect bounds{toCanvas.Apply(rect.min), toCanvas.Apply(rect.min)};
        for (Vec2 corner : {rect.min, Vec2{rect.max.x, rect.min.y}, rect.max, Vec2{rect.min.x, rect.max.y}}) {
            const Vec2 p = toCanvas.Apply(corner);
            bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y)};
            bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y)};
        }
        SDL_Rect clip{static_cast<int>(std::floor(bounds.min.x * scale_)),
                      static_cast<int>(std::floor((canvasSize_.y - bounds.max.y) * scale_)), 0, 0};
        clip.w = static_cast<int>(std::ceil(bounds.max.x * scale_)) - clip.x;
        clip.h = static_cast<int>(std::ceil((canvasSize_.y - bounds.min.y) * scale_)) - clip.y;
        if (!clipStack_.empty()) {
            SDL_Rect inside{};
            if (!SDL_IntersectRect(&clip, &clipStack_.back(), &inside)) inside = {clip.x, clip.y, 0, 0};
            clip = inside;
        }
        if (clip.w <= 0 || clip.h <= 0) return;  // nothing of the children can show
        clipStack_.push_back(clip);
        SetClip(&clip);
    }
    for (const auto& child : node.children_) DrawNode(*child, rect, toCanvas, opacity);
    if (clips) {
        clipStack_.pop_back();
        SetClip(clipStack_.empty() ? nullptr : &clipStack_.back());
    }
}

bool Renderer::Place(const Rect& target, Placement& out) const {
    const Affine& m = transform_;
    const float sx = std::hypot(m.a, m.b);
    if (sx <= 0) return false;
    const float sy = m.Determinant() / sx;
    if (sy == 0) return false;
    const float theta = std::atan2(m.b, m.a);
    // The target without rotation, scaled about the pivot, in canvas units.
    const float x0 = m.tx + sx * target.min.x, x1 = m.tx + sx * target.max.x;
    const float y0 = m.ty + sy * target.min.y, y1 = m.ty + sy * target.max.y;
    const float left = std::min(x0, x1), right = std::max(x0, x1);
    const float bottom = std::min(y0, y1), top = std::max(y0, y1);
    float x0px = left * scale_, x1px = right * scale_;
    float y0px = (canvasSize_.y - top) * scale_, y1px = (canvasSize_.y - bottom) * scale_;
    out.angle = -theta * 180.0 / std::numbers::pi;
    if (std::abs(out.angle) < 0.01) {
        // Unturned: each edge on a whole pixel, so that the patches of a sliced picture meet without a seam
        // and a texture of whole pixels keeps its size.
        x0px = std::round(x0px);
        x1px = std::round(x1px);
        y0px = std::round(y0px);
        y1px = std::round(y1px);
    }
    out.rect = {x0px, y0px, x1px - x0px, y1px - y0px};
    out.center = {m.tx * scale_ - out.rect.x, (canvasSize_.y - m.ty) * scale_ - out.rect.y};
    int flip = SDL_FLIP_NONE;
    if (sx * (target.max.x - target.min.x) < 0) flip |= SDL_FLIP_HORIZONTAL;
    if (sy < 0) flip |= SDL_FLIP_VERTICAL;
    out.flip = static_cast<SDL_RendererFlip>(flip);
    return out.rect.w > 0 && out.rect.h > 0;
}

void Renderer::DrawTexture(SDL_Texture* texture, const Rect* sourcePixels, const Rect& target, Color color) {
    if (!texture || color.a <= 0) return;
    Placement p{};
    if (!Place(target, p)) return;
    SDL_Rect source{};
    if (sourcePixels) {
        source = {static_cast<int>(std::lround(sourcePixels->min.x)),
                  static_cast<int>(std::lround(sourcePixels->min.y)), 0, 0};
        source.w = static_cast<int>(std::lround(sourcePixels->max.x)) - source.x;
        source.h = static_cast<int>(std::lround(sourcePixels->max.y)) - source.y;
        if (source.w <= 0 || source.h <= 0) return;
    }
    ++drawCalls_;
    if (soft_) {
        if (const auto* image = static_cast<const SoftImage*>(SDL_GetTextureUserData(texture))) {
            const SDL_Rect from = sourcePixels ? source : SDL_Rect{0, 0, image->Width(), image->Height()};
            if (std::abs(p.angle) < 0.01) {
                // Place() put the edges on whole pixels.
                const SDL_Rect to{static_cast<int>(p.rect.x), static_cast<int>(p.rect.y),
                                  static_cast<int>(p.rect.w), static_cast<int>(p.rect.h)};
                soft_->Blit(*image, from, to, color, p.flip);
            } else {
                soft_->BlitTurned(*image, from, p.rect, p.angle, p.center, color, p.flip);
            }
            return;
        }
        // A texture without pixels of its own: SDL draws it, after what is already drawn.
        soft_->Flush();
    }
    SDL_SetTextureColorMod(texture, color.R8(), color.G8(), color.B8());
    SDL_SetTextureAlphaMod(texture, color.A8());
    if (std::abs(p.angle) < 0.01 && p.flip == SDL_FLIP_NONE) {
        SDL_RenderCopyF(sdl_, texture, sourcePixels ? &source : nullptr, &p.rect);
    } else {
        SDL_RenderCopyExF(sdl_, texture, sourcePixels ? &source : nullptr, &p.rect, p.angle, &p.center,
                          p.flip);
    }
    if (soft_) SDL_RenderFlush(sdl_);  // before anything is drawn on the CPU again
}

void Renderer::FillRect(const Rect& target, Color color) {
    if (soft_ && color.a > 0) {
        Placement p{};
        if (!Place(target, p)) return;
        if (std::abs(p.angle) < 0.01) {
            ++drawCalls_;
            soft_->Fill({static_cast<int>(p.rect.x), static_cast<int>(p.rect.y), static_cast<int>(p.rect.w),
                         static_cast<int>(p.rect.h)},
                        color);
            return;
        }
    }
    DrawTexture(white_, nullptr, target, color);
}

namespace {

// One axis of a picture's patches: where each cut falls in the target (local units) and in the picture
// (pixels), in order along the axis.
struct Cuts {
    float at[4] = {};
    float source[4] = {};
    int count = 0;

    void Add(float position, float pixel) {
        at[count] = position;
        source[count] = pixel;
        ++count;
    }
    // Only what lies within [from, to], the picture cut in proportion. A patch of no size (the middle of a
    // picture drawn smaller than its borders) stays, so that the cuts on either side keep their own pixels.
    Cuts Within(float from, float to) const {
        Cuts out;
        for (int i = 0; i + 1 < count; ++i) {
            const float lo = std::max(at[i], from), hi = std::min(at[i + 1], to);
            const bool empty = at[i + 1] == at[i];
            if (hi < lo || (hi == lo && !empty)) continue;
            const auto pixel = [&](float p, int end) {
                if (empty) return source[i + end];
                return source[i] + (source[i + 1] - source[i]) * (p - at[i]) / (at[i + 1] - at[i]);
            };
            if (out.count == 0) out.Add(lo, pixel(lo, 0));
            out.Add(hi, pixel(hi, 1));
        }
        return out;
    }
};

}  // namespace

void Renderer::DrawPicture(const Picture& picture, const Rect& target, Color color, bool sliced,
                           const Rect* clip) {
    picture.Ready();
    const Padding& b = picture.border;
    const float w = static_cast<float>(picture.pixelWidth), h = static_cast<float>(picture.pixelHeight);
    const bool patched = sliced && (b.left > 0 || b.right > 0 || b.top > 0 || b.bottom > 0);
    if (!patched && !clip) {
        DrawTexture(picture.texture, nullptr, target, color);
        return;
    }
    if (!picture.texture || color.a <= 0) return;
    // The cuts between the nine patches (the corners keep their size, shrunk only when the target is smaller
    // than the borders), then cut to the clip. Pixel rows run down, target rows up.
    Cuts across, up;
    if (patched) {
        const float fitX = std::min(1.f, target.Width() / std::max(1e-3f, b.left + b.right));
        const float fitY = std::min(1.f, target.Height() / std::max(1e-3f, b.top + b.bottom));
        const float d = picture.density;
        across.Add(target.min.x, 0);
        across.Add(target.min.x + b.left * fitX, b.left * d);
        across.Add(target.max.x - b.right * fitX, w - b.right * d);
        across.Add(target.max.x, w);
        up.Add(target.min.y, h);
        up.Add(target.min.y + b.bottom * fitY, h - b.bottom * d);
        up.Add(target.max.y - b.top * fitY, b.top * d);
        up.Add(target.max.y, 0);
    } else {
        across.Add(target.min.x, 0);
        across.Add(target.max.x, w);
        up.Add(target.min.y, h);
        up.Add(target.max.y, 0);
    }
    across = across.Within(clip ? clip->min.x : target.min.x, clip ? clip->max.x : target.max.x);
    up = up.Within(clip ? clip->min.y : target.min.y, clip ? clip->max.y : target.max.y);
    if (across.count < 2 || up.count < 2) return;
    const Rect drawn{{across.at[0], up.at[0]}, {across.at[across.count - 1], up.at[up.count - 1]}};

    Placement p{};
    if (!Place(drawn, p)) return;
    if (std::abs(p.angle) < 0.01) {
        // Upright: Place puts every patch edge on a whole pixel, so neighbouring patches meet exactly.
        for (int row = 0; row + 1 < up.count; ++row) {
            for (int col = 0; col + 1 < across.count; ++col) {
                const Rect part{{across.at[col], up.at[row]}, {across.at[col + 1], up.at[row + 1]}};
                const Rect source{{across.source[col], up.source[row + 1]},
                                  {across.source[col + 1], up.source[row]}};
                DrawTexture(picture.texture, &source, part, color);
            }
        }
        return;
    }
    // Turned one by one, the patches would not meet exactly: their smoothed or rounded edges let the
    // background show through as thin lines. They are turned as one piece instead.
    if (const auto* image =
            soft_ ? static_cast<const SoftImage*>(SDL_GetTextureUserData(picture.texture)) : nullptr) {
        // On the CPU: put together upright at the drawn size, then turned like any picture.
        const int pw = static_cast<int>(std::lround(p.rect.w)), ph = static_cast<int>(std::lround(p.rect.h));
        if (pw <= 0 || ph <= 0) return;
        const auto column = [&](int i) {
            return static_cast<int>(
                std::lround((across.at[i] - drawn.min.x) / drawn.Width() * static_cast<float>(pw)));
        };
        const auto line = [&](int j) {  // image rows run down from the top of the target
            return static_cast<int>(
                std::lround((drawn.max.y - up.at[j]) / drawn.Height() * static_cast<float>(ph)));
        };
        std::vector<SoftImage::Part> parts;
        for (int row = 0; row + 1 < up.count; ++row) {
            for (int col = 0; col + 1 < across.count; ++col) {
                const int sx0 = static_cast<int>(std::lround(across.source[col]));
                const int sx1 = static_cast<int>(std::lround(across.source[col + 1]));
                const int sy0 = static_cast<int>(std::lround(up.source[row + 1]));
                const int sy1 = static_cast<int>(std::lround(up.source[row]));
                parts.push_back(
                    {{sx0, sy0, sx1 - sx0, sy1 - sy0},
                     {column(col), line(row + 1), column(col + 1) - column(col), line(row) - line(row + 1)}});
            }
        }
        const SoftImage whole = image->Assembled(pw, ph, parts);
        ++drawCalls_;
        soft_->BlitTurned(whole, {0, 0, pw, ph}, p.rect, p.angle, p.center, color, p.flip);
        return;
    }

    // Through SDL: one mesh, in which neighbouring patches share their corners exactly.
    const Affine& m = transform_;
    const float unit = std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
    const bool quarterTurn = std::abs(m.a) <= unit * 1e-4f && std::abs(m.d) <= unit * 1e-4f;
    const SDL_Color tint{color.R8(), color.G8(), color.B8(), color.A8()};
    std::vector<SDL_Vertex> vertices;
    for (int j = 0; j < up.count; ++j) {
        for (int i = 0; i < across.count; ++i) {
            const Vec2 c = m.Apply({across.at[i], up.at[j]});
            SDL_FPoint at{c.x * scale_, (canvasSize_.y - c.y) * scale_};
            if (quarterTurn) at = {std::round(at.x), std::round(at.y)};  // edges on whole pixels, as upright
            vertices.push_back({at, tint, {across.source[i] / w, up.source[j] / h}});
        }
    }
    // A degenerate triangle after each one: SDL's software renderer takes two triangles in a row that make an
    // upright rectangle on the screen for an unturned copy, which draws a quarter-turned patch wrongly.
    std::vector<int> indices;
    for (int j = 0; j + 1 < up.count; ++j) {
        for (int i = 0; i + 1 < across.count; ++i) {
            const int v = j * across.count + i, above = v + across.count;
            indices.insert(indices.end(), {v, v + 1, above + 1, v, v, v, v, above + 1, above, v, v, v});
        }
    }
    if (soft_) soft_->Flush();
    ++drawCalls_;
    SDL_SetTextureColorMod(picture.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(picture.texture, 255);
    SDL_RenderGeometry(sdl_, picture.texture, vertices.data(), static_cast<int>(vertices.size()),
                       indices.data(), static_cast<int>(indices.size()));
    if (soft_) SDL_RenderFlush(sdl_);
}

}  // namespace platform
