/*
 * Draws filled rectangles and pictures into a 32-bit surface on the CPU. An image holds
 * premultiplied pixels and, for each row, the span that is not transparent; a canvas asks it for a
 * resampled copy, then copies or blends that copy row by row inside the clip. The copies stay in a
 * small cache inside the image, so repeated draws at one size skip the costly step. Turned
 * pictures are sampled from such a copy pixel by pixel. A clear is only noted at first, and each
 * drawing method settles it before it touches the pixels.
 */
#include "platform/SoftCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

namespace {

// Selects red and blue, or alpha and green after a shift by 8. The empty byte above each channel
// leaves room for a product of up to 255 * 256.
constexpr std::uint32_t RedBlue = 0x00FF00FFu;
// Resampled copies kept per image: enough for the patches of a sliced picture at the few sizes one screen
// uses (each sliced draw takes up to nine). The app's pictures live as long as the app and are drawn at
// every size of an opening or closing animation: a larger cache would fill with sizes never drawn again.
constexpr std::size_t CachedCopies = 32;
constexpr std::size_t CachedPixels = 1'000'000;

// All four channels of a premultiplied pixel times k / 256 (k in 0..256), two channels per multiplication.
inline std::uint32_t ScalePixel(std::uint32_t p, std::uint32_t k) {
    const std::uint32_t rb = ((p & RedBlue) * k >> 8) & RedBlue;
    // Alpha and green were shifted down before the multiplication, so their results already stand
    // in the right bytes and need only the mask. A channel of 200 with k = 128 gives 25600, whose
    // high byte is 100.
    const std::uint32_t ag = (((p >> 8) & RedBlue) * k) & ~RedBlue;
    return rb | ag;
}

// A premultiplied pixel over another. Premultiplied channels never exceed their alpha, so no channel carries
// into the next.
inline std::uint32_t Over(std::uint32_t below, std::uint32_t above) {
    // An opaque pixel gives k = 1, which brings everything below to 0 (255 * 1 >> 8); a clear one
    // gives 256, which leaves it exact. In between, white under alpha 128 keeps 255 * 128 >> 8 =
    // 127, so the sum is at most 255.
    return ScalePixel(below, 256 - (above >> 24)) + above;
}

std::uint32_t Channel(float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

std::uint32_t Premultiplied(Color c) {
    const float a = std::clamp(c.a, 0.f, 1.f);
    return Channel(a) << 24 | Channel(c.r * a) << 16 | Channel(c.g * a) << 8 | Channel(c.b * a);
}

// A tint as multipliers (0..256) of the premultiplied channels: colour times alpha, alpha alone.
struct Tint {
    std::uint32_t a, r, g, b;
    bool white;    // changes nothing
    bool uniform;  // every channel by the same factor (an opacity)

    explicit Tint(Color c) {
        // Full strength is 256, not 255, so that the division is a shift and a factor of one
        // leaves a channel exact.
        const auto factor = [](float v) {
            return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 256.f));
        };
        a = factor(c.a);
        r = factor(c.r * c.a);
        g = factor(c.g * c.a);
        b = factor(c.b * c.a);
        uniform = r == a && g == a && b == a;
        white = uniform && a == 256;
    }

    std::uint32_t Apply(std::uint32_t p) const {
        if (uniform) return ScalePixel(p, a);
        return ((p >> 24) * a >> 8) << 24 | (((p >> 16) & 0xFF) * r >> 8) << 16 |
               (((p >> 8) & 0xFF) * g >> 8) << 8 | ((p & 0xFF) * b >> 8);
    }
};

// ---- rows: the inner loops, four pixels at a time where SSE2 is there (every x86-64), one at a time else.

