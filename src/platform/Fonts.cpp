#include "platform/Fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/Utf8.h"
#include "platform/SoftCanvas.h"

namespace platform {

namespace {

// "path" or "path#index".
std::optional<Fonts::Face> FaceFromSetting(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::nullopt;
    std::string text(value);
    Fonts::Face face;
    if (const auto hash = text.rfind('#'); hash != std::string::npos) {
        try {
            face.index = std::stol(text.substr(hash + 1));
            text.resize(hash);
        } catch (const std::exception&) {
            throw FontError(std::string(variable) + "=" + value +
                            ": the part after '#' must be a face number");
        }
    }
    if (!std::filesystem::is_regular_file(text)) {
        throw FontError(std::string(variable) + "=" + value + ": no such font file");
    }
    face.file = text;
    return face;
}

// What fontconfig matches for `family` (with `refine` adding to the query): the matched face, its family name
// and weight, handed to `accept`, which says whether it is really the face wanted. fontconfig always answers
// with something, so the check is the caller's.
std::optional<Fonts::Face> MatchFace(
    const char* family, const std::function<void(FcPattern*)>& refine,
    const std::function<bool(const std::string& family, int weight)>& accept) {
    if (!FcInit()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    refine(pattern);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;

    std::optional<Fonts::Face> face;
    FcChar8* matchedFamily = nullptr;
    FcChar8* file = nullptr;
    int index = 0, matchedWeight = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
        if (accept(reinterpret_cast<const char*>(matchedFamily), matchedWeight)) {
            face = Fonts::Face{reinterpret_cast<const char*>(file), index, false};
        }
    }
    FcPatternDestroy(match);
    return face;
}

// The best face fontconfig has for Noto Sans CJK JP of a weight, if it really is that family.
std::optional<Fonts::Face> FaceFromFontconfig(int weight) {
    return MatchFace(
        "Noto Sans CJK JP",
        [weight](FcPattern* pattern) {
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
            FcPatternAddInteger(pattern, FC_WEIGHT, weight);
        },
        [weight](const std::string& family, int matchedWeight) {
            // Only the Japanese Noto face (another face of the .ttc would draw Chinese glyph shapes), and for
            // bold only a bold face.
            const bool japanese = family.find("CJK JP") != std::string::npos;
            return japanese && (weight < FC_WEIGHT_BOLD || matchedWeight >= FC_WEIGHT_BOLD);
        });
}

// The colour emoji font fontconfig knows, if it really is that family.
std::optional<Fonts::Face> EmojiFromFontconfig() {
    return MatchFace(
        "Noto Color Emoji", [](FcPattern*) {},
        [](const std::string& family, int) { return family == "Noto Color Emoji"; });
}

// The pixel size a bitmap font's glyphs are drawn at (its strike), as fontconfig reads it from the file.
std::optional<float> StrikePixels(const Fonts::Face& face) {
    int count = 0;
    FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.file.c_str()),
                                       static_cast<int>(face.index), nullptr, &count);
    if (!query) return std::nullopt;
    double pixels = 0;
    const bool known = FcPatternGetDouble(query, FC_PIXEL_SIZE, 0, &pixels) == FcResultMatch && pixels > 0;
    FcPatternDestroy(query);
    return known ? std::optional<float>(static_cast<float>(pixels)) : std::nullopt;
}

bool FormatOnly(char32_t c) {
    return c == 0x200D || c == 0xFE0E || c == 0xFE0F;  // joiner and presentation selectors
}

// Code points the Japanese face has for sure, to skip the look-ups for most text.
bool SurelyMain(char32_t c) {
    return c < 0x2000 || (c >= 0x3000 && c < 0xA000) || (c >= 0xFF00 && c < 0xFFF0);
}

// A character that reads as an emoji: one in the emoji planes, or one asking for emoji presentation.
bool WantsEmoji(std::string_view cluster) {
    for (std::size_t i = 0; i < cluster.size();) {
        const char32_t c = Utf8::Decode(cluster, i);
        if (c == 0xFE0F || c == 0x200D || (c >= 0x1F000 && c < 0x1FB00)) return true;
    }
    return false;
}

}  // namespace

