#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <SDL.h>

#include "platform/Math.h"

namespace platform {

// The pixels of a texture kept for drawing on the CPU: premultiplied ARGB (one 32-bit value a pixel, alpha in
// the top byte), rows top down.
class SoftImage {
  public:
    // Copies any surface (converted to ARGB8888 first); an empty image when the surface is null.
    static SoftImage FromSurface(SDL_Surface* surface);
    static SoftImage Solid(int width, int height, std::uint32_t premultiplied);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    std::uint32_t Pixel(int x, int y) const { return Row(y)[x]; }

    // The columns of a row that are not fully transparent, [begin, end), and whether they are all opaque.
    struct Span {
        int begin = 0;
        int end = 0;
        bool opaque = false;
    };
    const Span& RowSpan(int y) const { return spans_[static_cast<std::size_t>(y)]; }

    // `source` resampled to `width` x `height` (area-averaged when shrinking, bilinear when growing), flipped
    // and multiplied by an opaque colour (0xRRGGBB); recent results are cached, so a picture drawn at the
    // same size and colour every frame is prepared once. The reference stays valid until the next call.
    const SoftImage& Scaled(const SDL_Rect& source, int width, int height, bool flipX, bool flipY,
                            std::uint32_t rgb = 0xFFFFFF) const;

    // A new `width` x `height` image made of parts of this one, each resampled into its place: the patches of
    // a sliced picture put together, so that it can be turned as one piece.
    struct Part {
        SDL_Rect source;
        SDL_Rect dest;
    };
    SoftImage Assembled(int width, int height, const std::vector<Part>& parts) const;

  private:
    void Measure();

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::vector<Span> spans_;

    struct Cached {
        SDL_Rect source;
        int width, height;
        bool flipX, flipY;
        std::uint32_t rgb;
        std::shared_ptr<const SoftImage> image;
    };
    mutable std::vector<Cached> cache_;  // most recently used last
};

// Draws straight into the pixels of an ARGB8888 surface: the offscreen canvas of a headless run. SDL's own
// software renderer does the same several times slower (it scales, tints and blends channel by channel in
// every frame); here a picture is resampled once per size and then copied or blended row by row.
//
// Coordinates are pixels of the surface, y down. Colours are straight alpha, as everywhere in the engine.
class SoftCanvas {
  public:
    explicit SoftCanvas(SDL_Surface* target);

    SDL_Surface* Target() const { return target_; }
    // Drawing stays inside this rectangle (null: the whole surface).
    void SetClip(const SDL_Rect* clip);
    // Clears to an opaque colour. The clear waits for the first drawing: one that covers the whole surface
    // opaquely makes it unnecessary.
    void Clear(Color color);
    // Does a clear still waiting (before something else draws on the surface, say).
    void Flush();

    void Fill(const SDL_Rect& rect, Color color);
    // Draws `source` (pixels of the image) into `dest`, tinted by `tint`.
    void Blit(const SoftImage& image, const SDL_Rect& source, const SDL_Rect& dest, Color tint,
              SDL_RendererFlip flip = SDL_FLIP_NONE);
    // The same turned by `angle` degrees (clockwise, as SDL counts) about `center` (relative to the
    // rectangle's corner), with smooth edges.
    void BlitTurned(const SoftImage& image, const SDL_Rect& source, const SDL_FRect& dest, double angle,
                    SDL_FPoint center, Color tint, SDL_RendererFlip flip = SDL_FLIP_NONE);

  private:
    bool Covers(const SDL_Rect& rect) const;
    SDL_Rect Clipped(const SDL_Rect& rect) const;
    std::uint32_t* Row(int y) const {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target_->pixels) +
                                                static_cast<std::ptrdiff_t>(y) * target_->pitch);
    }

    SDL_Surface* target_;
    SDL_Rect clip_;
    bool clearPending_ = false;
    std::uint32_t clearColor_ = 0xFF000000u;
};

}  // namespace platform
