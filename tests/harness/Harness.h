#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Input.h"
#include "platform/Math.h"
#include "platform/Runtime.h"

namespace platform {

// Runs a scene headless, the way a player would use it: SDL's dummy video and audio drivers, a software
// renderer on an offscreen canvas, a fixed-step clock that only the test advances, a seeded random source and
// a temporary data folder (removed afterwards). Nodes are addressed by path from the scene root
// ("Title/RandomMatchButton"). Everything that fails says what it looked for, by throwing std::runtime_error.
//
// Every harness runs its own app (its scene's base::AppContext): each call that acts or runs frames does so
// in this harness's app and puts the app that was current before back afterwards. The harness made last is
// current for the test's own code in between; with two harnesses, Run (or MakeCurrent) says which app a
// class-level call such as DataManager::I or RoomManager::Connect reaches.
class Harness {
  public:
    struct Options {
        std::string device = "desktop";  // or "iphone-x", "android", "tablet"
        std::string language = "ja";
        std::uint64_t seed = 1;
        float frameSeconds = 1.f / 60;
        bool audio = true;
        // A real window on the display (SDL's own video driver and renderer choice) instead of the offscreen
        // canvas, for measuring the windowed app; sound still goes to the dummy driver.
        bool window = false;
    };

    explicit Harness(SceneBuilder builder, Options options);
    explicit Harness(SceneBuilder builder) : Harness(std::move(builder), Options{}) {}
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    Runtime& GetRuntime() { return *runtime_; }
    Scene& GetScene();
    Services& GetServices();
    const std::filesystem::path& DataFolder() const { return folder_; }

    // --- which app ---------------------------------------------------------------------------------------
    // Runs `code` in this harness's app (then puts the app that was current back).
    void Run(const std::function<void()>& code);
    // Makes this harness's app current for the code that follows.
    void MakeCurrent();

    // --- finding ---------------------------------------------------------------------------------------
    Node& Find(std::string_view path) const;
    Node* TryFind(std::string_view path) const;
    // The node exists and is active in the hierarchy.
    bool IsShown(std::string_view path) const;
    // The text of the label on the node (or the first one below it), with its rich-text tags.
    std::string Label(std::string_view path) const;
    // The same without the tags.
    std::string PlainLabel(std::string_view path) const;

    // --- acting ----------------------------------------------------------------------------------------
    // Presses and releases at the centre of the node (one frame each). Throws when the node is not shown or
    // when another node would take the tap (an overlay in the way, say).
    void Tap(std::string_view path);
    // Presses and releases at a canvas point, whatever is there.
    void TapAt(Vec2 canvasPoint);
    // Presses at the node's centre, moves by `by` (layout units) over `seconds`, and releases.
    void Drag(std::string_view path, Vec2 by, float seconds = 0.25f);
    void DragAt(Vec2 from, Vec2 by, float seconds = 0.25f);
    // Focuses the text field at `path` (tapping it unless it has the focus) and types `text` as committed
    // input.
    void Type(std::string_view path, std::string_view text);
    // An IME composition (uncommitted text) on the focused field.
    void Compose(std::string_view text);
    void PressKey(Input::Key key);
    // Queues an SDL event for the next frame, as SDL would deliver it (SDL_APP_WILLENTERBACKGROUND, a window
    // event, ...).
    void PushEvent(const SDL_Event& event);

    // --- time ------------------------------------------------------------------------------------------
    // Runs frames of the fixed step; returns how many of them drew.
    int Frames(int count = 1);
    // Runs frames until `seconds` of scene time have passed; returns how many drew.
    int Advance(float seconds);
    // Runs frames until `done` holds (true) or `timeoutSeconds` pass (false).
    bool AdvanceUntil(const std::function<bool()>& done, float timeoutSeconds = 10);
    // The same with a millisecond of real time after each frame, so that network and HTTP threads can answer;
    // `alongside` (polling another client, say) runs before each check of `done`.
    bool AdvanceUntilAnswered(const std::function<bool()>& done, const std::function<void()>& alongside = {},
                              float timeoutSeconds = 600);

    // --- output ----------------------------------------------------------------------------------------
    // Saves the canvas as it is now.
    void SavePng(const std::filesystem::path& file);
    std::uint64_t FramesDrawn() const { return runtime_->FramesDrawn(); }

  private:
    class InApp;

    Options options_;
    std::filesystem::path folder_;
    std::unique_ptr<Runtime> runtime_;
};

}  // namespace platform