#if defined(__SSE2__)
inline __m128i ScalePixels(__m128i p, __m128i k16) {
    const __m128i mask = _mm_set1_epi32(static_cast<int>(RedBlue));
    // Each channel sits alone in a 16-bit lane, where 255 * 256 = 65280 still fits unsigned, so
    // the low half of the product is the whole product.
    const __m128i rb = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(p, mask), k16), 8);
    const __m128i ag =
        _mm_andnot_si128(mask, _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(p, 8), mask), k16));
    return _mm_or_si128(rb, ag);
}
// Each pixel's factor (0..256, one per 32-bit lane) in both of its 16-bit halves.
inline __m128i Spread(__m128i k) {
    return _mm_or_si128(k, _mm_slli_epi32(k, 16));
}
inline __m128i OverPixels(__m128i below, __m128i above) {
    // The factor is worked out in a 32-bit lane; Spread() then doubles it because ScalePixels()
    // multiplies 16-bit lanes.
    const __m128i k = _mm_sub_epi32(_mm_set1_epi32(256), _mm_srli_epi32(above, 24));
    return _mm_add_epi32(ScalePixels(below, Spread(k)), above);
}
#endif

void FillRow(std::uint32_t* to, int count, std::uint32_t p) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(p));
    // Unaligned stores, because a run may start at any column. With a count of 10 this loop writes
    // 8 pixels and the one below the last 2.
    for (; i + 4 <= count; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
#endif
    for (; i < count; ++i) to[i] = p;
}

void OverFillRow(std::uint32_t* to, int count, std::uint32_t p) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(static_cast<int>(p));
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(to + i);
        _mm_storeu_si128(at, OverPixels(_mm_loadu_si128(at), v));
    }
#endif
    for (; i < count; ++i) to[i] = Over(to[i], p);
}

// `from` over `to`, each source pixel first scaled by k / 256 (256: as it is).
void OverRow(std::uint32_t* to, const std::uint32_t* from, int count, std::uint32_t k) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i k16 = _mm_set1_epi16(static_cast<short>(k));
    for (; i + 4 <= count; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(to + i);
        __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (k != 256) above = ScalePixels(above, k16);
        _mm_storeu_si128(at, OverPixels(_mm_loadu_si128(at), above));
    }
#endif
    for (; i < count; ++i) to[i] = Over(to[i], k == 256 ? from[i] : ScalePixel(from[i], k));
}

// `opaque` must hold for the whole run, since the plain copy ignores what lies below.
void CompositeRow(std::uint32_t* to, const std::uint32_t* from, int count, bool opaque, const Tint& tint) {
    if (tint.white && opaque) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    } else if (tint.uniform) {
        OverRow(to, from, count, tint.a);
    } else {
        for (int i = 0; i < count; ++i) to[i] = Over(to[i], tint.Apply(from[i]));
    }
}

// The source pixels (and their weights) that make each destination pixel along one axis: area averages when
// shrinking, linear interpolation when growing.
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<float> weight;

    // Both lengths must be above zero. Entry i of `first`, `count` and `offset` belongs to
    // destination pixel i; its weights start at `offset` in the shared `weight` list and add up to
    // 1.
    Taps(int sourceLength, int destLength) {
        const double ratio = static_cast<double>(sourceLength) / destLength;
        for (int i = 0; i < destLength; ++i) {
            first.push_back(0);
            count.push_back(0);
            offset.push_back(static_cast<int>(weight.size()));
            if (ratio >= 1) {
                // Each destination pixel averages the stretch from lo to hi, with the pixels at
                // its ends weighted by the part covered. Shrinking 5 to 2 has a ratio of 2.5:
                // pixel 0 takes sources 0, 1, 2 with weights 0.4, 0.4, 0.2, and pixel 1 takes 2,
                // 3, 4 with 0.2, 0.4, 0.4.
                const double lo = i * ratio, hi = (i + 1) * ratio;
                const int j0 = static_cast<int>(std::floor(lo));
                const int j1 = std::min(sourceLength, static_cast<int>(std::ceil(hi)));
                first.back() = j0;
                for (int j = j0; j < j1; ++j) {
                    weight.push_back(static_cast<float>(
                        (std::min(hi, j + 1.0) - std::max(lo, static_cast<double>(j))) / ratio));
                }
                count.back() = j1 - j0;
            } else {
                // Pixel centres are matched, hence the two halves. Growing 2 to 4, pixel 1 lands
                // at 1.5 * 0.5 - 0.5 = 0.25 and mixes sources 0 and 1 as 0.75 and 0.25.
                const double u = (i + 0.5) * ratio - 0.5;
                const int j = static_cast<int>(std::floor(u));
                const float f = static_cast<float>(u - j);
                const int a = std::clamp(j, 0, sourceLength - 1), b = std::clamp(j + 1, 0, sourceLength - 1);
                first.back() = a;
                // Beyond the outermost centres both neighbours clamp to the same edge pixel, which
                // then counts in full: in the same example pixel 0 lands at -0.25 and takes source
                // 0 alone.
                if (a == b) {
                    weight.push_back(1);
                    count.back() = 1;
                } else {
                    weight.push_back(1 - f);
                    weight.push_back(f);
                    count.back() = 2;
                }
            }
        }
    }
};

}  // namespace