Fonts::Fonts() {
    if (TTF_Init() != 0) throw FontError(std::string("SDL_ttf did not start: ") + TTF_GetError());
    auto regular = FaceFromSetting("MOONFOLD_FONT");
    auto bold = FaceFromSetting("MOONFOLD_FONT_BOLD");
    if (!regular) regular = FaceFromFontconfig(FC_WEIGHT_REGULAR);
    if (!regular) {
        TTF_Quit();
        throw FontError(
            "No Japanese font found: install the Noto Sans CJK JP font (Debian package fonts-noto-cjk) or "
            "set "
            "MOONFOLD_FONT=/path/to/font.ttc[#face-index]");
    }
    if (!bold && !std::getenv("MOONFOLD_FONT")) bold = FaceFromFontconfig(FC_WEIGHT_BOLD);
    if (!bold) {
        bold = regular;
        bold->syntheticBold = true;
    }
    regular_ = *regular;
    bold_ = *bold;

    // The face must really carry Japanese: check a kanji and a kana.
    TTF_Font* probe = Get(false, 32);
    if (!probe || !TTF_GlyphIsProvided32(probe, U'狼') || !TTF_GlyphIsProvided32(probe, U'の')) {
        const std::string file = regular_.file;
        for (auto& [key, open] : open_) TTF_CloseFont(open.font);
        open_.clear();
        TTF_Quit();
        throw FontError("The font " + file +
                        " has no Japanese glyphs: set MOONFOLD_FONT to a Japanese font file");
    }
    spdlog::debug("fonts: regular {}#{}, bold {}#{}{}", regular_.file, regular_.index, bold_.file,
                  bold_.index, bold_.syntheticBold ? " (synthetic)" : "");

    // The emoji fallback is welcome, not required: without it emoji are refused by the text fields.
    std::optional<Face> emoji;
    try {
        emoji = FaceFromSetting("MOONFOLD_FONT_EMOJI");
    } catch (const FontError& e) {
        spdlog::warn("fonts: {}", e.what());
    }
    if (!emoji) emoji = EmojiFromFontconfig();
    if (emoji) {
        // The bitmap font has one size: SDL_ttf opens that strike whatever size it is asked for.
        emojiFont_ = TTF_OpenFontIndex(emoji->file.c_str(), 109, emoji->index);
        if (emojiFont_) {
            emoji_ = *emoji;
            emojiPixels_ = StrikePixels(emoji_).value_or(static_cast<float>(TTF_FontAscent(emojiFont_)));
            spdlog::debug("fonts: emoji {}#{} at {} px", emoji_.file, emoji_.index, emojiPixels_);
        } else {
            spdlog::warn("fonts: cannot open the emoji font {}: {}", emoji->file, TTF_GetError());
        }
    } else {
        spdlog::info(
            "fonts: no colour emoji font (Debian package fonts-noto-color-emoji): emoji are refused");
    }
}

Fonts::~Fonts() {
    for (auto& [key, open] : open_) TTF_CloseFont(open.font);
    if (emojiFont_) TTF_CloseFont(emojiFont_);
    TTF_Quit();
}

TTF_Font* Fonts::Get(bool bold, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    const auto key = std::make_pair(bold, pixelSize);
    if (auto it = open_.find(key); it != open_.end()) {
        it->second.lastUse = ++uses_;
        return it->second.font;
    }
    if (open_.size() >= OpenSizeLimit) {
        auto oldest = std::min_element(open_.begin(), open_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        TTF_CloseFont(oldest->second.font);
        open_.erase(oldest);
    }
    const Face& face = bold ? bold_ : regular_;
    TTF_Font* font = TTF_OpenFontIndex(face.file.c_str(), pixelSize, face.index);
    if (!font) {
        spdlog::error("fonts: cannot open {}#{}: {}", face.file, face.index, TTF_GetError());
        return nullptr;
    }
    if (bold && face.syntheticBold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    open_[key] = Open{font, ++uses_};
    return font;
}

Fonts::Source Fonts::SourceOf(TTF_Font* main, std::string_view cluster) {
    std::size_t i = 0;
    const char32_t first = Utf8::Decode(cluster, i);
    const bool emojiHas = emojiFont_ && TTF_GlyphIsProvided32(emojiFont_, first);
    if (emojiHas && WantsEmoji(cluster)) return Source::Emoji;
    bool mainHas = main != nullptr;
    for (std::size_t j = 0; mainHas && j < cluster.size();) {
        const char32_t c = Utf8::Decode(cluster, j);
        mainHas = FormatOnly(c) || SurelyMain(c) || TTF_GlyphIsProvided32(main, c);
    }
    if (mainHas) return Source::Main;
    return emojiHas ? Source::Emoji : Source::Missing;
}

bool Fonts::CanDraw(std::string_view cluster) {
    return cluster.empty() || SourceOf(Get(false, 32), cluster) != Source::Missing;
}

std::vector<Fonts::Run> Fonts::Runs(TTF_Font* main, std::string_view utf8) {
    bool common = true;
    for (std::size_t i = 0; common && i < utf8.size();) common = SurelyMain(Utf8::Decode(utf8, i));
    if (common || !emojiFont_) return {{utf8, false}};
    std::vector<Run> runs;
    std::size_t runStart = 0;
    for (std::size_t start = 0; start < utf8.size();) {
        const std::size_t end = Utf8::GraphemeEnd(utf8, start);
        // A character no font has stays with the main face, which draws its box.
        const bool emoji = SourceOf(main, utf8.substr(start, end - start)) == Source::Emoji;
        if (runs.empty() || runs.back().emoji != emoji) {
            runs.push_back({{}, emoji});
            runStart = start;
        }
        runs.back().text = utf8.substr(runStart, end - runStart);
        start = end;
    }
    return runs;
}

int Fonts::ScaledEmojiWidth(std::string_view utf8, int pixelSize) {
    int width = 0, height = 0;
    TTF_SizeUTF8(emojiFont_, std::string(utf8).c_str(), &width, &height);
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * EmojiScale(pixelSize))));
}

