// Every picture the screens use, drawn in code, a group at a time when one of its pictures is first asked
// for.
#include <SDL.h>
#include <fmt/format.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/Fonts.h"
#include "platform/Pictures.h"
#include "platform/Raster.h"

namespace platform {

namespace {

constexpr float Density = 2;  // pictures are drawn at twice their size in layout units

void AddRaster(Pictures& pictures, std::string path, const Raster& raster, float density = Density,
               Padding border = {}) {
    SDL_Surface* surface = raster.ToSurface();
    pictures.Add(std::move(path), surface, density, border);
    SDL_FreeSurface(surface);
}

// ---- pieces -----------------------------------------------------------------------------------------------

constexpr int PieceWidth = 232;
constexpr int PieceHeight = 256;

// The five-sided shogi tile, pointing up.
Raster::Contour TileShape(float inset = 0) {
    const float w = PieceWidth, h = PieceHeight;
    const Raster::Contour outline = {{w * 0.5f, h * 0.04f},
                                     {w * 0.86f, h * 0.2f},
                                     {w * 0.95f, h * 0.96f},
                                     {w * 0.05f, h * 0.96f},
                                     {w * 0.14f, h * 0.2f}};
    return inset == 0 ? outline : Raster::Inset(outline, -inset);
}

struct TileColors {
    Color light, dark, edge, ink;
};

// The face's own paint, for the parts of a pictogram cut out of its ink.
Raster::Paint FacePaint(const TileColors& c) {
    return Raster::Paint(c.light, c.dark, 10, PieceHeight * 0.95f);
}

Raster Tile(const TileColors& c) {
    Raster r(PieceWidth, PieceHeight);
    // A soft shadow, the edge, then the face with a little light from above.
    Raster::Contour shadow = TileShape();
    for (Vec2& p : shadow) p += Vec2{0, 5};
    r.FillPolygon(shadow, Color{0, 0, 0, 0.28f});
    r.FillPolygon(TileShape(), c.edge);
    r.FillPolygon(TileShape(7), FacePaint(c));
    r.Stroke(TileShape(13), 2.5f, c.light.WithAlpha(0.6f), true);
    return r;
}

const TileColors FaceColors{Color::Hex("#F7E2B5"), Color::Hex("#E2B774"), Color::Hex("#8B5A2B"),
                            Color::Hex("#2B1B0E")};
// A Wolf that has shown itself.
const TileColors WolfColors{Color::Hex("#F8CDBE"), Color::Hex("#D9775E"), Color::Hex("#7A1E12"),
                            Color::Hex("#8E0E0E")};

// The six kinds in `Const.Piece` order, by the names of their pictures.
const char* const KindNames[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
// Each set of faces has one more: the Wolf once it has shown itself.
constexpr int WolfShowing = 6;
constexpr int FaceCount = 7;
std::string FaceName(int face) {
    return face == WolfShowing ? "WolfShowing" : KindNames[face];
}

void KanjiPiece(Pictures& pictures, Fonts& fonts, const std::string& path, const char* kanji,
                const TileColors& colors) {
    Raster r = Tile(colors);
    r.DrawText(fonts, true, 132, kanji, {PieceWidth * 0.5f, PieceHeight * 0.6f}, colors.ink);
    AddRaster(pictures, path, r);
}

// The kanji face of a kind (`Const.Piece` order; 6 is the Wolf that has shown itself).
void KanjiFace(Pictures& pictures, Fonts& fonts, int kind) {
    const char* const kanji[] = {"村", "王", "騎", "狩", "狼", "占", "狼"};
    KanjiPiece(pictures, fonts, std::string("Piece/Kanji/") + FaceName(kind), kanji[kind],
               kind == WolfShowing ? WolfColors : FaceColors);
}

// ---- pictogram faces: a small drawing of each kind above its English initial
// ---------------------------------

// Where a pictogram sits on the tile: its shapes are drawn in units round (0, 0), about -60..60 across.
struct Pictogram {
    Vec2 center{PieceWidth * 0.5f, PieceHeight * 0.47f};
    float scale = 0.9f;
    float turn = 0;  // radians, clockwise on the screen

    Vec2 operator()(Vec2 p) const {
        const float c = std::cos(turn), s = std::sin(turn);
        return center + Vec2{p.x * c - p.y * s, p.x * s + p.y * c} * scale;
    }
    Raster::Contour operator()(const Raster::Contour& points) const {
        Raster::Contour placed;
        placed.reserve(points.size());
        for (Vec2 p : points) placed.push_back((*this)(p));
        return placed;
    }
};

// Points along a circle's arc (degrees, clockwise from the right, y down).
Raster::Contour Arc(Vec2 center, float radius, float fromDegrees, float toDegrees, int segments = 24) {
    Raster::Contour points;
    for (int i = 0; i <= segments; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        const float a = (fromDegrees + (toDegrees - fromDegrees) * t) * std::numbers::pi_v<float> / 180.f;
        points.push_back(center + Vec2{std::cos(a), std::sin(a)} * radius);
    }
    return points;
}

void Crown(Raster& r, const Pictogram& at, const TileColors& c) {
    r.FillPolygon(at({{-50, 30}, {-58, -26}, {-26, 0}, {0, -44}, {26, 0}, {58, -26}, {50, 30}}), c.ink);
    r.FillPolygon(at({{-50, 38}, {50, 38}, {50, 52}, {-50, 52}}), c.ink);
    for (Vec2 tip : {Vec2{-58, -26}, Vec2{0, -44}, Vec2{58, -26}}) r.FillCircle(at(tip), 9 * at.scale, c.ink);
    // Jewels on the band.
    for (float x : {-28.f, 0.f, 28.f}) r.FillCircle(at({x, 16}), 7 * at.scale, FacePaint(c));
}

void WolfHead(Raster& r, const Pictogram& at, const TileColors& c) {
    r.FillPolygon(at({{-44, -58},
                      {-18, -26},
                      {18, -26},
                      {44, -58},
                      {50, -12},
                      {58, 12},
                      {26, 30},
                      {12, 56},
                      {-12, 56},
                      {-26, 30},
                      {-58, 12},
                      {-50, -12}}),
                  c.ink);
    // Slanted eyes and the nose's tip, cut out in the face's colour.
    r.FillPolygon(at({{-34, -2}, {-10, 6}, {-26, 14}}), FacePaint(c));
    r.FillPolygon(at({{34, -2}, {10, 6}, {26, 14}}), FacePaint(c));
    r.FillPolygon(at({{-8, 40}, {8, 40}, {0, 48}}), FacePaint(c));
}

void CrystalBall(Raster& r, const Pictogram& at, const TileColors& c) {
    r.FillCircle(at({0, -12}), 44 * at.scale, c.ink);
    r.FillCircle(at({0, -12}), 36 * at.scale,
                 Raster::Paint(Color::Hex("#B9A6E8"), Color::Hex("#5B3F9C"), at({0, -48}).y, at({0, 24}).y));
    r.Stroke(at(Arc({0, -12}, 24, 195, 255, 10)), 7 * at.scale, Color{1, 1, 1, 0.85f});
    r.FillPolygon(at(Raster::Star({14, -2}, 9, 3.5f, 4)), Color{1, 1, 1, 0.8f});
    r.FillPolygon(at({{-32, 34}, {32, 34}, {46, 56}, {-46, 56}}), c.ink);
}

void HorseHead(Raster& r, const Pictogram& at, const TileColors& c) {
    r.FillPolygon(at({{-36, 56},
                      {44, 56},
                      {40, 34},
                      {30, 10},
                      {36, -16},
                      {26, -40},
                      {12, -60},
                      {4, -44},
                      {-12, -42},
                      {-38, -22},
                      {-54, 0},
                      {-50, 14},
                      {-32, 14},
                      {-14, 4},
                      {-8, 18},
                      {-30, 40}}),
                  c.ink);
    r.FillCircle(at({-8, -22}), 6 * at.scale, FacePaint(c));
    // The mane.
    r.Stroke(at({{22, -30}, {30, -8}, {22, 14}}), 4 * at.scale, Lerp(c.light, c.dark, 0.5f));
}

void DrawnBow(Raster& r, Pictogram at, const TileColors& c) {
    at.turn = -std::numbers::pi_v<float> / 4;  // the arrow points up and right, the way a Hunter moves
    at.scale = 1.0f;
    const Vec2 top{-6, -58}, bottom{-6, 58}, nock{-42, 0};
    r.Stroke(at(Arc({-58, 0}, 78, -48, 48)), 14 * at.scale, c.ink);
    r.Stroke(at({top, nock, bottom}), 4 * at.scale, c.ink);
    r.Stroke(at({nock, {44, 0}}), 8 * at.scale, c.ink);
    r.FillPolygon(at({{68, 0}, {38, -18}, {38, 18}}), c.ink);
    for (float side : {-1.f, 1.f})
        r.FillPolygon(at({{-30, 0}, {-46, 16 * side}, {-62, 16 * side}, {-46, 0}}), c.ink);
}

void Farmer(Raster& r, const Pictogram& at, const TileColors& c) {
    // Shoulders, the head, and a wide-brimmed hat, each parted from the next by a thin gap of the face.
    auto ellipse = [](Vec2 center, float rx, float ry) {
        Raster::Contour points;
        for (Vec2 p : Arc({0, 0}, 1, 0, 360, 40)) points.push_back(center + Vec2{p.x * rx, p.y * ry});
        return points;
    };
    r.FillPolygon(at(Arc({0, 68}, 52, 180, 360)), c.ink);
    r.FillCircle(at({0, -4}), 28 * at.scale, FacePaint(c));
    r.FillCircle(at({0, -4}), 22 * at.scale, c.ink);
    r.FillPolygon(at(ellipse({0, -28}, 52, 13)), FacePaint(c));
    r.FillPolygon(at(ellipse({0, -28}, 46, 8)), c.ink);
    r.FillPolygon(at({{-15, -56}, {15, -56}, {20, -32}, {-20, -32}}), c.ink);
}

void PictogramPiece(Pictures& pictures, Fonts& fonts, const std::string& path, int kind, const char* initial,
                    const TileColors& colors) {
    Raster r = Tile(colors);
    const Pictogram at;
    switch (kind) {
        case 0:
            Farmer(r, at, colors);
            break;
        case 1:
            Crown(r, at, colors);
            break;
        case 2:
            HorseHead(r, at, colors);
            break;
        case 3:
            DrawnBow(r, at, colors);
            break;
        case 4:
            WolfHead(r, at, colors);
            break;
        default:
            CrystalBall(r, at, colors);
            break;
    }
    r.DrawText(fonts, true, 58, initial, {PieceWidth * 0.5f, PieceHeight * 0.82f}, colors.ink);
    AddRaster(pictures, path, r);
}

void PictogramFace(Pictures& pictures, Fonts& fonts, int kind) {
    // The Night is the knight: N, as chess writes it, so that it does not read as the King.
    const char* const initials[] = {"V", "K", "N", "H", "W", "T", "W"};
    const bool shown = kind == WolfShowing;
    PictogramPiece(pictures, fonts, std::string("Piece/Pictograms/") + FaceName(kind), shown ? 4 : kind,
                   initials[kind], shown ? WolfColors : FaceColors);
}

void Crescent(Raster& r, Vec2 center, float radius, Color color) {
    // A disc with an offset disc cut away.
    r.Fill({Raster::Circle(center, radius),
            Raster::Circle(center + Vec2{radius * 0.42f, -radius * 0.22f}, radius * 0.86f)},
           color);
}

void HiddenPiece(Pictures& pictures) {
    const TileColors back{Color::Hex("#8A6440"), Color::Hex("#5A3B22"), Color::Hex("#3A2414"),
                          Color::Hex("#F2D16B")};
    Raster r = Tile(back);
    Crescent(r, {PieceWidth * 0.5f, PieceHeight * 0.6f}, 52, Color::Hex("#F2D16B"));
    r.FillPolygon(Raster::Star({PieceWidth * 0.68f, PieceHeight * 0.42f}, 11, 4.5f, 5),
                  Color::Hex("#F7E3A1"));
    r.FillPolygon(Raster::Star({PieceWidth * 0.33f, PieceHeight * 0.8f}, 7, 3, 5), Color::Hex("#F7E3A1"));
    AddRaster(pictures, "Piece/Back", r);
}

// ---- icons and marks --------------------------------------------------------------------------------------

constexpr int IconSize = 192;

Raster IconBase(Color background) {
    Raster r(IconSize, IconSize);
    const Vec2 c{IconSize / 2.f, IconSize / 2.f};
    r.FillCircle(c, IconSize / 2.f - 2,
                 Raster::Paint(background, Lerp(background, Color::Black(), 0.25f), 0, IconSize));
    r.FillRing(c, IconSize / 2.f - 2, IconSize / 2.f - 9, Color{1, 1, 1, 0.55f});
    return r;
}

constexpr int UserIconCount = 6;

void UserIcon(Pictures& pictures, int index) {
    const Vec2 c{IconSize / 2.f, IconSize / 2.f};
    const Color white{1, 1, 1, 0.96f};
    if (index == 0) {  // the moon
        Raster r = IconBase(Color::Hex("#34407A"));
        Crescent(r, c + Vec2{-6, 4}, 54, Color::Hex("#F2D16B"));
        AddRaster(pictures, "UserIcon/icon0", r);
    } else if (index == 1) {  // a star
        Raster r = IconBase(Color::Hex("#E0A526"));
        r.FillPolygon(Raster::Star(c + Vec2{0, 6}, 64, 27, 5), white);
        AddRaster(pictures, "UserIcon/icon1", r);
    } else if (index == 2) {  // a blossom
        Raster r = IconBase(Color::Hex("#E07A9B"));
        for (int i = 0; i < 5; ++i) {
            const float a = (-90.f + 72.f * static_cast<float>(i)) * std::numbers::pi_v<float> / 180.f;
            r.FillCircle(c + Vec2{std::cos(a), std::sin(a)} * 30, 27, white);
        }
        r.FillCircle(c, 16, Color::Hex("#F6D365"));
        AddRaster(pictures, "UserIcon/icon2", r);
    } else if (index == 3) {  // mountains
        Raster r = IconBase(Color::Hex("#3E8E5E"));
        r.FillPolygon({{30, 140}, {84, 58}, {138, 140}}, white);
        r.FillPolygon({{86, 140}, {128, 78}, {168, 140}}, Color{1, 1, 1, 0.75f});
        AddRaster(pictures, "UserIcon/icon3", r);
    } else if (index == 4) {  // a drop
        Raster r = IconBase(Color::Hex("#2F86C9"));
        Raster::Contour drop = Raster::Circle(c + Vec2{0, 22}, 40, 64);
        // Pull the top points up into a tip.
        for (Vec2& p : drop) {
            if (p.y < c.y + 22) p.y -= (c.y + 22 - p.y) * 0.9f * (1 - std::abs(p.x - c.x) / 40.f);
        }
        r.FillPolygon(drop, white);
        AddRaster(pictures, "UserIcon/icon4", r);
    } else if (index == 5) {  // the sun
        Raster r = IconBase(Color::Hex("#E0662F"));
        for (int i = 0; i < 8; ++i) {
            const float a = 45.f * static_cast<float>(i) * std::numbers::pi_v<float> / 180.f;
            const Vec2 dir{std::cos(a), std::sin(a)};
            const Vec2 side{-dir.y * 9, dir.x * 9};
            r.FillPolygon({c + dir * 46 + side, c + dir * 74, c + dir * 46 - side}, white);
        }
        r.FillCircle(c, 36, white);
        AddRaster(pictures, "UserIcon/icon5", r);
    }
}

void ResultMark(Pictures& pictures, Fonts& fonts, const std::string& path, const char* word, int size,
                Color color) {
    Raster r(IconSize, IconSize);
    const Vec2 c{IconSize / 2.f, IconSize / 2.f};
    r.FillCircle(c, 90, Color{1, 1, 1, 0.92f});
    r.FillRing(c, 90, 78, color);
    r.FillRing(c, 72, 68, color.WithAlpha(0.6f));
    r.DrawText(fonts, true, size, word, c, color);
    AddRaster(pictures, path, r);
}

const Color WinColor = Color::Hex("#D0342C");
const Color LoseColor = Color::Hex("#3D5A80");

void BoardMarks(Pictures& pictures) {
    constexpr int S = 200;
    {
        Raster r(S, S);
        r.Stroke(Raster::RoundRect({{8, 8}, {S - 8.f, S - 8.f}}, 26), 10, Color::Hex("#FFC83D"), true);
        r.Stroke(Raster::RoundRect({{17, 17}, {S - 17.f, S - 17.f}}, 18), 3, Color{1, 0.95f, 0.7f, 0.8f},
                 true);
        AddRaster(pictures, "Mark/Selected", r);
    }
    {
        Raster r(S, S);
        const Vec2 c{S / 2.f, S / 2.f};
        r.FillCircle(c, 46, Color{0.35f, 0.85f, 0.55f, 0.55f});
        r.FillRing(c, 58, 50, Color{0.35f, 0.85f, 0.55f, 0.8f});
        AddRaster(pictures, "Mark/Highlight", r);
    }
    {
        Raster r(S, S);
        r.FillRoundRect({{6, 6}, {S - 6.f, S - 6.f}}, 22, Color{1, 0.62f, 0.26f, 0.35f});
        r.Stroke(Raster::RoundRect({{6, 6}, {S - 6.f, S - 6.f}}, 22), 4, Color{1, 0.62f, 0.26f, 0.75f}, true);
        AddRaster(pictures, "Mark/LastMoved", r);
    }
}

void Board(Pictures& pictures) {
    constexpr int W = 720, H = 1200, Margin = 24;
    Raster r(W, H);
    r.FillRoundRect({{0, 0}, {W, H}}, 28, Color::Hex("#6B4423"));
    r.FillRoundRect({{10, 10}, {W - 10.f, H - 10.f}}, 20,
                    Raster::Paint(Color::Hex("#F0C987"), Color::Hex("#DDA55E"), 0, H));
    // Faint grain.
    for (int i = 0; i < 26; ++i) {
        const float y = 30.f + static_cast<float>(i) * 44.f + 9 * std::sin(static_cast<float>(i) * 1.7f);
        r.FillPolygon({{12, y}, {W - 12.f, y + 6}, {W - 12.f, y + 8}, {12, y + 2.5f}},
                      Color{0.55f, 0.33f, 0.12f, 0.08f});
    }
    const float cellW = (W - 2.f * Margin) / 3, cellH = (H - 2.f * Margin) / 5;
    const Color line = Color::Hex("#4A2E14");
    for (int c = 0; c <= 3; ++c) {
        const float x = Margin + cellW * static_cast<float>(c);
        r.FillPolygon({{x - 2, Margin - 2.f},
                       {x + 2, Margin - 2.f},
                       {x + 2, H - Margin + 2.f},
                       {x - 2, H - Margin + 2.f}},
                      line);
    }
    for (int row = 0; row <= 5; ++row) {
        const float y = Margin + cellH * static_cast<float>(row);
        r.FillPolygon({{Margin - 2.f, y - 2},
                       {W - Margin + 2.f, y - 2},
                       {W - Margin + 2.f, y + 2},
                       {Margin - 2.f, y + 2}},
                      line);
    }
    // The border between the two home areas.
    for (float x : {Margin + cellW, Margin + 2 * cellW}) {
        for (float y : {Margin + 2 * cellH, Margin + 3 * cellH}) r.FillCircle({x, y}, 7, line);
    }
    AddRaster(pictures, "Board/Board", r, 1);
}

void Interface(Pictures& pictures) {
    {
        Raster r(96, 96);
        r.FillRoundRect({{0, 0}, {96, 96}}, 32, Color::White());
        AddRaster(pictures, "UI/RoundRect", r, Density, {16, 16, 16, 16});
    }
    {
        Raster r(128, 128);
        r.FillCircle({64, 64}, 63, Color::White());
        AddRaster(pictures, "UI/Circle", r);
    }
    {  // A panel with its own soft shadow, for dialogs.
        Raster r(160, 160);
        for (int i = 0; i < 8; ++i) {
            const float grow = static_cast<float>(8 - i) * 2;
            r.FillRoundRect({{16 - grow, 20 - grow}, {144 + grow, 148 + grow}}, 36 + grow,
                            Color{0, 0, 0, 0.035f});
        }
        r.FillRoundRect({{16, 16}, {144, 144}}, 36, Color::White());
        AddRaster(pictures, "UI/Panel", r, Density,
                  {30, 30, 30, 30});  // 60 of 160 pixels a side: a middle remains
    }
}

// ---- the match screen's overlays and effects -------------------------------------------------------------

// The turn banner: a ribbon with folded, notched ends, drawn white so that the banner tints it per side.
void TurnRibbon(Pictures& pictures) {
    constexpr float W = 1440, H = 240;
    Raster r(static_cast<int>(W), static_cast<int>(H));
    const float top = 40, bottom = H - 40, fold = 150, notch = 60;
    const Color shade{0.62f, 0.62f, 0.66f, 1};
    // The two tails behind the band, notched.
    for (int side = 0; side < 2; ++side) {
        const float dir = side == 0 ? 1.f : -1.f;
        const float edge = side == 0 ? 0.f : W;
        auto x = [&](float d) { return edge + dir * d; };
        r.FillPolygon({{x(0), top + 24},
                       {x(fold + 20), top + 24},
                       {x(fold + 20), bottom + 24},
                       {x(0), bottom + 24},
                       {x(notch), (top + bottom) / 2 + 24}},
                      shade);
        // The fold's shadow where the band passes over the tail.
        r.FillPolygon({{x(fold), bottom}, {x(fold + 20), bottom + 24}, {x(fold + 20), bottom}},
                      Color{0.4f, 0.4f, 0.45f, 1});
    }
    // The band, lighter at the top.
    r.FillPolygon({{fold, top}, {W - fold, top}, {W - fold, bottom}, {fold, bottom}},
                  Raster::Paint(Color::White(), Color{0.86f, 0.86f, 0.9f, 1}, top, bottom));
    r.FillPolygon({{fold, top + 12}, {W - fold, top + 12}, {W - fold, top + 16}, {fold, top + 16}},
                  Color{1, 1, 1, 0.9f});
    r.FillPolygon(
        {{fold, bottom - 16}, {W - fold, bottom - 16}, {W - fold, bottom - 12}, {fold, bottom - 12}},
        Color{0.7f, 0.7f, 0.76f, 1});
    AddRaster(pictures, "Ingame/Ribbon", r);
}

// A speech bubble with its tail below (Down) or above (Up), at a quarter of the width from the left.
void SpeechBubble(Pictures& pictures, bool tailDown) {
    constexpr float W = 440, H = 220, Tail = 44;
    Raster r(static_cast<int>(W), static_cast<int>(H));
    const float bodyTop = tailDown ? 6.f : Tail, bodyBottom = tailDown ? H - Tail : H - 6.f;
    const Rect body{{8, bodyTop}, {W - 8, bodyBottom}};
    const float tx = W * 0.26f;
    const Raster::Contour tail =
        tailDown ? Raster::Contour{{tx - 26, bodyBottom - 20}, {tx + 30, bodyBottom - 20}, {tx - 14, H - 4}}
                 : Raster::Contour{{tx - 26, bodyTop + 20}, {tx + 30, bodyTop + 20}, {tx - 14, 4}};
    const Color ink = Color::Hex("#2B1B0E");
    // Outline: the shapes grown, then the white body over them.
    r.FillRoundRect({{body.min.x - 6, body.min.y - 6}, {body.max.x + 6, body.max.y + 6}}, 58, ink);
    r.FillPolygon(Raster::Inset(tail, 6), ink);
    r.FillRoundRect(body, 52, Color::Hex("#FFFDF6"));
    r.FillPolygon(tail, Color::Hex("#FFFDF6"));
    AddRaster(pictures, tailDown ? "Ingame/BubbleDown" : "Ingame/BubbleUp", r);
}

// The end caption's seal: a round plate with a double gold ring.
void CaptionSeal(Pictures& pictures) {
    constexpr int S = 640;
    Raster r(S, S);
    const Vec2 c{S / 2.f, S / 2.f};
    r.FillCircle(c + Vec2{0, 10}, 306, Color{0, 0, 0, 0.35f});
    r.FillCircle(c, 304, Color::Hex("#F2D16B"));
    r.FillCircle(c, 286, Raster::Paint(Color::Hex("#B83A2E"), Color::Hex("#7E1F17"), 20, S - 20.f));
    r.FillRing(c, 262, 252, Color::Hex("#F2D16B").WithAlpha(0.85f));
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 8;
        r.FillCircle(c + Vec2{std::cos(a), std::sin(a)} * 274, 5, Color::Hex("#F7E3A1"));
    }
    AddRaster(pictures, "Ingame/Seal", r);
}

// Rays of light behind a win.
void Rays(Pictures& pictures) {
    constexpr int S = 800;
    Raster r(S, S);
    const Vec2 c{S / 2.f, S / 2.f};
    // Each ray is a stack of ever shorter wedges, so that the light fades outwards.
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> * 2 / 16;
        for (int layer = 0; layer < 5; ++layer) {
            const float length = 400.f - 60.f * static_cast<float>(layer), w = 0.05f;
            r.FillPolygon({c, c + Vec2{std::cos(a - w), std::sin(a - w)} * length,
                           c + Vec2{std::cos(a + w), std::sin(a + w)} * length},
                          Color{1, 0.86f, 0.45f, 0.06f});
        }
    }
    for (int ring = 0; ring < 4; ++ring)
        r.FillCircle(c, 180.f - 35.f * static_cast<float>(ring), Color{1, 0.9f, 0.6f, 0.06f});
    AddRaster(pictures, "Ingame/Rays", r);
}

// The rating gauge: a plain pill the gauge fills from the left (not sliced, so a fill keeps its shape).
void GaugeBar(Pictures& pictures) {
    Raster r(1200, 64);
    r.FillRoundRect({{0, 0}, {1200, 64}}, 32, Color::White());
    r.FillRoundRect({{14, 8}, {1186, 22}}, 7, Color{1, 1, 1, 0.55f});
    AddRaster(pictures, "Ingame/Gauge", r);
}

// A four-pointed sparkle for the win's particles.
void Sparkle(Pictures& pictures) {
    Raster r(96, 96);
    r.FillPolygon(Raster::Star({48, 48}, 46, 9, 4), Color::White());
    r.FillCircle({48, 48}, 10, Color::White());
    AddRaster(pictures, "Ingame/Sparkle", r);
}

// A capture: a jagged burst with a hot centre.
void HitEffect(Pictures& pictures) {
    constexpr int S = 320;
    Raster r(S, S);
    const Vec2 c{S / 2.f, S / 2.f};
    r.FillPolygon(Raster::Star(c, 156, 78, 12, -75), Color{1, 0.55f, 0.18f, 0.9f});
    r.FillPolygon(Raster::Star(c, 112, 60, 12, -60), Color{1, 0.83f, 0.3f, 1});
    r.FillCircle(c, 48, Color{1, 0.98f, 0.85f, 1});
    AddRaster(pictures, "Effect/Hit", r);
}

// A move or a put: a soft ring of dust round the cell.
void MoveEffect(Pictures& pictures) {
    constexpr int S = 320;
    Raster r(S, S);
    const Vec2 c{S / 2.f, S / 2.f};
    r.FillRing(c, 150, 126, Color{1, 0.97f, 0.85f, 0.85f});
    r.FillRing(c, 118, 104, Color{1, 0.97f, 0.85f, 0.35f});
    for (int i = 0; i < 8; ++i) {
        const float a = (22.5f + 45.f * static_cast<float>(i)) * std::numbers::pi_v<float> / 180.f;
        r.FillCircle(c + Vec2{std::cos(a), std::sin(a)} * 138, 12, Color{1, 0.97f, 0.85f, 0.9f});
    }
    AddRaster(pictures, "Effect/Move", r);
}

void IngameArt(Pictures& pictures) {
    TurnRibbon(pictures);
    SpeechBubble(pictures, true);
    SpeechBubble(pictures, false);
    CaptionSeal(pictures);
    Rays(pictures);
    GaugeBar(pictures);
    Sparkle(pictures);
    HitEffect(pictures);
    MoveEffect(pictures);
}

const char* FaceSetName(PieceFaces faces) {
    return faces == PieceFaces::Kanji ? "Kanji" : "Pictograms";
}

const char* MarkSetName(bool japanese) {
    return japanese ? "Kanji" : "English";
}

// The faces of a set under the paths every screen uses; those a set already shows are kept when `keepShown`.
void MirrorPieceFaces(Pictures& pictures, PieceFaces faces, bool keepShown) {
    const std::string set = std::string("Piece/") + FaceSetName(faces) + "/";
    for (const char* kind : KindNames) {
        const std::string path = std::string("Piece/") + kind;
        if (!keepShown || !pictures.Has(path)) pictures.Mirror(path, set + kind);
    }
    if (!keepShown || !pictures.Has("Piece/WolfShowing"))
        pictures.Mirror("Piece/WolfShowing", set + "WolfShowing");
}

void MirrorResultMarks(Pictures& pictures, bool japanese, bool keepShown) {
    const std::string set = std::string("Mark/") + MarkSetName(japanese) + "/";
    for (const char* mark : {"Win", "Lose"}) {
        const std::string path = std::string("Mark/") + mark;
        if (!keepShown || !pictures.Has(path)) pictures.Mirror(path, set + mark);
    }
}

}  // namespace

