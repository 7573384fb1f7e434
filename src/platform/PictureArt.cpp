// Every picture the screens use, drawn in code at start-up.
#include <SDL.h>

#include <cmath>
#include <numbers>
#include <string>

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

Raster Tile(const TileColors& c) {
    Raster r(PieceWidth, PieceHeight);
    // A soft shadow, the edge, then the face with a little light from above.
    Raster::Contour shadow = TileShape();
    for (Vec2& p : shadow) p += Vec2{0, 5};
    r.FillPolygon(shadow, Color{0, 0, 0, 0.28f});
    r.FillPolygon(TileShape(), c.edge);
    r.FillPolygon(TileShape(7), Raster::Paint(c.light, c.dark, 10, PieceHeight * 0.95f));
    r.Stroke(TileShape(13), 2.5f, c.light.WithAlpha(0.6f), true);
    return r;
}

void Piece(Pictures& pictures, Fonts& fonts, const std::string& path, const char* kanji,
           const TileColors& colors) {
    Raster r = Tile(colors);
    r.DrawText(fonts, true, 132, kanji, {PieceWidth * 0.5f, PieceHeight * 0.6f}, colors.ink);
    AddRaster(pictures, path, r);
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

void UserIcons(Pictures& pictures) {
    const Vec2 c{IconSize / 2.f, IconSize / 2.f};
    const Color white{1, 1, 1, 0.96f};
    {  // 0: the moon
        Raster r = IconBase(Color::Hex("#34407A"));
        Crescent(r, c + Vec2{-6, 4}, 54, Color::Hex("#F2D16B"));
        AddRaster(pictures, "UserIcon/icon0", r);
    }
    {  // 1: a star
        Raster r = IconBase(Color::Hex("#E0A526"));
        r.FillPolygon(Raster::Star(c + Vec2{0, 6}, 64, 27, 5), white);
        AddRaster(pictures, "UserIcon/icon1", r);
    }
    {  // 2: a blossom
        Raster r = IconBase(Color::Hex("#E07A9B"));
        for (int i = 0; i < 5; ++i) {
            const float a = (-90.f + 72.f * static_cast<float>(i)) * std::numbers::pi_v<float> / 180.f;
            r.FillCircle(c + Vec2{std::cos(a), std::sin(a)} * 30, 27, white);
        }
        r.FillCircle(c, 16, Color::Hex("#F6D365"));
        AddRaster(pictures, "UserIcon/icon2", r);
    }
    {  // 3: mountains
        Raster r = IconBase(Color::Hex("#3E8E5E"));
        r.FillPolygon({{30, 140}, {84, 58}, {138, 140}}, white);
        r.FillPolygon({{86, 140}, {128, 78}, {168, 140}}, Color{1, 1, 1, 0.75f});
        AddRaster(pictures, "UserIcon/icon3", r);
    }
    {  // 4: a drop
        Raster r = IconBase(Color::Hex("#2F86C9"));
        Raster::Contour drop = Raster::Circle(c + Vec2{0, 22}, 40, 64);
        // Pull the top points up into a tip.
        for (Vec2& p : drop) {
            if (p.y < c.y + 22) p.y -= (c.y + 22 - p.y) * 0.9f * (1 - std::abs(p.x - c.x) / 40.f);
        }
        r.FillPolygon(drop, white);
        AddRaster(pictures, "UserIcon/icon4", r);
    }
    {  // 5: the sun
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

void ResultMark(Pictures& pictures, Fonts& fonts, const std::string& path, const char* kanji, Color color) {
    Raster r(IconSize, IconSize);
    const Vec2 c{IconSize / 2.f, IconSize / 2.f};
    r.FillCircle(c, 90, Color{1, 1, 1, 0.92f});
    r.FillRing(c, 90, 78, color);
    r.FillRing(c, 72, 68, color.WithAlpha(0.6f));
    r.DrawText(fonts, true, 96, kanji, c, color);
    AddRaster(pictures, path, r);
}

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
        AddRaster(pictures, "UI/Panel", r, Density, {30, 30, 30, 30});  // 60 of 160 pixels a side: a middle remains
    }
}

}  // namespace

void DrawAllPictures(Pictures& pictures, Fonts& fonts) {
    const TileColors face{Color::Hex("#F7E2B5"), Color::Hex("#E2B774"), Color::Hex("#8B5A2B"),
                          Color::Hex("#2B1B0E")};
    const struct {
        const char* name;
        const char* kanji;
    } kinds[] = {{"Villager", "村"}, {"King", "王"}, {"Night", "騎"},
                 {"Hunter", "狩"},   {"Wolf", "狼"}, {"Teller", "占"}};
    for (const auto& kind : kinds)
        Piece(pictures, fonts, std::string("Piece/") + kind.name, kind.kanji, face);
    const TileColors wolf{Color::Hex("#F8CDBE"), Color::Hex("#D9775E"), Color::Hex("#7A1E12"),
                          Color::Hex("#8E0E0E")};
    Piece(pictures, fonts, "Piece/WolfShowing", "狼", wolf);
    HiddenPiece(pictures);
    UserIcons(pictures);
    ResultMark(pictures, fonts, "Mark/Win", "勝", Color::Hex("#D0342C"));
    ResultMark(pictures, fonts, "Mark/Lose", "負", Color::Hex("#3D5A80"));
    BoardMarks(pictures);
    Board(pictures);
    Interface(pictures);
}

}  // namespace platform
