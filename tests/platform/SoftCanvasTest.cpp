// The CPU drawing of the headless canvas: blending, tints, resampling, turning and clipping, checked against
// the straight-alpha formulas and against what SDL's renderer draws.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/SoftCanvas.h"

namespace platform {
namespace {

// An ARGB8888 surface that frees itself.
struct Surface {
    // Owned from constructor to destructor. The tests declare their canvas after the target
    // surface, so the canvas is destroyed while these pixels still exist.
    SDL_Surface* s;
    Surface(int w, int h) : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {}
    ~Surface() { SDL_FreeSurface(s); }
    // A copy would hold the same pointer, and the second destructor would free the surface again.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    // pitch counts bytes and can exceed 4 * w, so the row is found on a byte pointer before the
    // cast to 32-bit pixels. x and y are not checked: the caller keeps them inside the surface.
    std::uint32_t& At(int x, int y) const {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch)[x];
    }
    void FillAll(std::uint32_t argb) const { SDL_FillRect(s, nullptr, argb); }
};

// Each part must lie in 0 to 255. Nothing is masked, so a larger value would spill into the
// channel above it.
std::uint32_t Argb(int a, int r, int g, int b) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}
// The shift picks the channel: 24 alpha, 16 red, 8 green, 0 blue.
int ChannelOf(std::uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}

// ---- blending ---------------------------------------------------------------------------------------------

struct BlendCase {
    const char* what;
    std::uint32_t source;  // straight alpha
    Color tint;
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the struct's bytes.
void PrintTo(const BlendCase& c, std::ostream* os) {
    *os << c.what;
}

class Blending : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blending, FollowsTheStraightAlphaFormula) {
    // 7 wide, so that the four-at-a-time loops have a tail.
    const BlendCase& c = GetParam();
    Surface picture(7, 3);
    picture.FillAll(c.source);
    const SoftImage image = SoftImage::FromSurface(picture.s);
    // One pixel larger than the picture on every side, so a draw that runs past its rectangle
    // changes a border pixel and fails the check.
    Surface target(9, 5);
    // Three different channel values, so that a swap of red, green and blue shows.
    const std::uint32_t below = Argb(255, 40, 90, 200);
    target.FillAll(below);
    SoftCanvas canvas(target.s);
    canvas.Blit(image, {0, 0, 7, 3}, {1, 1, 7, 3}, c.tint);

    // Coverage is the picture's alpha times the tint's, and colour is multiplied channel by
    // channel. For "coloured and faded", a is 200 / 255 * 0.6 = 0.47, so red becomes 250 * 0.2 *
    // 0.47 + 40 * 0.53, about 45.
    const double a = (c.source >> 24) / 255.0 * c.tint.a;
    const double tint[3] = {c.tint.r, c.tint.g, c.tint.b};
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 9; ++x) {
            const bool inside = x >= 1 && x < 8 && y >= 1 && y < 4;
            for (int k = 0; k < 3; ++k) {
                const int shift = 16 - 8 * k;
                const double expected =
                    inside ? ChannelOf(c.source, shift) * tint[k] * a + ChannelOf(below, shift) * (1 - a)
                           : ChannelOf(below, shift);
                // The margin of 2 leaves room for rounding in 8-bit channels. ASSERT ends the case
                // at its first wrong channel, where EXPECT could report up to 135 of them.
                ASSERT_NEAR(ChannelOf(target.At(x, y), shift), expected, 2.0)
                    << c.what << " at " << x << "," << y << " channel " << k;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Blending,
    ::testing::Values(BlendCase{"opaque, untinted", Argb(255, 250, 10, 130), Color::White()},
                      BlendCase{"half transparent", Argb(128, 250, 10, 130), Color::White()},
                      BlendCase{"almost clear", Argb(3, 250, 10, 130), Color::White()},
                      BlendCase{"faded by the tint", Argb(255, 250, 10, 130), Color{1, 1, 1, 0.3f}},
                      BlendCase{"coloured by the tint", Argb(255, 250, 200, 130), Color{0.2f, 0.5f, 1, 1}},
                      BlendCase{"coloured and faded", Argb(200, 250, 200, 130), Color{0.2f, 0.5f, 1, 0.6f}}));

TEST(SoftCanvas, FillsBlendAndStayInsideTheClip) {
    Surface target(10, 6);
    target.FillAll(Argb(255, 0, 0, 0));
    SoftCanvas canvas(target.s);
    // Columns 2 to 6 and rows 1 to 3. The fill below reaches beyond this on all four sides, so
    // each edge of the clip is tested.
    const SDL_Rect clip{2, 1, 5, 3};
    canvas.SetClip(&clip);
    canvas.Fill({0, 0, 10, 6}, Color{1, 1, 1, 0.5f});
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
            // Half white over black is 127.5, so rounding either way passes.
            EXPECT_NEAR(ChannelOf(target.At(x, y), 16), inside ? 128 : 0, 1) << x << "," << y;
        }
    }
}