void ShowPieceFaces(Pictures& pictures, Fonts&, PieceFaces faces) {
    MirrorPieceFaces(pictures, faces, false);
}

void ShowResultMarks(Pictures& pictures, Fonts&, bool japanese) {
    MirrorResultMarks(pictures, japanese, false);
}

namespace {

// Each face of each set, each user icon and each set of marks is a group of its own, drawn when first shown
// (the title shows one face and one icon); the groups of the usual paths show the kanji unless a set was
// shown before them. Inside a group's drawing its own paths are only looked up, not drawn again: Has there
// tells whether a set is already shown. A path takes the first group whose prefix it starts with, so the sets
// come before "Piece/" and "Mark/", and "WolfShowing" before "Wolf".
std::vector<PictureGroup> MakePictureGroups() {
    std::vector<PictureGroup> groups;
    static const std::vector<std::string> facePaths = [] {
        std::vector<std::string> paths;
        for (const char* set : {"Piece/Kanji/", "Piece/Pictograms/"}) {
            paths.push_back(std::string(set) + FaceName(WolfShowing));
            for (int kind = 0; kind < WolfShowing; ++kind) paths.push_back(set + FaceName(kind));
        }
        return paths;
    }();
    for (std::size_t i = 0; i < facePaths.size(); ++i) {
        const bool kanji = i < FaceCount;
        const int kind = i % FaceCount == 0 ? WolfShowing : static_cast<int>(i % FaceCount) - 1;
        groups.push_back({{facePaths[i]}, [kanji, kind](Pictures& pictures, Fonts& fonts) {
                              if (kanji) {
                                  KanjiFace(pictures, fonts, kind);
                              } else {
                                  PictogramFace(pictures, fonts, kind);
                              }
                          }});
    }
    static const std::vector<std::string> iconPaths = [] {
        std::vector<std::string> paths;
        for (int icon = 0; icon < UserIconCount; ++icon)
            paths.push_back(fmt::format("UserIcon/icon{}", icon));
        return paths;
    }();
    for (int icon = 0; icon < UserIconCount; ++icon) {
        groups.push_back({{iconPaths[static_cast<std::size_t>(icon)]},
                          [icon](Pictures& pictures, Fonts&) { UserIcon(pictures, icon); }});
    }
    const std::vector<PictureGroup> rest = {
        {{"Piece/"},
         [](Pictures& pictures, Fonts&) {
             HiddenPiece(pictures);
             MirrorPieceFaces(pictures, PieceFaces::Kanji, true);
         }},
        {{"Mark/Kanji/"},
         [](Pictures& pictures, Fonts& fonts) {
             ResultMark(pictures, fonts, "Mark/Kanji/Win", "勝", 96, WinColor);
             ResultMark(pictures, fonts, "Mark/Kanji/Lose", "負", 96, LoseColor);
         }},
        {{"Mark/English/"},
         [](Pictures& pictures, Fonts& fonts) {
             ResultMark(pictures, fonts, "Mark/English/Win", "WIN", 50, WinColor);
             ResultMark(pictures, fonts, "Mark/English/Lose", "LOSE", 42, LoseColor);
         }},
        {{"Mark/"},
         [](Pictures& pictures, Fonts&) {
             BoardMarks(pictures);
             MirrorResultMarks(pictures, true, true);
         }},
        {{"Board/"}, [](Pictures& pictures, Fonts&) { Board(pictures); }},
        {{"UI/"}, [](Pictures& pictures, Fonts&) { Interface(pictures); }},
        {{"Ingame/", "Effect/"}, [](Pictures& pictures, Fonts&) { IngameArt(pictures); }},
    };
    groups.insert(groups.end(), rest.begin(), rest.end());
    return groups;
}

}  // namespace

const std::vector<PictureGroup>& PictureGroups() {
    static const std::vector<PictureGroup> groups = MakePictureGroups();
    return groups;
}

}  // namespace platform
