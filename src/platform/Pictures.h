#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace platform {

class Fonts;
class Pictures;

// A picture by path ("Piece/King", "UserIcon/icon3"), held as a texture. `density` is pixels per layout unit
// (pictures are drawn at twice their display size for crisp edges); `border` marks the edges that stay
// unscaled when the picture is drawn sliced (nine patches), in layout units.
struct Picture {
    std::string path;
    SDL_Texture* texture = nullptr;
    int pixelWidth = 0;
    int pixelHeight = 0;
    float density = 1;
    Padding border;
    bool sharesTexture = false;  // shows another picture's texture (see Pictures::Mirror), which owns it
    // Set while the picture is to show another one that has not been drawn yet (see Pictures::Mirror).
    const Pictures* owner = nullptr;
    std::string waitsFor;

    // Draws the look this picture is to show if it waits for one; whatever draws or measures a picture calls
    // it first.
    const Picture& Ready() const;
    Vec2 Size() const {
        Ready();
        return {static_cast<float>(pixelWidth) / density, static_cast<float>(pixelHeight) / density};
    }
};

// Pictures drawn together (they share their drawing's set-up): every path that starts with one of the
// prefixes comes from `draw`.
struct PictureGroup {
    std::vector<std::string_view> prefixes;
    std::function<void(Pictures& pictures, Fonts& fonts)> draw;
};
// The app's groups (PictureArt.cpp).
const std::vector<PictureGroup>& PictureGroups();

// Every picture of the app, drawn in code (see PictureArt.cpp) and cached as textures. A group is drawn when
// one of its pictures is first asked for: the first frame waits only for the pictures it shows.
class Pictures {
  public:
    Pictures(SDL_Renderer* renderer, Fonts& fonts);
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // The picture at `path`, or null (logged once per path) when there is none.
    const Picture* Get(std::string_view path) const;
    bool Has(std::string_view path) const;
    std::vector<std::string> Paths() const;
    // Adds (or replaces) a picture made from a surface; the surface stays the caller's.
    const Picture& Add(std::string path, SDL_Surface* surface, float density = 1, Padding border = {});
    // Makes the picture at `path` show the picture at `source` (its texture, not a copy): whoever holds
    // `path` draws the new look from the next frame on. When the group of `source` has not been drawn,
    // `path` waits for it and the group is drawn when `path` is first drawn or measured (Picture::Ready);
    // a path that has no group and no picture shows nothing.
    void Mirror(const std::string& path, std::string_view source);

    // Whether the group that draws `path` has been drawn yet (true when no group draws it).
    bool GroupDrawn(std::string_view path) const;

  private:
    friend struct Picture;
    // Shows what a waiting picture waits for.
    void Settle(const Picture& waiting) const;

    // Draws the group of `path` unless it has been drawn; false when no group has it.
    bool DrawGroupOf(std::string_view path) const;
    void DrawEveryGroup() const;

    SDL_Renderer* renderer_;
    Fonts& fonts_;
    mutable std::vector<bool> groupsDrawn_;
    // Mutable: a group is drawn by the first Get of one of its paths.
    mutable std::map<std::string, std::unique_ptr<Picture>, std::less<>> pictures_;
    mutable std::map<std::string, bool, std::less<>> reportedMissing_;
};

// The two looks of the piece faces: the kanji of each kind, or a pictogram of the kind with its English
// initial for players who do not read kanji.
enum class PieceFaces { Kanji, Pictograms };

// Shows one set of faces under the paths every screen uses ("Piece/King", "Piece/WolfShowing", ...). Each set
// is drawn once, when first shown, under "Piece/Kanji/..." or "Piece/Pictograms/..."; the kanji are shown
// until a set is.
void ShowPieceFaces(Pictures& pictures, Fonts& fonts, PieceFaces faces);

// The win and lose marks ("Mark/Win", "Mark/Lose") in the device language: the kanji 勝 and 負, or the words
// WIN and LOSE; drawn once each, when first shown. The kanji are shown until a set is.
void ShowResultMarks(Pictures& pictures, Fonts& fonts, bool japanese);

}  // namespace platform