// ---- SoftImage
// ----------------------------------------------------------------------------------------------

SoftImage SoftImage::FromSurface(SDL_Surface* surface) {
    SoftImage image;
    if (!surface) return image;
    // The conversion makes a new surface, freed below; the caller keeps its own. A failed
    // conversion gives an empty image too.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return image;
    image.width_ = argb->w;
    image.height_ = argb->h;
    image.pixels_.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // Rows are found by `pitch`, in bytes, since a surface may pad them; the image packs them
        // without gaps.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const std::uint8_t*>(argb->pixels) + static_cast<std::ptrdiff_t>(y) * argb->pitch);
        std::uint32_t* out =
            image.pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->w);
        for (int x = 0; x < argb->w; ++x) {
            const std::uint32_t p = row[x], a = p >> 24;
            // Opaque pixels need no change. Fully transparent ones become 0, so that colour left
            // in them cannot seep in when neighbours are averaged.
            if (a == 255 || a == 0) {
                out[x] = a == 0 ? 0 : p;
                continue;
            }
            // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 =
            // 100. A channel of 255 gives exactly the alpha, so no channel exceeds it.
            const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | premultiply((p >> 16) & 0xFF) << 16 | premultiply((p >> 8) & 0xFF) << 8 |
                     premultiply(p & 0xFF);
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    image.Measure();
    return image;
}

// The colour is stored as given, so it must be premultiplied already. Negative sizes count as
// zero.
SoftImage SoftImage::Solid(int width, int height, std::uint32_t premultiplied) {
    SoftImage image;
    image.width_ = std::max(0, width);
    image.height_ = std::max(0, height);
    image.pixels_.assign(static_cast<std::size_t>(image.width_) * static_cast<std::size_t>(image.height_),
                         premultiplied);
    image.Measure();
    return image;
}

// Closes in on each row from both ends. It has to run once the pixels are final, because drawing
// goes by the spans alone: a stale one would hide pixels or copy see-through ones as solid.
void SoftImage::Measure() {
    spans_.assign(static_cast<std::size_t>(height_), Span{});
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* row = Row(y);
        int begin = 0, end = width_;
        while (begin < end && (row[begin] >> 24) == 0) ++begin;
        while (end > begin && (row[end - 1] >> 24) == 0) --end;
        // A fully transparent row arrives here with begin == end == width_, an empty span that
        // drawing skips. One see-through pixel inside a span makes the whole row blend.
        bool opaque = begin < end;
        for (int x = begin; x < end && opaque; ++x) opaque = (row[x] >> 24) == 255;
        spans_[static_cast<std::size_t>(y)] = {begin, end, opaque};
    }
}

