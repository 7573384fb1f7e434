#include "platform/Runtime.h"

#include <SDL.h>
#include <SDL_image.h>
// Phones keep their GPU renderer: only desktops ask which GL they were given.
#if !defined(__ANDROID__) && !defined(__IPHONEOS__)
#define CHECKS_GL 1
#include <SDL_opengl.h>
#ifdef __linux__
#include <unistd.h>
#endif
#else
#define CHECKS_GL 0
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "platform/Audio.h"
#include "platform/Renderer.h"
#include "platform/Scene.h"
#include "platform/Services.h"

namespace platform {

namespace {

constexpr float MaxFrameSeconds = 1.0f;  // longer gaps (a sleeping loop) count as one second

// The start of the process, near enough: static objects are made before main.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
bool firstRuntime = true;

// Pictures, labels and their resampled copies are large blocks that come and go with screens and animations.
// glibc raises its threshold for serving a block by its own mapping each time such a block is freed, after
// which they come from the heap and leave it fragmented: resident memory then only grows. A fixed threshold
// keeps large blocks in mappings that go back to the system when freed.
void KeepLargeBlocksApart() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void HintOverride(const char* name, const char* value) {
    SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE);
}

#if CHECKS_GL
// On Linux a GPU driver works through a device node: a DRM render node, NVIDIA's own, or WSL's bridge to
// the host's GPU. Without one this process may open, the only GL it can get is Mesa's CPU rasteriser, and
// the software renderer is chosen without starting that GL at all (once started, its threads and memory
// stay for the process).
bool HasNoGpuDevice() {
#ifdef __linux__
    if (const char* forced = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
        forced && *forced && std::string_view(forced) != "0") {
        return true;
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0 &&
            access(entry.path().c_str(), R_OK | W_OK) == 0) {
            return false;
        }
    }
    return access("/dev/nvidiactl", R_OK | W_OK) != 0 && access("/dev/dxg", R_OK | W_OK) != 0;
#else
    return false;
#endif
}

// The GL_RENDERER string of a GL renderer's context, or "" for a renderer of another kind.
std::string GlRendererName(SDL_Renderer* sdl) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl, &info) != 0 || std::string_view(info.name).substr(0, 6) != "opengl")
        return {};
    using GetString = const GLubyte*(APIENTRY*)(GLenum);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const GLubyte* name = getString ? getString(GL_RENDERER) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}
#endif

}  // namespace

// ---- options ----------------------------------------------------------------------------------------------

std::vector<CommandLine::Flag> RuntimeOptions::Flags() {
    return {
        {"--device", &deviceName_, "Simulate a phone's screen: iphone-x, android, tablet (or desktop)"},
        {"--lang", &language,
         "Language instead of the system's: ja or en (the game has no other; any other code is shown "
         "in English)"},
        {"--seed", &seed, "Seed of the random numbers"},
        {"--data-dir", &dataFolder, "Folder of the saved data"},
    };
}

void RuntimeOptions::Apply() {
    if (!deviceName_.empty()) {
        auto profile = Device::Profile::Named(deviceName_);
        if (!profile) {
            std::string names;
            for (const std::string& n : Device::Profile::Names()) names += (names.empty() ? "" : ", ") + n;
            throw std::invalid_argument("unknown device '" + deviceName_ + "' (known: " + names + ")");
        }
        device = *profile;
        simulatedDevice = deviceName_ != "desktop";
    }
    if (!language.empty() && (language.size() < 2 || language.size() > 3 ||
                              !std::all_of(language.begin(), language.end(), [](char c) {
                                  return std::isalpha(static_cast<unsigned char>(c));
                              }))) {
        throw std::invalid_argument("--lang takes a language code such as ja or en, not '" + language + "'");
    }
    std::transform(language.begin(), language.end(), language.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!language.empty() && std::find(Languages.begin(), Languages.end(), language) == Languages.end()) {
        spdlog::warn("--lang {}: the game has no such language (it has ja and en); using English", language);
        language = "en";
    }
}

// ---- runtime ----------------------------------------------------------------------------------------------

