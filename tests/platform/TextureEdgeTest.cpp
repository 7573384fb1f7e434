// Textures keep their colour up to their transparent edges, so that a renderer filtering them with straight
// alpha (SDL's, in a window) does not darken what it scales.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Raster.h"
#include "platform/Renderer.h"

namespace platform {
namespace {

std::uint32_t& At(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x];
}

TEST(TextureEdges, EmptyPixelsBesideVisibleOnesTakeTheirColourAndStayTransparent) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0);
    At(s, 1, 1) = 0xFFFF0000u;  // opaque red
    At(s, 3, 1) = 0x400000FFu;  // a quarter-covered blue edge pixel
    ColourTransparentEdges(s);

    EXPECT_EQ(At(s, 0, 0), 0x00FF0000u);
    EXPECT_EQ(At(s, 1, 2), 0x00FF0000u);
    // Between the two: their colours by how much each covers.
    EXPECT_EQ(At(s, 2, 1), 0x00CC0033u);
    EXPECT_EQ(At(s, 4, 2), 0x000000FFu);
    // The visible pixels are as they were.
    EXPECT_EQ(At(s, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(At(s, 3, 1), 0x400000FFu);
    SDL_FreeSurface(s);
}

// A white disc tinted with the background colour and drawn by SDL's own renderer, smaller and larger than
// itself: every pixel must stay the background colour (a dark ring shows the black of the empty pixels).
TEST(TextureEdges, SdlDrawsAScaledPictureWithoutADarkRing) {
    Raster disc(128, 128);
    disc.FillCircle({64, 64}, 63, Color::White());
    SDL_Surface* picture = disc.ToSurface();
    const std::uint8_t night[3] = {23, 29, 50};
    for (const float scale : {0.3f, 0.45f, 0.6f, 0.83f, 1.37f, 2.75f}) {
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 380, 380, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, night[0], night[1], night[2]));
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        SDL_Texture* texture = CreateTexture(sdl, picture);
        ASSERT_NE(texture, nullptr);
        SDL_SetTextureColorMod(texture, night[0], night[1], night[2]);
        const SDL_FRect place{10.3f, 10.6f, 128 * scale, 128 * scale};
        SDL_RenderCopyF(sdl, texture, nullptr, &place);
        SDL_RenderFlush(sdl);
        int worst = 0;
        for (int y = 0; y < target->h; ++y) {
            for (int x = 0; x < target->w; ++x) {
                const std::uint32_t p = At(target, x, y);
                for (int c = 0; c < 3; ++c)
                    worst =
                        std::max(worst, std::abs(static_cast<int>((p >> (16 - 8 * c)) & 0xFF) - night[c]));
            }
        }
        EXPECT_LE(worst, 2) << "drawn at " << scale << " times its size";
        DestroyTexture(texture);
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(target);
    }
    SDL_FreeSurface(picture);
}

}  // namespace
}  // namespace platform