// Looks for a ready copy and builds one otherwise. `source` must lie inside the image, and its
// sides and both target sizes must be above zero, as Taps needs. Although const, it reorders and
// fills cache_, so calls on one image must not run at the same time.
const SoftImage& SoftImage::Scaled(const SDL_Rect& source, int width, int height, bool flipX, bool flipY,
                                   std::uint32_t rgb) const {
    if (source.x == 0 && source.y == 0 && source.w == width_ && source.h == height_ && width == width_ &&
        height == height_ && !flipX && !flipY && rgb == 0xFFFFFF) {
        return *this;
    }
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->source.x == source.x && it->source.y == source.y && it->source.w == source.w &&
            it->source.h == source.h && it->width == width && it->height == height && it->flipX == flipX &&
            it->flipY == flipY && it->rgb == rgb) {
            // A hit moves to the back, which leaves the copy unused for longest at the front,
            // where eviction starts.
            std::rotate(it, it + 1, cache_.end());
            return *cache_.back().image;
        }
    }

    // Two passes over premultiplied channels: along the rows, then along the columns.
    auto scaled = std::make_shared<SoftImage>();
    scaled->width_ = width;
    scaled->height_ = height;
    scaled->pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    const Taps across(source.w, width), down(source.h, height);
    const float tint[3] = {static_cast<float>((rgb >> 16) & 0xFF) / 255.f,
                           static_cast<float>((rgb >> 8) & 0xFF) / 255.f,
                           static_cast<float>(rgb & 0xFF) / 255.f};
    // The first pass keeps floats, so nothing is rounded to bytes between the passes.
    std::vector<float> rows(static_cast<std::size_t>(source.h) * static_cast<std::size_t>(width) * 4, 0.f);
    for (int y = 0; y < source.h; ++y) {
        const std::uint32_t* in = Row(source.y + y) + source.x;
        float* out = &rows[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4];
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(x);
            float sum[4] = {0, 0, 0, 0};
            for (int t = 0; t < across.count[i]; ++t) {
                const std::uint32_t p = in[across.first[i] + t];
                const float w = across.weight[static_cast<std::size_t>(across.offset[i] + t)];
                sum[0] += w * static_cast<float>(p >> 24);
                sum[1] += w * static_cast<float>((p >> 16) & 0xFF);
                sum[2] += w * static_cast<float>((p >> 8) & 0xFF);
                sum[3] += w * static_cast<float>(p & 0xFF);
            }
            // Mirroring only changes where a result goes: with a width of 5, column 0 is written
            // to column 4.
            const int to = flipX ? width - 1 - x : x;
            std::copy(sum, sum + 4, out + static_cast<std::ptrdiff_t>(to) * 4);
        }
    }
    for (int y = 0; y < height; ++y) {
        const std::size_t i = static_cast<std::size_t>(y);
        std::uint32_t* out = scaled->pixels_.data() + static_cast<std::size_t>(flipY ? height - 1 - y : y) *
                                                          static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            float sum[4] = {0, 0, 0, 0};
            for (int t = 0; t < down.count[i]; ++t) {
                const float* p =
                    &rows[(static_cast<std::size_t>(down.first[i] + t) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          4];
                const float w = down.weight[static_cast<std::size_t>(down.offset[i] + t)];
                for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
            }
            const auto byte = [](float v) {
                return static_cast<std::uint32_t>(std::clamp(v + 0.5f, 0.f, 255.f));
            };
            const std::uint32_t a = byte(sum[0]);
            // The colour is applied here, to the three colour channels and not to alpha. Each is
            // then held to the alpha, since rounding could leave it one above and Over() would
            // carry into the next channel.
            out[x] = a << 24 | std::min(a, byte(sum[1] * tint[0])) << 16 |
                     std::min(a, byte(sum[2] * tint[1])) << 8 | std::min(a, byte(sum[3] * tint[2]));
        }
    }
    scaled->Measure();

    // `scaled` is empty after the move, so the result is returned from the entry. The entry holds
    // it by pointer, so the vector may shift its entries without moving the image.
    cache_.push_back({source, width, height, flipX, flipY, rgb, std::move(scaled)});
    std::size_t pixels = 0;
    for (const Cached& c : cache_)
        pixels += static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
    // The oldest copies go until both limits hold, but the newest stays even when it is too large
    // alone: one of 1200 x 900 has 1,080,000 pixels, so it drives out the others and remains.
    while (cache_.size() > 1 && (cache_.size() > CachedCopies || pixels > CachedPixels)) {
        pixels -=
            static_cast<std::size_t>(cache_.front().width) * static_cast<std::size_t>(cache_.front().height);
        cache_.erase(cache_.begin());
    }
    return *cache_.back().image;
}