Vec2 Runtime::CanvasFor(int pixelWidth, int pixelHeight) {
    const Vec2 ref = Scene::ReferenceCanvas;
    if (pixelWidth <= 0 || pixelHeight <= 0) return ref;
    const float aspect = static_cast<float>(pixelHeight) / static_cast<float>(pixelWidth);
    if (aspect >= ref.y / ref.x) return {ref.x, ref.x * aspect};  // taller than the reference: more height
    return {ref.y / aspect, ref.y};                               // wider: more width
}

Runtime::Runtime(RuntimeOptions options)
    : options_(std::move(options)), start_(firstRuntime ? processStart : std::chrono::steady_clock::now()) {
    firstRuntime = false;
    KeepLargeBlocksApart();
    if (options_.headless) {
        HintOverride(SDL_HINT_VIDEODRIVER, "dummy");
        HintOverride(SDL_HINT_AUDIODRIVER, "dummy");
    }
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        throw std::runtime_error(std::string("SDL did not start: ") + SDL_GetError());
    }
    SDL_StopTextInput();  // on only while a text field is focused
    wakeEvent_ = SDL_RegisterEvents(1);

    const Device::Profile& profile = options_.device;
    if (options_.headless) {
        canvas_ =
            SDL_CreateRGBSurfaceWithFormat(0, profile.width, profile.height, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl_ = canvas_ ? SDL_CreateSoftwareRenderer(canvas_) : nullptr;
    } else {
        MakeWindow(profile);
    }
    if (!sdl_) throw std::runtime_error(std::string("no renderer: ") + SDL_GetError());
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(sdl_, &info) == 0) {
        softwareWindow_ = window_ && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    renderer_ = std::make_unique<Renderer>(sdl_, canvas_);

    Device::Settings settings{profile, options_.language, options_.dataFolder, options_.cacheFolder,
                              !options_.headless};
    auto device = std::make_unique<Device>(settings);
    auto random = std::make_unique<Random>(options_.seed);
    auto fonts = std::make_unique<Fonts>();
    auto pictures = std::make_unique<Pictures>(sdl_, *fonts);
    auto audio = std::make_unique<Audio>(options_.audio);
    services_ = std::make_unique<Services>(std::move(device), std::move(random), std::move(fonts),
                                           std::move(pictures), std::move(audio));
    const std::uint32_t wake = wakeEvent_;
    services_->GetMainQueue().SetWakeUp([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    scene_ = std::make_unique<Scene>(services_.get());
    UpdateViewport();
}

void Runtime::MakeWindow(const Device::Profile& profile) {
    // The window shows the screen scaled to fit the desktop.
    SDL_Rect usable{0, 0, 1280, 800};
    SDL_GetDisplayUsableBounds(0, &usable);
    const float fit = std::min({1.f, 0.9f * static_cast<float>(usable.h) / static_cast<float>(profile.height),
                                0.9f * static_cast<float>(usable.w) / static_cast<float>(profile.width)});
    const int w = std::max(RuntimeOptions::MinWindowWidth,
                           static_cast<int>(std::lround(static_cast<float>(profile.width) * fit)));
    const int h = std::max(RuntimeOptions::MinWindowHeight,
                           static_cast<int>(std::lround(static_cast<float>(profile.height) * fit)));
    // Hidden until its renderer is chosen: choosing may make it again.
    const auto create = [&] {
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                                   h, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!window_) throw std::runtime_error(std::string("no window: ") + SDL_GetError());
        SDL_SetWindowMinimumSize(window_, RuntimeOptions::MinWindowWidth, RuntimeOptions::MinWindowHeight);
    };
    create();
#if CHECKS_GL
    // A GL that rasterises on the CPU (a virtual display, a machine without a GPU driver) gives way to the
    // software renderer, unless a renderer was named (SDL_RENDER_DRIVER). Without a GPU device it is not
    // even started; a GL found to be one after starting goes with a new window (its library is unloaded,
    // though the threads and memory it made may stay).
    const bool named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (!named && HasNoGpuDevice()) {
        spdlog::info("no GPU device: the window uses the software renderer");
    } else {
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    if (sdl_ && !named) {
        if (const std::string gl = GlRendererName(sdl_); IsCpuRasteriser(gl)) {
            spdlog::info("the GL ({}) draws on the CPU: the window uses the software renderer", gl);
            SDL_DestroyRenderer(sdl_);
            sdl_ = nullptr;
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            create();
        }
    }
#else
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
#endif
    if (!sdl_) {
        // The window's own surface, which the software renderer draws into, would otherwise be a texture of
        // a GPU renderer that SDL makes for it: the very GL just passed over.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    SDL_ShowWindow(window_);
}

bool Runtime::IsCpuRasteriser(std::string_view glRenderer) {
    std::string name(glRenderer);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Mesa's CPU drivers, its old software rasteriser, Google's and Microsoft's software fallbacks.
    for (std::string_view cpu :
         {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swiftshader", "basic render driver"}) {
        if (name.find(cpu) != std::string::npos) return true;
    }
    return false;
}

void Runtime::AimCpuDrawing() {
    // Our CPU drawing goes straight into the viewport's part of the window's surface, which the software
    // renderer presents; a surface of another pixel format is drawn through SDL alone.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    std::uint8_t* corner = nullptr;
    if (surface && surface->pixels &&
        (surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
         surface->format->format == SDL_PIXELFORMAT_RGB888) &&
        viewportX_ >= 0 && viewportY_ >= 0 && viewportX_ + pixelWidth_ <= surface->w &&
        viewportY_ + pixelHeight_ <= surface->h) {
        corner = static_cast<std::uint8_t*>(surface->pixels) +
                 static_cast<std::ptrdiff_t>(viewportY_) * surface->pitch +
                 static_cast<std::ptrdiff_t>(viewportX_) * 4;
    }
    if (windowView_ && corner && windowView_->pixels == corner && windowView_->w == pixelWidth_ &&
        windowView_->h == pixelHeight_ && windowView_->pitch == surface->pitch) {
        return;
    }
    renderer_->SetSoftwareTarget(nullptr);
    if (windowView_) SDL_FreeSurface(windowView_);
    windowView_ = corner ? SDL_CreateRGBSurfaceWithFormatFrom(corner, pixelWidth_, pixelHeight_, 32,
                                                              surface->pitch, SDL_PIXELFORMAT_ARGB8888)
                         : nullptr;
    renderer_->SetSoftwareTarget(windowView_);
}

Runtime::~Runtime() {
    scene_.reset();  // components first: labels own textures of the renderer
    if (services_) services_->GetMainQueue().SetWakeUp(nullptr);
    services_.reset();
    renderer_.reset();
    if (windowView_) SDL_FreeSurface(windowView_);
    if (sdl_) SDL_DestroyRenderer(sdl_);
    if (canvas_) SDL_FreeSurface(canvas_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

Scene& Runtime::GetScene() {
    return *scene_;
}
Services& Runtime::GetServices() {
    return *services_;
}
Renderer& Runtime::GetRenderer() {
    return *renderer_;
}

void Runtime::Load(SceneBuilder builder) {
    builder_ = std::move(builder);
    Rebuild();
}

void Runtime::Rebuild() {
    scene_.reset();  // the old app's state goes with its scene
    scene_ = std::make_unique<Scene>(services_.get());
    base::AppContext::Scope app(scene_->Context());
    Input& input = scene_->GetInput();
    input.textInputSwitch = [this](bool active, Rect canvasRect) {
        if (!active) {
            SDL_StopTextInput();
            return;
        }
        const float s = renderer_->PixelScale();
        const Vec2 canvas = scene_->CanvasSize();
        SDL_Rect r{viewportX_ + static_cast<int>(canvasRect.min.x * s),
                   viewportY_ + static_cast<int>((canvas.y - canvasRect.max.y) * s),
                   static_cast<int>(canvasRect.Width() * s), static_cast<int>(canvasRect.Height() * s)};
        SDL_SetTextInputRect(&r);
        SDL_StartTextInput();
    };
    UpdateViewport();
    if (builder_) {
        Scene& scene = *scene_;
        scene.Build([&] { builder_(scene); });
    }
    scene_->MarkDirty();
}

void Runtime::UpdateViewport() {
    int outputW = options_.device.width, outputH = options_.device.height;
    if (window_) SDL_GetRendererOutputSize(sdl_, &outputW, &outputH);
    // A desktop window is the screen itself; a simulated phone keeps its proportions inside the window.
    if (window_ && !options_.simulatedDevice) services_->GetDevice().SetScreenSize(outputW, outputH);
    const Device& device = services_->GetDevice();
    const Vec2 canvas = CanvasFor(device.ScreenWidth(), device.ScreenHeight());
    const float scale =
        std::min(static_cast<float>(outputW) / canvas.x, static_cast<float>(outputH) / canvas.y);
    pixelWidth_ = std::max(1, static_cast<int>(std::lround(canvas.x * scale)));
    pixelHeight_ = std::max(1, static_cast<int>(std::lround(canvas.y * scale)));
    viewportX_ = (outputW - pixelWidth_) / 2;
    viewportY_ = (outputH - pixelHeight_) / 2;
    renderer_->SetViewport(pixelWidth_, pixelHeight_, canvas);
    if (scene_) {
        scene_->SetCanvasSize(canvas);
        scene_->SetPixelScale(renderer_->PixelScale());
    }
}

Vec2 Runtime::WindowToCanvas(int x, int y) const {
    float px = static_cast<float>(x), py = static_cast<float>(y);
    if (window_) {
        // Window coordinates may differ from the renderer's pixels on high-density screens.
        int ww = 1, wh = 1, ow = 1, oh = 1;
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(sdl_, &ow, &oh);
        px *= static_cast<float>(ow) / static_cast<float>(std::max(1, ww));
        py *= static_cast<float>(oh) / static_cast<float>(std::max(1, wh));
    }
    const float s = renderer_->PixelScale();
    const Vec2 canvas = scene_->CanvasSize();
    return {(px - static_cast<float>(viewportX_)) / s, canvas.y - (py - static_cast<float>(viewportY_)) / s};
}

void Runtime::HandleEvent(const SDL_Event& e) {
    Input& input = scene_->GetInput();
    switch (e.type) {
        case SDL_QUIT:
            services_->GetDevice().Quit();
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) input.PointerDown(WindowToCanvas(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.state & SDL_BUTTON_LMASK) input.PointerMove(WindowToCanvas(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT) input.PointerUp(WindowToCanvas(e.button.x, e.button.y));
            break;
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            input.Scroll(WindowToCanvas(x, y), {e.wheel.preciseX * 60.f, -e.wheel.preciseY * 60.f});
            break;
        }
        case SDL_TEXTINPUT:
            input.TextEntered(e.text.text);
            break;
        case SDL_TEXTEDITING:
            input.TextComposition(e.edit.text);
            break;
        case SDL_TEXTEDITING_EXT:
            input.TextComposition(e.editExt.text ? e.editExt.text : "");
            SDL_free(e.editExt.text);
            break;
        case SDL_KEYDOWN:
            // Android's back key arrives as a scancode whose key code may be unmapped.
            if (e.key.keysym.scancode == SDL_SCANCODE_AC_BACK || e.key.keysym.sym == SDLK_ESCAPE ||
                e.key.keysym.sym == SDLK_AC_BACK) {
                if (!e.key.repeat) input.KeyPressed(Input::Key::Escape);  // a held key goes back once
                break;
            }
            switch (e.key.keysym.sym) {
                case SDLK_BACKSPACE:
                    input.KeyPressed(Input::Key::Backspace);
                    break;
                case SDLK_F12:
                    if (!e.key.repeat) input.onDeveloperKey.Invoke();
                    break;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    input.KeyPressed(Input::Key::Return);
                    break;
                case SDLK_v:
                    if (e.key.keysym.mod & KMOD_CTRL) {
                        if (char* text = SDL_GetClipboardText()) {
                            input.TextEntered(text);
                            SDL_free(text);
                        }
                    }
                    break;
                default:
                    break;
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            scene_->SetApplicationPaused(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            scene_->SetApplicationPaused(false);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) UpdateViewport();
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input.CancelPress();
            // A minimised desktop window is the desktop's background.
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) scene_->SetApplicationPaused(true);
            if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
                scene_->SetApplicationPaused(false);
            }
            scene_->MarkDirty();
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            scene_->MarkDirty();
            break;
        default:
            break;
    }
}

bool Runtime::Step(float dt) {
    bool drew = false;
    {
        // The whole frame runs in this runtime's app: input, posted work, the update and the draw.
        base::AppContext::Scope app(scene_->Context());
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleEvent(e);
        std::vector<SDL_Event> pushed;
        pushed.swap(pushedEvents_);
        for (const SDL_Event& event : pushed) HandleEvent(event);
        services_->GetMainQueue().Drain();
        scene_->Update(std::clamp(dt, 0.f, MaxFrameSeconds));
        if (scene_->IsDirty()) {
            Draw();
            drew = true;
        }
        services_->GetAudio().Music().StartPending();
    }
    if (services_->GetDevice().TakeReloadRequest()) Rebuild();
    return drew;
}

void Runtime::PushEvent(const SDL_Event& event) {
    pushedEvents_.push_back(event);
}

void Runtime::Draw() {
    Render();
    SDL_RenderPresent(sdl_);
    if (framesDrawn_ == 1) {
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start_;
        spdlog::info("first frame drawn {:.0f} ms after start", elapsed.count());
    }
}

void Runtime::Render() {
    if (window_) {
        // Beside a simulated phone's screen (or a screen wider than the window allows) the background
        // goes on to the window's edges rather than black bars.
        const Color& b = options_.background;
        auto byte = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
        SDL_SetRenderDrawColor(sdl_, byte(b.r), byte(b.g), byte(b.b), 255);
        SDL_RenderSetViewport(sdl_, nullptr);
        SDL_RenderClear(sdl_);
        const SDL_Rect viewport{viewportX_, viewportY_, pixelWidth_, pixelHeight_};
        SDL_RenderSetViewport(sdl_, &viewport);
        if (softwareWindow_) {
            SDL_RenderFlush(sdl_);  // the clear, before anything is drawn on the CPU
            AimCpuDrawing();
        }
    }
    renderer_->DrawScene(*scene_, options_.background);
    SDL_RenderFlush(sdl_);
    scene_->ClearDirty();
    ++framesDrawn_;
}

void Runtime::RequestRedraw() {
    scene_->MarkDirty();
}

int Runtime::Run() {
    std::uint64_t last = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    while (!services_->GetDevice().QuitRequested()) {
        if (!scene_->IsBusy() && !scene_->IsDirty()) {
            // Idle: sleep until input, posted work, or the next timed wait.
            const auto next = scene_->NextWaitIn();
            const int timeout = next ? static_cast<int>(std::ceil(*next * 1000.0)) : 60'000;
            SDL_WaitEventTimeout(nullptr, std::max(1, timeout));
        }
        const std::uint64_t now = SDL_GetPerformanceCounter();
        const float dt = static_cast<float>(static_cast<double>(now - last) / frequency);
        last = now;
        const bool drew = Step(dt);
        if ((!drew || !vsync_) && (scene_->IsBusy() || scene_->IsDirty())) {
            // Busy without a present that waits for the display (nothing drawn, or no vsync): keep to about
            // 60 frames a second.
            const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
            SDL_Delay(static_cast<Uint32>(std::max(0.0, (1.0 / 60 - spent) * 1000)));
        }
    }
    return 0;
}

bool Runtime::SavePng(const std::filesystem::path& file) {
    Render();
    SDL_Surface* shot = canvas_;
    SDL_Surface* read = nullptr;
    if (!shot) {
        read = SDL_CreateRGBSurfaceWithFormat(0, pixelWidth_, pixelHeight_, 32, SDL_PIXELFORMAT_ARGB8888);
        const SDL_Rect area{0, 0, pixelWidth_, pixelHeight_};
        if (!read ||
            SDL_RenderReadPixels(sdl_, &area, SDL_PIXELFORMAT_ARGB8888, read->pixels, read->pitch) != 0) {
            spdlog::error("screenshot failed: {}", SDL_GetError());
            if (read) SDL_FreeSurface(read);
            return false;
        }
        shot = read;
    }
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    const bool ok = IMG_SavePNG(shot, file.c_str()) == 0;
    if (!ok) spdlog::error("cannot write {}: {}", file.string(), IMG_GetError());
    if (read) SDL_FreeSurface(read);
    SDL_RenderPresent(sdl_);
    return ok;
}

}  // namespace platform
