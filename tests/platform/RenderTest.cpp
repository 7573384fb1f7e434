// What the renderer puts on the canvas, read back from a saved picture.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>

#include "Harness.h"
#include "platform/Scene.h"
#include "platform/widgets/Image.h"

namespace platform {
namespace {

const Color Red = Color::Rgb(255, 0, 0);

// The canvas as pixels, y running down (on the desktop one pixel per layout unit).
class Canvas {
  public:
    explicit Canvas(Harness& app) {
        const auto file = app.DataFolder() / "canvas.png";
        app.SavePng(file);
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (!loaded) throw std::runtime_error("cannot read the saved canvas");
        surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
    }
    ~Canvas() { SDL_FreeSurface(surface_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool IsRed(int x, int y) const {
        const auto* row = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + x * 4, 4);
        const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return r > 200 && g < 60 && b < 60;
    }

  private:
    SDL_Surface* surface_ = nullptr;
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

}  // namespace
}  // namespace platform
