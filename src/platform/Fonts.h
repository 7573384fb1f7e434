#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Math.h"

typedef struct _TTF_Font TTF_Font;
struct SDL_Surface;

namespace platform {

// No usable Japanese font: the message says what to install or set.
class FontError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The app's fonts: Noto Sans CJK JP regular and bold, found through fontconfig (with the face index inside
// the .ttc collection), or the file in MOONFOLD_FONT ("path" or "path#index"; MOONFOLD_FONT_BOLD likewise).
// Opened once per pixel size, the most recently used sizes kept open (see OpenSizeLimit), and counted when
// they rasterise glyphs.
class Fonts {
  public:
    struct Face {
        std::string file;
        long index = 0;
        bool syntheticBold = false;  // no bold file: the regular face drawn with the bold style
    };

    // Throws FontError when no face with Japanese glyphs can be found.
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    const Face& Regular() const { return regular_; }
    const Face& Bold() const { return bold_; }

    // Every open size holds its own copy of the face's tables (a few megabytes for a Japanese face), and
    // text fitted to its box tries many sizes: beyond this many, the least recently used size is closed.
    static constexpr std::size_t OpenSizeLimit = 6;

    // The font at that size, valid until the next call that opens a size.
    TTF_Font* Get(bool bold, int pixelSize);
    std::size_t OpenSizes() const { return open_.size(); }
    // Width in pixels of one line of text.
    int Measure(bool bold, int pixelSize, std::string_view utf8);
    // Rasterises one line (a new surface the caller frees); counts its glyphs.
    SDL_Surface* Render(bool bold, int pixelSize, std::string_view utf8, Color color);

    // Glyphs rasterised so far (each code point drawn counts once).
    std::uint64_t GlyphsRasterised() const { return glyphs_; }

  private:
    Face regular_;
    Face bold_;
    struct Open {
        TTF_Font* font = nullptr;
        std::uint64_t lastUse = 0;
    };
    std::map<std::pair<bool, int>, Open> open_;
    std::uint64_t uses_ = 0;
    std::uint64_t glyphs_ = 0;
};

}  // namespace platform