int Fonts::Measure(bool bold, int pixelSize, std::string_view utf8) {
    TTF_Font* font = Get(bold, pixelSize);
    if (!font || utf8.empty()) return 0;
    const std::string text = Utf8::Repaired(utf8);
    int total = 0;
    for (const Run& run : Runs(font, text)) {
        if (run.emoji) {
            total += ScaledEmojiWidth(run.text, std::clamp(pixelSize, 1, 512));
            continue;
        }
        int width = 0, height = 0;
        TTF_SizeUTF8(font, std::string(run.text).c_str(), &width, &height);
        total += width;
    }
    return total;
}

namespace {

SDL_Surface* AsArgb(SDL_Surface* surface) {
    if (!surface || surface->format->format == SDL_PIXELFORMAT_ARGB8888) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    return converted;
}

}  // namespace

SDL_Surface* Fonts::Render(bool bold, int pixelSize, std::string_view utf8, Color color) {
    TTF_Font* font = Get(bold, pixelSize);
    if (!font || utf8.empty()) return nullptr;
    glyphs_ += Utf8::CountCodePoints(utf8);
    // SDL_ttf decodes for itself: it is handed only well-formed text, malformed bytes already U+FFFD.
    const std::string text = Utf8::Repaired(utf8);
    const std::vector<Run> runs = Runs(font, text);
    if (runs.size() == 1 && !runs[0].emoji) {
        const SDL_Color c{color.R8(), color.G8(), color.B8(), 255};
        return AsArgb(TTF_RenderUTF8_Blended(font, text.c_str(), c));
    }
    return RenderRuns(font, std::clamp(pixelSize, 1, 512), runs, color);
}

SDL_Surface* Fonts::RenderRuns(TTF_Font* main, int pixelSize, const std::vector<Run>& runs, Color color) {
    const SDL_Color c{color.R8(), color.G8(), color.B8(), 255};
    const float scale = EmojiScale(pixelSize);
    const int height = TTF_FontHeight(main), ascent = TTF_FontAscent(main);
    // Each run drawn on its own, main runs in the text's colour and emoji in their own colours.
    struct Drawn {
        SDL_Surface* surface;
        bool emoji;
    };
    std::vector<Drawn> drawn;
    int width = 0;
    for (const Run& run : runs) {
        const std::string text(run.text);
        SDL_Surface* surface = AsArgb(TTF_RenderUTF8_Blended(run.emoji ? emojiFont_ : main, text.c_str(),
                                                             run.emoji ? SDL_Color{255, 255, 255, 255} : c));
        if (!surface) continue;
        drawn.push_back({surface, run.emoji});
        width += run.emoji ? ScaledEmojiWidth(run.text, pixelSize) : surface->w;
    }
    SDL_Surface* line =
        width > 0 ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
    if (line) SDL_FillRect(line, nullptr, 0);
    int x = 0;
    for (const Drawn& d : drawn) {
        if (!line) {
            SDL_FreeSurface(d.surface);
            continue;
        }
        if (!d.emoji) {
            SDL_SetSurfaceBlendMode(d.surface, SDL_BLENDMODE_NONE);
            SDL_Rect at{x, 0, d.surface->w, d.surface->h};
            SDL_BlitSurface(d.surface, nullptr, line, &at);
            x += d.surface->w;
            SDL_FreeSurface(d.surface);
            continue;
        }
        // The strike's pixels averaged down to the text's size, the baselines lined up.
        const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(d.surface->w) * scale)));
        // (The strike's surface is as wide as its advance, so w is what Measure counted.)
        const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(d.surface->h) * scale)));
        const int top =
            ascent - static_cast<int>(std::lround(static_cast<float>(TTF_FontAscent(emojiFont_)) * scale));
        const SoftImage strike = SoftImage::FromSurface(d.surface);
        SDL_FreeSurface(d.surface);
        const SoftImage& glyphs = strike.Scaled({0, 0, strike.Width(), strike.Height()}, w, h, false, false);
        for (int y = 0; y < h; ++y) {
            const int ty = top + y;
            if (ty < 0 || ty >= line->h) continue;
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(line->pixels) + ty * line->pitch);
            for (int gx = 0; gx < w && x + gx < line->w; ++gx) {
                // Premultiplied in the image, straight on the surface.
                const Uint32 p = glyphs.Pixel(gx, y);
                const Uint32 a = p >> 24;
                if (a == 0) continue;
                auto straight = [a](Uint32 v) { return std::min<Uint32>(255, (v * 255 + a / 2) / a); };
                row[x + gx] = (a << 24) | (straight((p >> 16) & 0xFF) << 16) |
                              (straight((p >> 8) & 0xFF) << 8) | straight(p & 0xFF);
            }
        }
        x += w;
    }
    return line;
}

}  // namespace platform
