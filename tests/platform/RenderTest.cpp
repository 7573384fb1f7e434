// What the renderer puts on the canvas, read back from a saved picture.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

#include "Harness.h"
#include "platform/Pictures.h"
#include "platform/Raster.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"

namespace platform {
namespace {

const Color Red = Color::Rgb(255, 0, 0);

// The canvas as pixels, y running down (on the desktop one pixel per layout unit).
class Canvas {
  public:
    explicit Canvas(Harness& app) : owned_(true) {
        const auto file = app.DataFolder() / "canvas.png";
        app.SavePng(file);
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (!loaded) throw std::runtime_error("cannot read the saved canvas");
        surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
    }
    explicit Canvas(SDL_Surface* argb) : surface_(argb), owned_(false) {}
    ~Canvas() {
        if (owned_) SDL_FreeSurface(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    std::uint32_t Pixel(int x, int y) const {
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * 4, 4);
        return pixel;
    }
    bool IsRed(int x, int y) const {
        const std::uint32_t pixel = Pixel(x, y);
        const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return r > 200 && g < 60 && b < 60;
    }
    // Red as drawn inside a red shape, with nothing of what is behind it.
    bool IsPureRed(int x, int y) const {
        const std::uint32_t pixel = Pixel(x, y);
        const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return r >= 251 && g <= 4 && b <= 4;
    }

  private:
    SDL_Surface* surface_ = nullptr;
    bool owned_ = true;
};

// Bars of a sliced picture at widths and places that fall between pixels.
void Bars(Scene& scene) {
    const float widths[] = {111.67f, 103.33f, 97.5f};
    for (int i = 0; i < 3; ++i) {
        scene.Root()
            .AddChild("Bar" + std::to_string(i))
            .Place({0, 1}, {100.4f + widths[i] / 2, -130.3f - 80.f * static_cast<float>(i)}, {widths[i], 60})
            .AddComponent<Image>("UI/RoundRect", Red);
    }
    // A gauge of 400 x 40 filled to a fifth: its upper-left corner at (100, 500).
    auto& gauge = scene.Root()
                      .AddChild("Gauge")
                      .Place({0, 1}, {300, -520}, {400, 40})
                      .AddComponent<Image>("UI/RoundRect", Red);
    gauge.SetFillAmount(0.2f);
}

TEST(Render, ASlicedPictureHasNoSeamsBetweenItsPatches) {
    // On the desktop one layout unit is a pixel, on the simulated phone 1.5.
    for (const auto& [device, scale] : {std::pair{"desktop", 1.f}, std::pair{"iphone-x", 1.5f}}) {
        Harness app(Bars, {.device = device});
        Canvas canvas(app);
        const float widths[] = {111.67f, 103.33f, 97.5f};
        for (int i = 0; i < 3; ++i) {
            // The middle row is filled from end to end: the rounded corners are above and below it.
            const int y = static_cast<int>(scale * (100.3f + 30 + 80.f * static_cast<float>(i)));
            for (int x = static_cast<int>(scale * 102);
                 x < static_cast<int>(scale * (100.4f + widths[i] - 2)); ++x)
                ASSERT_TRUE(canvas.IsRed(x, y)) << device << ": bar " << i << " has a gap at x " << x;
        }
    }
}

TEST(Render, APartlyFilledSlicedPictureKeepsItsCornersAndIsCutStraight) {
    Harness app(Bars);
    Canvas canvas(app);
    // Filled to x = 180: full height beyond the rounded left corner (a picture stretched before it is cut
    // would still be curving there), and nothing past the cut.
    for (int x = 130; x < 178; ++x) {
        ASSERT_TRUE(canvas.IsRed(x, 502)) << "top edge missing at x " << x;
        ASSERT_TRUE(canvas.IsRed(x, 537)) << "bottom edge missing at x " << x;
    }
    for (int x = 182; x < 500; x += 7) ASSERT_FALSE(canvas.IsRed(x, 520)) << "drawn past the cut at x " << x;
}

// Marks such as "‹" sit low in their line box and beside their advance: an ink-centred label puts what the
// glyph covers in the middle of its rectangle.
TEST(Render, AnInkCentredMarkSitsInTheMiddleOfItsRectangle) {
    for (const char* mark : {"‹", "›", "×", "?", "▶"}) {
        Harness app([mark](Scene& scene) {
            Node& node = scene.Root().AddChild("Mark").Place({0, 1}, {200, -200}, {88, 88});
            node.AddComponent<Text>(mark, 53, Red).SetInkCentred(true);
        });
        Canvas canvas(app);
        int minX = 1000, minY = 1000, maxX = -1, maxY = -1;
        for (int y = 100; y < 300; ++y) {
            for (int x = 100; x < 300; ++x) {
                if (!canvas.IsRed(x, y)) continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
        ASSERT_GE(maxX, minX) << mark << " drew nothing";
        EXPECT_NEAR((minX + maxX + 1) / 2.0, 200, 1.5) << mark;
        EXPECT_NEAR((minY + maxY + 1) / 2.0, 200, 1.5) << mark;
    }
}

// A sliced picture narrower and lower than its borders shrinks its corners alike: it stays as symmetric as
// the picture (upright, and a quarter turn both on the headless canvas and through SDL).
void NarrowBars(Scene& scene, const Picture* picture) {
    for (const auto& [name, x, degrees] :
         {std::tuple{"Upright", 200.f, 0.f}, std::tuple{"Turned", 400.f, 90.f}}) {
        Node& node = scene.Root().AddChild(name).Place({0, 0}, {x, 600}, {14, 22}).SetRotation(degrees);
        if (picture) {
            node.AddComponent<Image>(Red).SetPicture(picture);
        } else {
            node.AddComponent<Image>("UI/RoundRect", Red);
        }
    }
}

// Row by row, as much of the bar on each side of its centre (to a pixel: SDL's software renderer samples the
// nearest pixel of a turned picture).
void ExpectNarrowBarsSymmetric(const Canvas& canvas, float canvasHeight, const char* where) {
    for (const float x : {200.f, 400.f}) {
        int rows = 0, odd = 0;
        for (int y = static_cast<int>(canvasHeight - 620); y < static_cast<int>(canvasHeight - 580); ++y) {
            int left = 0, right = 0;
            for (int dx = 0; dx < 20; ++dx) {
                left += (canvas.Pixel(static_cast<int>(x) - 1 - dx, y) >> 16 & 0xFF) > 128;
                right += (canvas.Pixel(static_cast<int>(x) + dx, y) >> 16 & 0xFF) > 128;
            }
            rows += left > 0;
            if (std::abs(left - right) > 1) ++odd;
        }
        EXPECT_GE(rows, 10) << where << ": the bar at " << x << " is not there";
        EXPECT_EQ(odd, 0) << where << ": the bar at " << x << " is not symmetric";
    }
}

TEST(Render, ASlicedPictureSmallerThanItsBordersShrinksBothCornersAlike) {
    Harness app([](Scene& scene) { NarrowBars(scene, nullptr); });
    Canvas canvas(app);
    ExpectNarrowBarsSymmetric(canvas, 1334, "headless");

    Raster art(96, 96);
    art.FillRoundRect({{0, 0}, {96, 96}}, 32, Color::White());
    SDL_Surface* surface = art.ToSurface();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 750, 1334, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    Picture picture{"UI/RoundRect", CreateTexture(sdl, surface), 96, 96, 2, {16, 16, 16, 16}};
    {
        Renderer renderer(sdl);
        Scene scene;
        NarrowBars(scene, &picture);
        scene.Update(0);
        renderer.DrawScene(scene, Color::Hex("#1B2433"));
        SDL_RenderFlush(sdl);
        ExpectNarrowBarsSymmetric(Canvas(target), 1334, "SDL");
    }
    DestroyTexture(picture.texture);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
    SDL_FreeSurface(surface);
}

// Sliced pictures turned by angles that are not whole turns: narrower than their borders (the corners shrink,
// like the teeth of a gear) and wider. Canvas coordinates of the centres, y up.
struct TurnedBar {
    Vec2 center;
    Vec2 size;
    float degrees;
};
constexpr TurnedBar TurnedBars[] = {
    {{120, 1100}, {14, 52}, 45},  {{220, 1100}, {14, 52}, 90},   {{320, 1100}, {14, 52}, 135},
    {{470, 1080}, {40, 160}, 30}, {{620, 1080}, {160, 60}, -20}, {{200, 860}, {220, 70}, 90},
    {{500, 860}, {200, 90}, 180}, {{650, 860}, {30, 120}, 7.5f},
};

void TurnedBarsScene(Scene& scene, const Picture* picture) {
    int i = 0;
    for (const TurnedBar& bar : TurnedBars) {
        Node& node = scene.Root().AddChild("Turned" + std::to_string(i++));
        node.Place({0, 0}, bar.center, bar.size).SetRotation(bar.degrees);
        if (picture) {
            node.AddComponent<Image>(Red).SetPicture(picture);
        } else {
            node.AddComponent<Image>("UI/RoundRect", Red);
        }
    }
}

// Every point of each bar a little inside its edges and clear of its rounded corners is red as drawn, with no
// line of the background between the patches.
void ExpectTurnedBarsSolid(const Canvas& canvas, float scale, float canvasHeight, const char* where) {
    for (const TurnedBar& bar : TurnedBars) {
        const float radians = bar.degrees * std::numbers::pi_v<float> / 180;
        const float cs = std::cos(radians), sn = std::sin(radians);
        // The corners are 16 units round, squeezed when the bar is narrower than two of them.
        const float inset = std::max(2.5f, 2.5f / scale);  // units, at least two and a half pixels
        const float rx = 16 * std::min(1.f, bar.size.x / 32), ry = 16 * std::min(1.f, bar.size.y / 32);
        int odd = 0;
        for (float ly = -bar.size.y / 2 + inset; ly <= bar.size.y / 2 - inset; ly += 0.5f) {
            for (float lx = -bar.size.x / 2 + inset; lx <= bar.size.x / 2 - inset; lx += 0.5f) {
                const float ex = std::max(0.f, std::abs(lx) - (bar.size.x / 2 - rx)) / (rx - inset);
                const float ey = std::max(0.f, std::abs(ly) - (bar.size.y / 2 - ry)) / (ry - inset);
                if (ex * ex + ey * ey > 1) continue;
                const Vec2 p = bar.center + Vec2{lx * cs - ly * sn, lx * sn + ly * cs};
                const int x = static_cast<int>(std::floor(p.x * scale));
                const int y = static_cast<int>(std::floor((canvasHeight - p.y) * scale));
                if (!canvas.IsPureRed(x, y)) ++odd;
            }
        }
        EXPECT_EQ(odd, 0) << where << ": bar " << bar.size.x << " x " << bar.size.y << " turned by "
                          << bar.degrees << " has pixels that are not the bar's colour inside it";
    }
}

TEST(Render, ATurnedSlicedPictureIsDrawnInOnePieceOnTheHeadlessCanvas) {
    for (const auto& [device, scale] : {std::pair{"desktop", 1.f}, std::pair{"iphone-x", 1.5f}}) {
        Harness app([](Scene& scene) { TurnedBarsScene(scene, nullptr); }, {.device = device});
        Canvas canvas(app);
        ExpectTurnedBarsSolid(canvas, scale, app.GetScene().CanvasRect().max.y, device);
    }
}

// The same through SDL's own renderer (a window's path; here its software renderer on a surface), at scales
// between whole pixels.
TEST(Render, ATurnedSlicedPictureIsDrawnInOnePieceBySdl) {
    Raster art(96, 96);
    art.FillRoundRect({{0, 0}, {96, 96}}, 32, Color::White());
    SDL_Surface* surface = art.ToSurface();
    for (const float scale : {0.61f, 1.f, 1.37f}) {
        const int w = static_cast<int>(750 * scale), h = static_cast<int>(1334 * scale);
        SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        Picture picture{"UI/RoundRect", CreateTexture(sdl, surface), 96, 96, 2, {16, 16, 16, 16}};
        {
            Renderer renderer(sdl);  // no surface of its own: SDL draws every texture
            renderer.SetViewport(w, h, {750, 1334});
            Scene scene;
            TurnedBarsScene(scene, &picture);
            scene.Update(0);
            renderer.DrawScene(scene, Color::Hex("#1B2433"));
            SDL_RenderFlush(sdl);
            Canvas canvas(target);
            ExpectTurnedBarsSolid(canvas, renderer.PixelScale(), 1334,
                                  ("scale " + std::to_string(scale)).c_str());
        }
        DestroyTexture(picture.texture);
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(target);
    }
    SDL_FreeSurface(surface);
}

TEST(WindowRenderer, AGlThatRastersOnTheCpuIsToldFromAGpu) {
    const struct {
        const char* glRenderer;
        bool cpu;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"Apple M1", false},
        {"Adreno (TM) 640", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Runtime::IsCpuRasteriser(c.glRenderer), c.cpu) << c.glRenderer;
}

using Rgb = std::tuple<int, int, int>;
Rgb Bytes(Color c) {
    return {c.R8(), c.G8(), c.B8()};
}
// The colour of the window's surface at a point.
Rgb WindowPixel(SDL_Window* window, int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    Uint32 pixel = 0;
    std::memcpy(&pixel, static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 4, 4);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return {r, g, b};
}

// A window without a GPU renderer (SDL's dummy video driver offers none) is drawn by the software renderer,
// with the CPU drawing straight into the window's surface: the scene shows there, at every window size.
TEST(WindowRenderer, ASoftwareWindowShowsTheSceneAtEverySize) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    Harness app(
        [](Scene& scene) {
            scene.Root().AddChild("Box").Place({0.5f, 0.5f}, {0, 0}, {300, 300}).AddComponent<Image>(Red);
        },
        {.window = true});
    Runtime& runtime = app.GetRuntime();
    ASSERT_NE(runtime.Window(), nullptr);
    ASSERT_TRUE(runtime.DrawsInSoftware());
    const Rgb background = Bytes(runtime.Options().background);
    for (const auto& [w, h] :
         {std::pair{0, 0}, std::pair{500, 700}, std::pair{900, 500}, std::pair{640, 640}}) {
        if (w > 0) SDL_SetWindowSize(runtime.Window(), w, h);
        app.Frames(2);
        int ow = 0, oh = 0;
        SDL_GetWindowSize(runtime.Window(), &ow, &oh);
        const std::string size = std::to_string(ow) + "x" + std::to_string(oh);
        EXPECT_EQ(WindowPixel(runtime.Window(), ow / 2, oh / 2), Bytes(Red)) << size;
        EXPECT_EQ(WindowPixel(runtime.Window(), 2, 2), background) << size;
        EXPECT_EQ(WindowPixel(runtime.Window(), ow - 3, oh - 3), background) << size;
    }
}

}  // namespace
}  // namespace platform
