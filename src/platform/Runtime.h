#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CommandLine.h"
#include "platform/Device.h"
#include "platform/Math.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;

namespace platform {

class Scene;
class Services;
class Renderer;

// Builds the app's scene: every node and component, their fields wired. Creation calls run after it returns.
using SceneBuilder = std::function<void(Scene&)>;

struct RuntimeOptions {
    // The smallest window (and --window screen) in pixels: below it the screens' controls overlap.
    static constexpr int MinWindowWidth = 200;
    static constexpr int MinWindowHeight = 300;
    // The languages the game is written in; --lang with any other is shown in English.
    static constexpr std::array<std::string_view, 2> Languages{"ja", "en"};

    std::string title = "Moonfold";
    Device::Profile device = *Device::Profile::Named("desktop");
    bool simulatedDevice = false;  // a --device profile: the window shows that phone's screen
    std::string language;          // "" for the system's
    std::optional<std::uint64_t> seed;
    std::filesystem::path dataFolder;
    std::filesystem::path cacheFolder;
    bool headless = false;  // dummy video and audio drivers, a software renderer on an offscreen canvas
    bool audio = true;
    Color background = Color::Hex("#1B2433");

    // --device, --lang, --seed and --data-dir, for a program's command line; call Apply after parsing.
    std::vector<CommandLine::Flag> Flags();
    // Checks and applies the parsed flags; throws std::invalid_argument with a message for a bad value.
    void Apply();

  private:
    std::string deviceName_;
};

// Starts SDL, makes the window (or the offscreen canvas), the services and the scene, and runs the frame
// loop. The loop is the same with or without a window: only the video driver and the clock differ.
//
// A frame: events, the main queue, the scene's update, then a draw if anything visible changed. When nothing
// is animating the windowed loop sleeps in SDL_WaitEventTimeout until input arrives or a timed wait is due.
// The app going to the background and back (SDL_APP_WILLENTERBACKGROUND / SDL_APP_DIDENTERFOREGROUND, or
// a desktop window minimised and restored) reaches the scene's components as OnApplicationPause.
class Runtime {
  public:
    explicit Runtime(RuntimeOptions options);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Builds the scene with `builder` (replacing the scene there was); Device::ReloadScene rebuilds it.
    void Load(SceneBuilder builder);
    // The windowed loop, until the app quits; returns the exit code.
    int Run();
    // One frame of `dt` seconds; returns whether it drew.
    bool Step(float dt);
    // Hands an event to this runtime's next frame, as if SDL had delivered it (SDL's own queue is shared by
    // every runtime of the process, so two apps side by side each keep their own).
    void PushEvent(const SDL_Event& event);

    Scene& GetScene();
    Services& GetServices();
    Renderer& GetRenderer();
    const RuntimeOptions& Options() const { return options_; }
    bool IsHeadless() const { return options_.headless; }

    // Pixels of the output and the canvas they show.
    int PixelWidth() const { return pixelWidth_; }
    int PixelHeight() const { return pixelHeight_; }
    // Converts a window position (SDL's mouse coordinates) to the canvas.
    Vec2 WindowToCanvas(int x, int y) const;

    // Draws the current state and saves it as a PNG; false (logged) on failure.
    bool SavePng(const std::filesystem::path& file);
    // Forces a redraw on the next frame.
    void RequestRedraw();
    std::uint64_t FramesDrawn() const { return framesDrawn_; }

    // The canvas (in layout units) for an output of this many pixels: 750 x 1334 grown in one direction to
    // fill it.
    static Vec2 CanvasFor(int pixelWidth, int pixelHeight);
    // Whether a GL renderer string names a rasteriser that runs on the CPU (Mesa's llvmpipe or softpipe,
    // a software fallback): such a GL costs a pool of threads and tens of MB to do what the software
    // renderer does at least as fast.
    static bool IsCpuRasteriser(std::string_view glRenderer);
    // The window (null when headless).
    SDL_Window* Window() const { return window_; }
    // Whether the window is drawn by the software renderer.
    bool DrawsInSoftware() const { return softwareWindow_; }

  private:
    void MakeWindow(const Device::Profile& profile);
    void AimCpuDrawing();
    void HandleEvent(const SDL_Event& event);
    void UpdateViewport();
    void Draw();
    void Render();  // draws without presenting
    void Rebuild();

    RuntimeOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Surface* canvas_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    bool softwareWindow_ = false;
    bool vsync_ = false;  // presenting waits for the display's refresh
    // The viewport's part of the window's surface, which our CPU drawing draws into (software renderer).
    SDL_Surface* windowView_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<Scene> scene_;
    SceneBuilder builder_;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    int viewportX_ = 0;
    int viewportY_ = 0;
    std::uint32_t wakeEvent_ = 0;
    std::uint64_t framesDrawn_ = 0;
    // The start of the process for its first runtime, else when the runtime was made: the first frame's
    // time is logged from it.
    std::chrono::steady_clock::time_point start_;
    std::vector<SDL_Event> pushedEvents_;
};

}  // namespace platform
