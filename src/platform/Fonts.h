#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
//
// Characters the Japanese face lacks, emoji above all, are drawn with a fallback: the colour emoji font
// (Noto Color Emoji, found through fontconfig, or the file in MOONFOLD_FONT_EMOJI). It is a bitmap font of
// one fixed size, so it is opened once, at that size, whatever sizes the text asks for (it takes no place
// among the open sizes), and its glyphs are scaled to the text's.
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
    // The fallback for emoji; its file is empty when none is installed.
    const Face& Emoji() const { return emoji_; }

    // Whether a font of the app has a glyph for this character (one grapheme cluster, Utf8::GraphemeEnd):
    // what no font has would be drawn as a box.
    bool CanDraw(std::string_view cluster);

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
    // A stretch of a line drawn with one font.
    struct Run {
        std::string_view text;
        bool emoji = false;
    };
    enum class Source { Main, Emoji, Missing };
    Source SourceOf(TTF_Font* main, std::string_view cluster);
    // The line cut where it changes font; one main run for the common text with nothing to fall back for.
    std::vector<Run> Runs(TTF_Font* main, std::string_view utf8);
    int ScaledEmojiWidth(std::string_view utf8, int pixelSize);
    SDL_Surface* RenderRuns(TTF_Font* main, int pixelSize, const std::vector<Run>& runs, Color color);
    float EmojiScale(int pixelSize) const { return static_cast<float>(pixelSize) / emojiPixels_; }

    Face regular_;
    Face bold_;
    Face emoji_;
    TTF_Font* emojiFont_ = nullptr;  // opened once, at its one strike
    float emojiPixels_ = 109;        // the size the emoji glyphs are drawn at
    struct Open {
        TTF_Font* font = nullptr;
        std::uint64_t lastUse = 0;
    };
    std::map<std::pair<bool, int>, Open> open_;
    std::uint64_t uses_ = 0;
    std::uint64_t glyphs_ = 0;
};

}  // namespace platform
