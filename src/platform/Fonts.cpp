#include "platform/Fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/Utf8.h"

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

// The best face fontconfig has for Noto Sans CJK JP of a weight, if it really is that family.
std::optional<Fonts::Face> FaceFromFontconfig(int weight) {
    if (!FcInit()) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Noto Sans CJK JP"));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;

    std::optional<Fonts::Face> face;
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    int index = 0, matchedWeight = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
        // fontconfig always answers with something: accept only the Japanese Noto face (another face of the
        // .ttc would draw Chinese glyph shapes), and for bold only a bold face.
        const std::string familyName(reinterpret_cast<const char*>(family));
        const bool japanese = familyName.find("CJK JP") != std::string::npos;
        const bool weightOk = weight < FC_WEIGHT_BOLD || matchedWeight >= FC_WEIGHT_BOLD;
        if (japanese && weightOk) face = Fonts::Face{reinterpret_cast<const char*>(file), index, false};
    }
    FcPatternDestroy(match);
    return face;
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
}

Fonts::~Fonts() {
    for (auto& [key, open] : open_) TTF_CloseFont(open.font);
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

int Fonts::Measure(bool bold, int pixelSize, std::string_view utf8) {
    TTF_Font* font = Get(bold, pixelSize);
    if (!font || utf8.empty()) return 0;
    int width = 0, height = 0;
    TTF_SizeUTF8(font, Utf8::Repaired(utf8).c_str(), &width, &height);
    return width;
}

SDL_Surface* Fonts::Render(bool bold, int pixelSize, std::string_view utf8, Color color) {
    TTF_Font* font = Get(bold, pixelSize);
    if (!font || utf8.empty()) return nullptr;
    glyphs_ += Utf8::CountCodePoints(utf8);
    const SDL_Color c{color.R8(), color.G8(), color.B8(), 255};
    // SDL_ttf decodes for itself: it is handed only well-formed text, malformed bytes already U+FFFD.
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, Utf8::Repaired(utf8).c_str(), c);
    if (!surface) return nullptr;
    if (surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    return surface;
}

}  // namespace platform