TEST(SoftCanvas, AClearWaitsForTheFirstDrawing) {
    Surface target(6, 4);
    target.FillAll(Argb(255, 9, 9, 9));
    SoftCanvas canvas(target.s);
    canvas.Clear(Color::Rgb(0, 0, 255));
    EXPECT_EQ(target.At(0, 0), Argb(255, 9, 9, 9));  // nothing drawn yet
    // Covers only the left half, so the right half turns blue only if the waiting clear is carried
    // out before this fill.
    canvas.Fill({0, 0, 3, 4}, Color::Rgb(255, 0, 0));
    EXPECT_EQ(target.At(0, 0), Argb(255, 255, 0, 0));
    EXPECT_EQ(target.At(5, 3), Argb(255, 0, 0, 255));  // the clear happened first

    canvas.Clear(Color::Rgb(0, 0, 255));
    canvas.Fill({0, 0, 6, 4}, Color::Rgb(0, 255, 0));  // covers everything: the clear is not needed
    // Were the clear still waiting here and carried out now, blue would replace the green.
    canvas.Flush();
    EXPECT_EQ(target.At(5, 3), Argb(255, 0, 255, 0));
}

// ---- resampling
// ---------------------------------------------------------------------------------------------

TEST(SoftImage, HalvingAveragesAndGrowingInterpolates) {
    // The two rows are opposite, so each 2 x 2 block holds two black and two white pixels and
    // averages 127.5. Picking a single pixel would give 0 or 255.
    Surface checker(4, 2);
    for (int x = 0; x < 4; ++x) {
        checker.At(x, 0) = x % 2 ? Argb(255, 255, 255, 255) : Argb(255, 0, 0, 0);
        checker.At(x, 1) = x % 2 ? Argb(255, 0, 0, 0) : Argb(255, 255, 255, 255);
    }
    const SoftImage image = SoftImage::FromSurface(checker.s);
    const SoftImage& half = image.Scaled({0, 0, 4, 2}, 2, 1, false, false);
    for (int x = 0; x < 2; ++x) EXPECT_NEAR(ChannelOf(half.Pixel(x, 0), 8), 128, 1);

    Surface ramp(2, 1);
    ramp.At(0, 0) = Argb(255, 0, 0, 0);
    ramp.At(1, 0) = Argb(255, 200, 200, 200);
    const SoftImage rampImage = SoftImage::FromSurface(ramp.s);
    const SoftImage& grown = rampImage.Scaled({0, 0, 2, 1}, 4, 1, false, false);
    // Output pixel x has its centre at (x + 0.5) * 2 / 4 - 0.5 in the ramp: -0.25, 0.25, 0.75,
    // 1.25. The outer two lie beyond the end centres and take the end colours; the inner two give
    // 200 * 0.25 and 200 * 0.75.
    const int expected[] = {0, 50, 150, 200};  // centres at 0.25, 0.75 of the way between the two pixels
    for (int x = 0; x < 4; ++x) EXPECT_NEAR(ChannelOf(grown.Pixel(x, 0), 8), expected[x], 1) << x;
}

