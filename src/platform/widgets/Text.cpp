/*
 * Lays out styled text, renders it into a texture and draws that texture until something changes.
 * Runs gives the styled runs, Tokenise cuts them where a line may break, LayOut places them in
 * lines, and Rasterise composites the glyphs onto one canvas. The setters only mark the texture
 * stale; DrawGraphic rebuilds it at the next draw, or when the pixel scale or wrapping width
 * differs. The measuring methods run the same LayOut without rendering, so their lines agree with
 * the drawn ones at equal scale and width. Layout works in whole pixels, and results are divided
 * by the scale to get layout units.
 */
#include "platform/widgets/Text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Utf8.h"
#include "platform/Fonts.h"
#include "platform/Node.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace platform {

namespace {

// ---- UTF-8 and line-breaking classes --------------------------------------------------------------------

bool IsWide(char32_t cp) {
    // Used only to decide where lines may break, not how wide a glyph is. The last block below
    // U+10000 also holds the halfwidth forms, so they may break between characters too.
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
           (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Japanese line-breaking rules: these never start a line...
bool NoBreakBefore(char32_t cp) {
    static constexpr std::u32string_view closing =
        U"、。，．・：；？！ー」』）〕］｝〉》】ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ…‥々,.!?;:)]}%";
    return closing.find(cp) != std::u32string_view::npos;
}
// ...and these never end one.
bool NoBreakAfter(char32_t cp) {
    static constexpr std::u32string_view opening = U"「『（〔［｛〈《【([{";
    return opening.find(cp) != std::u32string_view::npos;
}

// The smallest piece that line breaking handles, taken from a single run. A newline is a token of
// its own with no text.
struct Token {
    std::size_t run = 0;
    std::string text;
    bool newline = false;
    bool breakBefore = false;
    int trimmedWidth = 0;  // pixels, without trailing spaces
};

// Spaces stay at the end of the word before them: "go to 東京" becomes "go ", "to ", "東" and "京",
// with a break allowed before each but the first. The previous character is carried across runs,
// so a style change does not itself create a place to break.
std::vector<Token> Tokenise(const std::vector<TextRun>& runs) {
    std::vector<Token> tokens;
    char32_t previous = U'\n';
    bool previousWide = true;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string_view text = runs[r].text;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t start = i;
            const char32_t cp = Utf8::Decode(text, i);
            const std::string_view bytes = text.substr(start, i - start);
            if (cp == U'\n') {
                tokens.push_back({r, {}, true, false});
                previous = cp;
                previousWide = true;
                continue;
            }
            const bool wide = IsWide(cp);
            const bool afterSpace = previous == U' ';
            // A break is possible before a wide character, or before a word that follows a space or a wide
            // one.
            const bool breakable = (wide || afterSpace || previousWide) && !NoBreakBefore(cp) &&
                                   !NoBreakAfter(previous) && cp != U' ' && previous != U'\n';
            // A new run forces a new token even inside a word, but with breakBefore false, so a
            // half-bold word still stays on one line.
            const bool continuesWord =
                !tokens.empty() && !tokens.back().newline && tokens.back().run == r && !breakable;
            if (continuesWord) {
                tokens.back().text += bytes;
            } else {
                tokens.push_back({r, std::string(bytes), false, breakable});
            }
            previous = cp;
            previousWide = wide;
        }
    }
    return tokens;
}

// Trailing spaces may hang over the edge: they count neither in the fit test nor in a line's
// width.
std::string_view TrimTrailingSpaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// A stretch of one run on one line. x is in pixels from the line's left edge, before alignment.
struct Placed {
    std::size_t run;
    std::string text;
    int x;
    int trimmedWidth;
};

struct Line {
    std::vector<Placed> pieces;
    int width = 0;
    int height = 0;
    int baseline = 0;  // from the line's top
};

struct Layout {
    std::vector<Line> lines;
    int width = 0;
    int height = 0;
};

int PixelSize(float size, float scale) {
    // At least 1, so that a tiny size or scale never asks for a font of size zero. Size 24 at
    // scale 1.5 gives 36.
    return std::max(1, static_cast<int>(std::lround(size * scale)));
}

// Works in pixels in two passes: first each token is measured and overlong ones are split, then
// the tokens are placed greedily, with a new line begun when the next one no longer fits. Without
// wrapping the callers pass the largest int as maxWidth, so only newlines end a line.
Layout LayOut(Fonts& fonts, const std::vector<TextRun>& runs, float scale, float baseSize, bool baseBold,
              int maxWidth, float lineSpacing) {
    std::vector<Token> tokens = Tokenise(runs);
    const auto measure = [&](std::size_t run, std::string_view text) {
        return text.empty() ? 0 : fonts.Measure(runs[run].bold, PixelSize(runs[run].size, scale), text);
    };
    // Words wider than a whole line are broken between characters.
    std::vector<Token> fitted;
    fitted.reserve(tokens.size());
    for (Token& t : tokens) {
        if (t.newline) {
            fitted.push_back(std::move(t));
            continue;
        }
        t.trimmedWidth = measure(t.run, TrimTrailingSpaces(t.text));
        // A single character wider than the line cannot be split further and is kept whole.
        if (t.trimmedWidth <= maxWidth || Utf8::CountCodePoints(t.text) < 2) {
            fitted.push_back(std::move(t));
            continue;
        }
        std::size_t i = 0;
        bool first = true;
        while (i < t.text.size()) {
            const std::size_t start = i;
            Utf8::Decode(t.text, i);
            // Only the first piece keeps the word's own break rule; the others may each start a
            // line, whatever the line-breaking classes say. Five characters of 20 pixels in a
            // 50-pixel line thus come out as 2, 2 and 1, kerning aside.
            Token piece{t.run, t.text.substr(start, i - start), false, first ? t.breakBefore : true};
            piece.trimmedWidth = measure(piece.run, TrimTrailingSpaces(piece.text));
            fitted.push_back(std::move(piece));
            first = false;
        }
    }

    Layout layout;
    Line line;
    int x = 0;
    // The runs present on the current line, each listed once; their fonts decide its height.
    std::vector<std::size_t> lineRuns;
    const auto finishLine = [&] {
        int ascent = 0, descent = 0, skip = 0;
        const auto account = [&](bool bold, float size) {
            TTF_Font* font = fonts.Get(bold, PixelSize(size, scale));
            ascent = std::max(ascent, TTF_FontAscent(font));
            // SDL_ttf reports the descent as a negative number, hence the sign change.
            descent = std::max(descent, -TTF_FontDescent(font));
            skip = std::max(skip, TTF_FontLineSkip(font));
        };
        // A blank line has no run to take its height from, so it uses the base style. Empty text
        // also ends up here and is laid out as one line.
        if (lineRuns.empty()) {
            account(baseBold, baseSize);
        } else {
            for (std::size_t r : lineRuns) account(runs[r].bold, runs[r].size);
        }
        // A small spacing factor cannot squeeze a line below its glyphs' height. With ascent 30,
        // descent 8, skip 40 and factor 1.5 the height is 60, and the extra 22 pixels are split
        // evenly, which puts the baseline at 41.
        line.height =
            std::max(ascent + descent, static_cast<int>(std::lround(static_cast<float>(skip) * lineSpacing)));
        line.baseline = (line.height - (ascent + descent)) / 2 + ascent;
        line.width = line.pieces.empty() ? 0 : line.pieces.back().x + line.pieces.back().trimmedWidth;
        layout.width = std::max(layout.width, line.width);
        layout.height += line.height;
        layout.lines.push_back(std::move(line));
        // The line was moved from, so it is replaced before the next one is built.
        line = Line{};
        lineRuns.clear();
        x = 0;
    };
    // A piece is measured whole, as it is drawn (with the kerning between its words): measured word by word
    // it can come out a few pixels narrower, and the drawn line would then be cut at the right.
    for (Token& t : fitted) {
        if (t.newline) {
            finishLine();
            continue;
        }
        if (!line.pieces.empty() && line.pieces.back().run == t.run) {
            Placed& last = line.pieces.back();
            std::string joined = last.text + t.text;
            const int joinedWidth = measure(t.run, TrimTrailingSpaces(joined));
            // A token that may not start a line is joined even when it makes the line too wide.
            // The width is that of the joined text, not a sum of the parts.
            if (!t.breakBefore || last.x + joinedWidth <= maxWidth) {
                last.text = std::move(joined);
                last.trimmedWidth = joinedWidth;
                continue;
            }
            // This also sets x to 0, so the token is placed at the left edge of the new line
            // below.
            finishLine();
        } else if (!line.pieces.empty()) {
            const Placed& last = line.pieces.back();
            // The full width counts here, trailing spaces included, or the next run would close up
            // the gap between the words.
            x = last.x + measure(last.run, last.text);
            if (t.breakBefore && x + t.trimmedWidth > maxWidth) finishLine();
        }
        line.pieces.push_back({t.run, t.text, x, t.trimmedWidth});
        if (std::find(lineRuns.begin(), lineRuns.end(), t.run) == lineRuns.end()) lineRuns.push_back(t.run);
    }
    // The last line has no newline to end it. Text that ends in a newline therefore gets a blank
    // line after it.
    finishLine();
    return layout;
}

// Straight-alpha "over" of `src` onto `dst` at (x, y); both ARGB8888.
void Composite(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    for (int sy = 0; sy < src->h; ++sy) {
        const int dy = y + sy;
        // Glyphs can reach beyond the canvas, for instance above the first line; those pixels are
        // dropped instead of written outside the buffer.
        if (dy < 0 || dy >= dst->h) continue;
        const auto* srow =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + sy * src->pitch);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + dy * dst->pitch);
        for (int sx = 0; sx < src->w; ++sx) {
            const int dx = x + sx;
            if (dx < 0 || dx >= dst->w) continue;
            const Uint32 s = srow[sx];
            const Uint32 sa = s >> 24;
            if (sa == 0) continue;
            const Uint32 d = drow[dx];
            const Uint32 da = d >> 24;
            // With nothing beneath, or an opaque source, the result is the source itself, so the
            // blend can be skipped.
            if (da == 0 || sa == 255) {
                drow[dx] = s;
                continue;
            }
            // fs and fd are the shares of source and destination in the result. Dividing by their
            // sum keeps the colour unmultiplied; the sum is above zero because sa is not 0 here. A
            // channel of 200 at alpha 128 over an opaque 100 gives 150.
            const float fs = static_cast<float>(sa) / 255.f, fd = static_cast<float>(da) / 255.f * (1 - fs);
            const float out = fs + fd;
            const auto channel = [&](int shift) {
                const float cs = static_cast<float>((s >> shift) & 0xFF),
                            cd = static_cast<float>((d >> shift) & 0xFF);
                return static_cast<Uint32>(std::lround((cs * fs + cd * fd) / out)) << shift;
            };
            drow[dx] =
                (static_cast<Uint32>(std::lround(out * 255.f)) << 24) | channel(16) | channel(8) | channel(0);
        }
    }
}

}  // namespace

