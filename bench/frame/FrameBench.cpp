// moonfold-frame-bench: how long a full redraw of the gallery takes offscreen, how many glyphs a frame
// rasterises once every page has been seen, and how many frames an idle scene draws. Prints one line:
//   frame_p50_us=… frame_p99_us=… cpu_per_frame_us=… glyphs_per_frame=… idle_frames=…
// A frame is the runtime's whole step (events, update, layout, draw), forced to redraw everything. The CPU
// time is the whole process's, its driver threads included: in a window a presented frame may wait for the
// display's refresh, so its wall time alone says little of what it costs.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string_view>
#include <vector>

#include "Gallery.h"
#include "Harness.h"
#include "platform/Services.h"

namespace {

constexpr int FramesPerPage = 250;
constexpr float Step = 1.f / 60;
constexpr float IdleSeconds = 5;

double ProcessCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double Percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    // --frames N shortens the run (for profiling; the figures to quote come from the full 10,000), --pages
    // adds the figures of each page on standard error, --window draws into a real window on the display (with
    // the renderer the app would choose there) instead of offscreen.
    int Frames = 10'000;
    bool pages = false;
    bool window = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            Frames = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--pages") {
            pages = true;
        } else if (arg == "--window") {
            window = true;
        } else {
            std::fprintf(stderr, "usage: moonfold-frame-bench [--frames N] [--pages] [--window]\n");
            return 2;
        }
    }
    spdlog::set_level(spdlog::level::warn);
    try {
        platform::Harness app(gallery::Build, {.audio = false, .window = window});
        platform::Runtime& runtime = app.GetRuntime();
        platform::Scene& scene = app.GetScene();
        const platform::Fonts& fonts = app.GetServices().GetFonts();

        // Warm-up: every page once, so that every label has been rasterised.
        for (gallery::Page page : gallery::Pages) {
            gallery::ShowPage(scene, page);
            app.Frames(3);
        }

        const auto glyphsBefore = fonts.GlyphsRasterised();
        std::vector<double> micros;
        micros.reserve(static_cast<std::size_t>(Frames));
        const double cpuBefore = ProcessCpuMicros();
        std::vector<std::vector<double>> byPage(gallery::Pages.size());
        for (int frame = 0; frame < Frames; ++frame) {
            if (frame % FramesPerPage == 0) {
                const std::size_t page =
                    static_cast<std::size_t>(frame / FramesPerPage) % gallery::Pages.size();
                gallery::ShowPage(scene, gallery::Pages[page]);
            }
            runtime.RequestRedraw();
            const auto start = std::chrono::steady_clock::now();
            runtime.Step(Step);
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            byPage[static_cast<std::size_t>(frame / FramesPerPage) % gallery::Pages.size()].push_back(
                micros.back());
        }
        const double cpuPerFrame = (ProcessCpuMicros() - cpuBefore) / static_cast<double>(Frames);
        const double glyphsPerFrame =
            static_cast<double>(fonts.GlyphsRasterised() - glyphsBefore) / static_cast<double>(Frames);

        if (pages) {
            for (std::size_t i = 0; i < byPage.size(); ++i) {
                if (byPage[i].empty()) continue;
                std::fprintf(stderr, "%-9s p50_us=%.0f p99_us=%.0f\n",
                             std::string(gallery::PageName(gallery::Pages[i])).c_str(),
                             Percentile(byPage[i], 0.5), Percentile(byPage[i], 0.99));
            }
        }

        // Idle: the Motion page with its animations stopped. Stopping is a change and draws; once a frame has
        // drawn nothing the scene stands still, and every frame drawn after that is one too many.
        gallery::ShowPage(scene, gallery::Page::Motion);
        gallery::SetMotion(scene, false);
        for (int settle = 0; settle < 10 && runtime.Step(Step); ++settle) {
        }
        int idleFrames = 0;
        for (int frame = 0; frame < static_cast<int>(IdleSeconds / Step); ++frame)
            idleFrames += runtime.Step(Step);

        std::printf(
            "%s\n",
            fmt::format(
                "frame_p50_us={:.0f} frame_p99_us={:.0f} cpu_per_frame_us={:.0f} glyphs_per_frame={:.2f} "
                "idle_frames={}",
                Percentile(micros, 0.5), Percentile(micros, 0.99), cpuPerFrame, glyphsPerFrame, idleFrames)
                .c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "moonfold-frame-bench: %s\n", e.what());
        return 1;
    }
}