TEST(SoftImage, CopiesOfOtherSizesColoursAndFlipsAreKeptApart) {
    Surface picture(2, 1);
    picture.At(0, 0) = Argb(255, 255, 255, 255);
    picture.At(1, 0) = Argb(255, 0, 0, 0);
    const SoftImage image = SoftImage::FromSurface(picture.s);
    // Compares addresses, not pixels: the same size without flip or colour must return the image
    // itself.
    EXPECT_EQ(&image.Scaled({0, 0, 2, 1}, 2, 1, false, false), &image);  // as it is: no copy
    // The last argument is a colour to multiply by, written 0xRRGGBB, so white becomes pure red.
    const SoftImage& red = image.Scaled({0, 0, 2, 1}, 2, 1, false, false, 0xFF0000);
    EXPECT_EQ(red.Pixel(0, 0), Argb(255, 255, 0, 0));
    const SoftImage& flipped = image.Scaled({0, 0, 2, 1}, 2, 1, true, false);
    EXPECT_EQ(flipped.Pixel(0, 0), Argb(255, 0, 0, 0));
    EXPECT_EQ(flipped.Pixel(1, 0), Argb(255, 255, 255, 255));
    // A red draw first must not colour a later untinted one.
    Surface target(2, 1);
    SoftCanvas canvas(target.s);
    // Both draws share image, source and size and differ only in tint. A kept copy looked up
    // without regard to its colour would make the second one red.
    canvas.Blit(image, {0, 0, 2, 1}, {0, 0, 2, 1}, Color::Rgb(255, 0, 0));
    EXPECT_EQ(target.At(0, 0), Argb(255, 255, 0, 0));
    canvas.Blit(image, {0, 0, 2, 1}, {0, 0, 2, 1}, Color::White());
    EXPECT_EQ(target.At(0, 0), Argb(255, 255, 255, 255));
}

// ---- turning
// --------------------------------------------------------------------------------------------------

// Pixel i of a 4 x 4 picture has blue 16 i; what SDL's renderer draws for it turned about the centre.
struct TurnCase {
    // In degrees, clockwise when positive: at 90 the bottom left pixel (blue 192) comes to the top
    // left.
    double angle;
    // The expected target, row by row. At 90, target (x, y) takes picture pixel (y, 3 - x): (0, 1)
    // takes (1, 3), which is pixel 13 with blue 208.
    int blue[16];
};

class Turning : public ::testing::TestWithParam<TurnCase> {};

TEST_P(Turning, MatchesSdlForQuarterTurns) {
    Surface picture(4, 4);
    for (int i = 0; i < 16; ++i) picture.At(i % 4, i / 4) = Argb(255, 0, 0, 16 * i);
    const SoftImage image = SoftImage::FromSurface(picture.s);
    Surface target(4, 4);
    target.FillAll(Argb(255, 0, 0, 0));
    SoftCanvas canvas(target.s);
    // The turning point is measured from the corner of the destination rectangle, not from the
    // canvas; the next test, whose rectangle starts at (1, 1), depends on the difference.
    canvas.BlitTurned(image, {0, 0, 4, 4}, {0, 0, 4, 4}, GetParam().angle, {2, 2}, Color::White());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ChannelOf(target.At(i % 4, i / 4), 0), GetParam().blue[i], 1) << "pixel " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Turning,
    ::testing::Values(TurnCase{90, {192, 128, 64, 0, 208, 144, 80, 16, 224, 160, 96, 32, 240, 176, 112, 48}},
                      TurnCase{-90, {48, 112, 176, 240, 32, 96, 160, 224, 16, 80, 144, 208, 0, 64, 128, 192}},
                      TurnCase{180, {240, 224, 208, 192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16, 0}},
                      TurnCase{-180,
                               {240, 224, 208, 192, 176, 160, 144, 128, 112, 96, 80, 64, 48, 32, 16, 0}}));

TEST(Turning, AHalfTurnAboutAnOffCentrePointMovesTheRectangle) {
    Surface picture(2, 1);
    picture.At(0, 0) = Argb(255, 255, 0, 0);
    picture.At(1, 0) = Argb(255, 0, 0, 255);
    const SoftImage image = SoftImage::FromSurface(picture.s);
    Surface target(6, 3);
    target.FillAll(Argb(255, 0, 0, 0));
    SoftCanvas canvas(target.s);
    // The rectangle (1, 1)-(3, 2) turned half about (3, 1.5) lands on (3, 1)-(5, 2), mirrored.
    canvas.BlitTurned(image, {0, 0, 2, 1}, {1, 1, 2, 1}, 180, {2, 0.5f}, Color::White());
    EXPECT_EQ(target.At(1, 1), Argb(255, 0, 0, 0));
    // The turn maps x to 6 - x, so blue, which spanned 2 to 3, lands on 3 to 4, and red moves from
    // 1 to 2 over to 4 to 5.
    EXPECT_EQ(target.At(3, 1), Argb(255, 0, 0, 255));
    EXPECT_EQ(target.At(4, 1), Argb(255, 255, 0, 0));
}

}  // namespace
}  // namespace platform