// ---- Text ------------------------------------------------------------------------------------------------

Text::~Text() {
    ReleaseTextures();
}

void Text::ReleaseTextures() {
    DestroyTexture(texture_);
    DestroyTexture(mask_);
    // DrawGraphic takes null as nothing to draw, and Rasterise may return early after this, so no
    // pointer to a destroyed texture may remain.
    texture_ = mask_ = nullptr;
}

// Each setter returns before this when its value is unchanged, which spares a new layout and
// texture.
void Text::Changed() {
    stale_ = true;
    MarkDirty();
}

void Text::SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    Changed();
}

void Text::SetFontSize(float size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    Changed();
}

void Text::SetBold(bool bold) {
    if (bold == bold_) return;
    bold_ = bold;
    Changed();
}

void Text::SetAlignment(Alignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    Changed();
}

void Text::SetRichText(bool rich) {
    if (rich == richText_) return;
    richText_ = rich;
    Changed();
}

void Text::SetWrap(bool wrap) {
    if (wrap == wrap_) return;
    wrap_ = wrap;
    Changed();
}

void Text::SetInkCentred(bool centred) {
    if (centred == inkCentred_) return;
    inkCentred_ = centred;
    Changed();
}

void Text::SetLineSpacing(float factor) {
    if (factor == lineSpacing_) return;
    lineSpacing_ = factor;
    Changed();
}