// Parts are copied, not blended, so where two overlap the later one wins; places no part reaches
// stay transparent.
SoftImage SoftImage::Assembled(int width, int height, const std::vector<Part>& parts) const {
    SoftImage out;
    out.width_ = std::max(0, width);
    out.height_ = std::max(0, height);
    out.pixels_.assign(static_cast<std::size_t>(out.width_) * static_cast<std::size_t>(out.height_), 0);
    const SDL_Rect whole{0, 0, out.width_, out.height_};
    for (const Part& part : parts) {
        if (part.dest.w <= 0 || part.dest.h <= 0 || part.source.w <= 0 || part.source.h <= 0) continue;
        SDL_Rect inside{};
        if (!SDL_IntersectRect(&part.dest, &whole, &inside)) continue;
        // The reference is used up before the next part calls Scaled() again, which may evict this
        // copy.
        const SoftImage& scaled = Scaled(part.source, part.dest.w, part.dest.h, false, false);
        for (int y = inside.y; y < inside.y + inside.h; ++y) {
            // Skips what lies outside the new image: a part placed at x = -3 is read from its
            // column 3.
            const std::uint32_t* from = scaled.Row(y - part.dest.y) + (inside.x - part.dest.x);
            std::copy(from, from + inside.w,
                      out.pixels_.begin() + static_cast<std::ptrdiff_t>(y) * out.width_ + inside.x);
        }
    }
    out.Measure();
    return out;
}

// ---- SoftCanvas
// -----------------------------------------------------------------------------------------------

SoftCanvas::SoftCanvas(SDL_Surface* target) : target_(target), clip_{0, 0, target->w, target->h} {}

// Keeps clip_ inside the surface, which is what lets the row loops write without checking bounds.
// A rectangle wholly outside gives an empty clip, so nothing is drawn.
void SoftCanvas::SetClip(const SDL_Rect* clip) {
    const SDL_Rect whole{0, 0, target_->w, target_->h};
    if (!clip) {
        clip_ = whole;
    } else if (!SDL_IntersectRect(clip, &whole, &clip_)) {
        clip_ = {0, 0, 0, 0};
    }
}

void SoftCanvas::Clear(Color color) {
    clearColor_ = Premultiplied(color.WithAlpha(1));
    clearPending_ = true;
}

void SoftCanvas::Flush() {
    if (!clearPending_) return;
    clearPending_ = false;
    // Fills the whole surface, whatever the clip is.
    for (int y = 0; y < target_->h; ++y) FillRow(Row(y), target_->w, clearColor_);
}

// True only when no clip narrows the drawing and the rectangle reaches all four edges: on an 800 x
// 600 surface {-10, 0, 820, 600} covers, as -10 + 820 = 810.
bool SoftCanvas::Covers(const SDL_Rect& rect) const {
    return clip_.x == 0 && clip_.y == 0 && clip_.w == target_->w && clip_.h == target_->h && rect.x <= 0 &&
           rect.y <= 0 && rect.x + rect.w >= target_->w && rect.y + rect.h >= target_->h;
}

SDL_Rect SoftCanvas::Clipped(const SDL_Rect& rect) const {
    SDL_Rect out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&rect, &clip_, &out)) return {0, 0, 0, 0};
    return out;
}

void SoftCanvas::Fill(const SDL_Rect& rect, Color color) {
    const std::uint32_t p = Premultiplied(color);
    // Tested on the rounded alpha byte: an invisible colour leaves a waiting clear waiting, while
    // an alpha of 0.999 rounds to 255 and counts as opaque.
    if ((p >> 24) == 0) return;
    const bool opaque = (p >> 24) == 255;
    if (clearPending_ && opaque && Covers(rect)) clearPending_ = false;  // this fill is the clear
    Flush();
    const SDL_Rect r = Clipped(rect);
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::uint32_t* row = Row(y) + r.x;
        if (opaque) {
            FillRow(row, r.w, p);
        } else {
            OverFillRow(row, r.w, p);
        }
    }
}