std::vector<TextRun> Text::Runs() const {
    // The namespace is spelled out because a bare PlainText would find the member function of that
    // name.
    return richText_ ? ParseRichText(text_, bold_, fontSize_) : platform::PlainText(text_, bold_, fontSize_);
}

// With rich text on, recognised tags are gone from the result and the rest of the source is kept.
std::string Text::PlainText() const {
    std::string out;
    for (const TextRun& run : Runs()) out += run.text;
    return out;
}

float Text::MeasuringScale() const {
    // Before its first draw a text measures at the scale it will be drawn at, so that what sizes itself
    // to the text (a scrolled page) wraps and rounds its lines as the drawing will.
    return lastScale_ > 0 && drawn_ ? lastScale_ : GetScene().PixelScale();
}

// The height depends on the node's current width when wrapping is on, so the width has to be
// settled before this is asked.
Vec2 Text::PreferredSize() {
    Fonts& fonts = GetServices().GetFonts();
    const float width = GetNode().Size().x;
    // At least one pixel, so a node without a width yet wraps between characters instead of
    // getting a zero limit.
    const int maxWidth =
        wrap_ ? std::max(1, static_cast<int>(width * MeasuringScale())) : std::numeric_limits<int>::max();
    const Layout layout = LayOut(fonts, Runs(), MeasuringScale(), fontSize_, bold_, maxWidth, lineSpacing_);
    return Vec2{static_cast<float>(layout.width), static_cast<float>(layout.height)} / MeasuringScale();
}

// One string for each laid-out line, blank ones included, so empty text gives a single empty
// string.
std::vector<std::string> Text::LaidOutLines() {
    Fonts& fonts = GetServices().GetFonts();
    const float width = GetNode().Size().x;
    const int maxWidth =
        wrap_ ? std::max(1, static_cast<int>(width * MeasuringScale())) : std::numeric_limits<int>::max();
    std::vector<std::string> lines;
    for (const Line& line :
         LayOut(fonts, Runs(), MeasuringScale(), fontSize_, bold_, maxWidth, lineSpacing_).lines) {
        std::string text;
        for (const Placed& piece : line.pieces) text += piece.text;
        lines.emplace_back(TrimTrailingSpaces(text));
    }
    return lines;
}

// Uses the base style only: tags are measured as ordinary characters and no lines are broken.
float Text::MeasureLine(std::string_view utf8) {
    if (utf8.empty()) return 0;
    Fonts& fonts = GetServices().GetFonts();
    const float scale = MeasuringScale();
    return static_cast<float>(fonts.Measure(bold_, PixelSize(fontSize_, scale), utf8)) / scale;
}

void Text::Rasterise(Renderer& renderer, float widthUnits) {
    ReleaseTextures();
    const float scale = renderer.PixelScale();
    rasterScale_ = scale;
    rasterWidth_ = widthUnits;
    // The scale, the width and this flag are set before the early returns, so that empty text
    // counts as up to date and the plain draw does not come back here each time.
    stale_ = false;
    ++rasterCount_;
    textureSize_ = {};
    if (text_.empty()) return;

    Fonts& fonts = GetServices().GetFonts();
    const std::vector<TextRun> runs = Runs();
    const int maxWidth = wrap_ ? std::max(1, static_cast<int>(std::floor(widthUnits * scale)))
                               : std::numeric_limits<int>::max();
    const Layout layout = LayOut(fonts, runs, scale, fontSize_, bold_, maxWidth, lineSpacing_);
    if (layout.width <= 0 || layout.height <= 0) return;

    SDL_Surface* canvas =
        SDL_CreateRGBSurfaceWithFormat(0, layout.width, layout.height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!canvas) return;
    SDL_FillRect(canvas, nullptr, 0);
    const float alignX = AlignmentFactor(alignment_).x;
    int top = 0;
    for (const Line& line : layout.lines) {
        // Each line is aligned within the widest one: with a factor of 0.5, a 60-pixel line in a
        // 100-pixel layout starts at 20.
        const int lineX =
            static_cast<int>(std::lround(static_cast<float>(layout.width - line.width) * alignX));
        for (const Placed& piece : line.pieces) {
            const TextRun& run = runs[piece.run];
            const int px = PixelSize(run.size, scale);
            // The label's colour is rendered opaque, since DrawGraphic applies the alpha;
            // otherwise it would count twice.
            const Color color = run.color.value_or(color_.WithAlpha(1));
            SDL_Surface* glyphs = fonts.Render(run.bold, px, piece.text, color);
            if (!glyphs) continue;
            const int ascent = TTF_FontAscent(fonts.Get(run.bold, px));
            // A glyph surface begins one ascent above its baseline. Subtracting each run's own
            // ascent sets mixed sizes on a common baseline: with the baseline at 41, ascents of 30
            // and 20 start at 11 and 21.
            Composite(glyphs, canvas, lineX + piece.x, top + line.baseline - ascent);
            SDL_FreeSurface(glyphs);
        }
        top += line.height;
    }
    textureSize_ = Vec2{static_cast<float>(layout.width), static_cast<float>(layout.height)} / scale;
    inkCentre_ = textureSize_ * 0.5f;
    if (inkCentred_) {
        int minX = canvas->w, minY = canvas->h, maxX = -1, maxY = -1;
        for (int y = 0; y < canvas->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(canvas->pixels) +
                                                              y * canvas->pitch);
            for (int x = 0; x < canvas->w; ++x) {
                // Faint edge pixels, with alpha under 32 of 255, do not count as ink.
                if ((row[x] >> 24) < 32) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        // maxX is still -1 if no pixel counted, and the centre then stays that of the whole
        // texture.
        if (maxX >= minX) {
            // The 1 is added because the last pixel has a width: ink in columns 10 to 29 spans 10
            // to 30, with its centre at 20. Rows count downwards while layout y points up, hence
            // the subtraction from the height.
            inkCentre_ = {static_cast<float>(minX + maxX + 1) / 2 / scale,
                          textureSize_.y - static_cast<float>(minY + maxY + 1) / 2 / scale};
        }
    }
    texture_ = CreateTexture(renderer.Sdl(), canvas);
    // The loop whitens the canvas in place, so the coloured texture has to be made first. The
    // outline's own colour is applied when the mask is drawn.
    if (GetComponent<Outline>()) {
        // The outline copies use the glyphs' coverage only.
        for (int y = 0; y < canvas->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvas->pixels) + y * canvas->pitch);
            for (int x = 0; x < canvas->w; ++x) row[x] |= 0x00FFFFFFu;
        }
        mask_ = CreateTexture(renderer.Sdl(), canvas);
    }
    SDL_FreeSurface(canvas);
}