void SoftCanvas::Blit(const SoftImage& image, const SDL_Rect& source, const SDL_Rect& dest, Color tintColor,
                      SDL_RendererFlip flip) {
    if (dest.w <= 0 || dest.h <= 0 || source.w <= 0 || source.h <= 0 || tintColor.a <= 0) return;
    // The colour goes into the prepared copy; only the opacity is applied while blending.
    const Tint tint(Color{1, 1, 1, tintColor.a});
    // An opacity of 0.001 rounds to a factor of 0 (0.256), so neither a copy nor the clear is made
    // for it.
    if (tint.a == 0) return;
    const std::uint32_t rgb = Channel(tintColor.r) << 16 | Channel(tintColor.g) << 8 | Channel(tintColor.b);
    const SoftImage& scaled = image.Scaled(source, dest.w, dest.h, (flip & SDL_FLIP_HORIZONTAL) != 0,
                                           (flip & SDL_FLIP_VERTICAL) != 0, rgb);
    // The clear can be dropped only if every pixel of the surface gets overwritten: full opacity,
    // full cover, and each row of the copy opaque from its first to its last column.
    if (clearPending_ && tint.white && Covers(dest)) {
        bool solid = true;
        for (int y = 0; y < scaled.Height() && solid; ++y) {
            const SoftImage::Span& span = scaled.RowSpan(y);
            solid = span.opaque && span.begin == 0 && span.end == scaled.Width();
        }
        if (solid) clearPending_ = false;
    }
    Flush();
    const SDL_Rect r = Clipped(dest);
    for (int y = r.y; y < r.y + r.h; ++y) {
        const int sy = y - dest.y;
        const SoftImage::Span& span = scaled.RowSpan(sy);
        // Meets the row's span, moved to surface columns, with the clipped rectangle. With dest.x
        // = 10, a span of 3 to 20 and a clip from 15 to 25, columns 15 to 24 are drawn, read from
        // column 5 of the copy onwards.
        const int x0 = std::max(r.x, dest.x + span.begin), x1 = std::min(r.x + r.w, dest.x + span.end);
        if (x0 >= x1) continue;
        CompositeRow(Row(y) + x0, scaled.Row(sy) + (x0 - dest.x), x1 - x0, span.opaque, tint);
    }
}

void SoftCanvas::BlitTurned(const SoftImage& image, const SDL_Rect& source, const SDL_FRect& dest,
                            double angle, SDL_FPoint center, Color tintColor, SDL_RendererFlip flip) {
    const int w = static_cast<int>(std::lround(dest.w)), h = static_cast<int>(std::lround(dest.h));
    if (w <= 0 || h <= 0 || source.w <= 0 || source.h <= 0 || tintColor.a <= 0) return;
    // Brings the angle into -180..180, so that 540 counts as a half turn too.
    const double turns = std::remainder(angle, 360.0);
    if (std::abs(std::abs(turns) - 180.0) < 0.01) {
        // Half a turn about any point maps the rectangle onto another upright one, mirrored both ways.
        const double cx = dest.x + center.x, cy = dest.y + center.y;
        // The old right edge becomes the new left one: with dest.x = 10, a width of 20 and the
        // centre at 15, it lies at 30 - 10 - 20 = 0.
        const SDL_Rect turned{static_cast<int>(std::lround(2 * cx - dest.x - dest.w)),
                              static_cast<int>(std::lround(2 * cy - dest.y - dest.h)), w, h};
        // Exclusive or adds both mirrorings to those asked for: a horizontal flip becomes a
        // vertical one.
        Blit(image, source, turned, tintColor,
             static_cast<SDL_RendererFlip>(flip ^ (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)));
        return;
    }
    // Here the colour is applied to each sampled pixel and the copy is made uncoloured, so one
    // copy serves every tint.
    const Tint tint(tintColor);
    if (tint.a == 0) return;
    const SoftImage& scaled =
        image.Scaled(source, w, h, (flip & SDL_FLIP_HORIZONTAL) != 0, (flip & SDL_FLIP_VERTICAL) != 0);
    Flush();

    // Turning by `angle` clockwise on the screen (y down): x' = x cos - y sin, y' = x sin + y cos about the
    // centre. Each target pixel is turned back into the rectangle and sampled there.
    const double radians = angle * std::numbers::pi / 180.0;
    const double cs = std::cos(radians), sn = std::sin(radians);
    const double cx = dest.x + center.x, cy = dest.y + center.y;
    double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
    for (const auto& [x, y] :
         {std::pair{dest.x, dest.y}, std::pair{dest.x + dest.w, dest.y}, std::pair{dest.x, dest.y + dest.h},
          std::pair{dest.x + dest.w, dest.y + dest.h}}) {
        const double dx = x - cx, dy = y - cy;
        const double tx = cx + dx * cs - dy * sn, ty = cy + dx * sn + dy * cs;
        minX = std::min(minX, tx);
        maxX = std::max(maxX, tx);
        minY = std::min(minY, ty);
        maxY = std::max(maxY, ty);
    }
    // Rounding outwards gives whole pixels that contain all four turned corners.
    const SDL_Rect box{static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
                       static_cast<int>(std::ceil(maxX)) - static_cast<int>(std::floor(minX)),
                       static_cast<int>(std::ceil(maxY)) - static_cast<int>(std::floor(minY))};
    const SDL_Rect r = Clipped(box);
    // The image position (u, v) of a target pixel's centre moves by a fixed step along a row.
    const double toImageX = w / static_cast<double>(dest.w), toImageY = h / static_cast<double>(dest.h);
    const float stepU = static_cast<float>(cs * toImageX), stepV = static_cast<float>(-sn * toImageY);
    const auto fetch = [&](int x, int y) -> std::uint32_t {
        // Outside the copy everything is transparent; mixing that with the edge pixels is what
        // smooths the edges.
        return x < 0 || y < 0 || x >= w || y >= h ? 0u : scaled.Pixel(x, y);
    };
    for (int y = r.y; y < r.y + r.h; ++y) {
        std::uint32_t* row = Row(y);
        const double dx = r.x + 0.5 - cx, dy = y + 0.5 - cy;
        // This is the inverse turn, with the signs of the sines swapped. Taking off 0.5 makes
        // whole numbers fall on pixel centres. Starting afresh on each row keeps the rounding of
        // the repeated steps from building up over the picture.
        auto u = static_cast<float>((cx + dx * cs + dy * sn - dest.x) * toImageX - 0.5);
        auto v = static_cast<float>((cy - dx * sn + dy * cs - dest.y) * toImageY - 0.5);
        for (int x = r.x; x < r.x + r.w; ++x, u += stepU, v += stepV) {
            // Here every neighbour with any weight lies outside. Between -1 and 0 the edge still
            // shows in part: u = -0.25 gives ix = -1 and fx = 192, so column 0 counts for 192 /
            // 256.
            if (u <= -1 || v <= -1 || u >= static_cast<float>(w) || v >= static_cast<float>(h)) continue;
            const int ix = static_cast<int>(std::floor(u)), iy = static_cast<int>(std::floor(v));
            const auto fx = static_cast<std::uint32_t>((u - static_cast<float>(ix)) * 256);
            const auto fy = static_cast<std::uint32_t>((v - static_cast<float>(iy)) * 256);
            std::uint32_t p;
            // With all four neighbours inside, they are read straight from two rows; only the
            // border needs the checks in fetch(). The weights of each pair add up to 256, so the
            // sums stay within a byte.
            if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
                const std::uint32_t* a = scaled.Row(iy) + ix;
                const std::uint32_t* b = scaled.Row(iy + 1) + ix;
                p = ScalePixel(ScalePixel(a[0], 256 - fx) + ScalePixel(a[1], fx), 256 - fy) +
                    ScalePixel(ScalePixel(b[0], 256 - fx) + ScalePixel(b[1], fx), fy);
            } else {
                const std::uint32_t top =
                    ScalePixel(fetch(ix, iy), 256 - fx) + ScalePixel(fetch(ix + 1, iy), fx);
                const std::uint32_t bottom =
                    ScalePixel(fetch(ix, iy + 1), 256 - fx) + ScalePixel(fetch(ix + 1, iy + 1), fx);
                p = ScalePixel(top, 256 - fy) + ScalePixel(bottom, fy);
            }
            if (p == 0) continue;
            row[x] = Over(row[x], tint.white ? p : tint.Apply(p));
        }
    }
}

}  // namespace platform