void Text::DrawGraphic(Renderer& renderer, Vec2 offset, Color color, bool outline) {
    const Rect rect = renderer.NodeRect();
    lastScale_ = renderer.PixelScale();
    drawn_ = true;
    // Unwrapped text uses -1, so resizing the node does not force a new texture.
    const float width = wrap_ ? rect.Width() : -1;
    // Covers an outline added after the last render, when only the coloured texture was made.
    const bool needsMask = outline && !mask_;
    if (stale_ || rasterScale_ != renderer.PixelScale() || rasterWidth_ != width || needsMask)
        Rasterise(renderer, width);
    SDL_Texture* texture = outline ? mask_ : texture_;
    if (!texture) return;

    const Vec2 factor = AlignmentFactor(alignment_);
    // With ink centring the visible glyphs' centre goes to the middle of the rectangle and the
    // alignment is not used. Otherwise the factor shares out the spare room: 200 wide with 80 of
    // text and 0.5 leaves 60 on the left. Text larger than the rectangle makes the room negative
    // and sticks out.
    const Vec2 lower = inkCentred_ ? rect.Center() - inkCentre_
                                   : Vec2{rect.min.x + (rect.Width() - textureSize_.x) * factor.x,
                                          rect.min.y + (rect.Height() - textureSize_.y) * factor.y};
    // The bounds leave out the offset, so shifted copies of the text report the same place.
    textBounds_ = {lower, lower + textureSize_};
    const Rect target{lower + offset, lower + textureSize_ + offset};
    // The glyphs carry their colours; the tint and the alpha apply on top.
    const Color mod = outline ? color : Color{tint_.r, tint_.g, tint_.b, color.a};
    renderer.DrawTexture(texture, nullptr, target, mod);
}

}  // namespace platform
