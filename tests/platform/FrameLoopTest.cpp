// The frame loop draws only when something changed, and text is rasterised once per change; the app going to
// the background and back reaches the active components.
#include <SDL.h>
#include <gtest/gtest.h>

#include "Harness.h"
#include "platform/Animator.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"

namespace platform {
namespace {

// Gives the harness one node of each kind the tests need: a text, a plain box and an animated
// picture. "Idle" comes first and has no length, so nothing moves until the "Go" trigger. Tests
// look the nodes up by name, so renaming one here breaks them.
void SmallScene(Scene& scene) {
    Node& root = scene.Root();
    root.AddChild("Label").Place({0.5f, 0.5f}, {0, 300}, {600, 80}).AddComponent<Text>("こんにちは", 40);
    root.AddChild("Box").Place({0.5f, 0.5f}, {0, 0}, {200, 200}).AddComponent<Image>(Color::Hex("#FF8800"));
    Node& spinner = root.AddChild("Spinner").Place({0.5f, 0.5f}, {0, -300}, {100, 100});
    spinner.AddComponent<Image>("Piece/King");
    Clip spin(0.5f);
    spin.Rotate("", 0, 360, 0, 0.5f, Ease::Linear);
    spinner.AddComponent<Animator>()
        .AddState("Idle", Clip(0))
        .AddState("Spin", spin)
        .AddTransition("Idle", "Go", "Spin");
}

// The order of the members matters: the label is looked up inside the app, which must be built
// first.
struct FrameLoop : ::testing::Test {
    Harness app{SmallScene};
    Text& label = *app.Find("Label").GetComponent<Text>();
};

TEST_F(FrameLoop, AnIdleSceneDrawsNothing) {
    // A new scene has to be drawn once, so these frames get that out of the way before draws are
    // counted. Both Frames and Advance return the number of frames drawn, not the number run.
    app.Frames(2);
    EXPECT_EQ(app.Advance(5), 0);
}

TEST_F(FrameLoop, AChangeDrawsOneFrameAndTextIsRasterisedOncePerChange) {
    app.Frames(2);
    // Building the scene has already rasterised text, so the counters are compared with these
    // starting values and not with zero.
    const int rasters = label.RasterCount();
    const auto glyphs = app.GetServices().GetFonts().GlyphsRasterised();

    label.SetText("こんにちは");  // the same text: no change
    EXPECT_EQ(app.Frames(3), 0);

    label.SetText("さようなら");
    EXPECT_EQ(app.Frames(3), 1);
    EXPECT_EQ(label.RasterCount(), rasters + 1);
    // The new text has five characters and shares none with the old one, so exactly five glyphs
    // are added.
    EXPECT_EQ(app.GetServices().GetFonts().GlyphsRasterised(), glyphs + 5);

    // Moving, scaling or fading the label reuses its texture.
    app.Find("Label").SetPosition({0, 100}).SetScale(1.5f);
    label.SetAlpha(0.5f);
    // Position, scale and alpha all changed before the next frame, so they share a single draw.
    EXPECT_EQ(app.Frames(3), 1);
    EXPECT_EQ(label.RasterCount(), rasters + 1);
    EXPECT_EQ(app.GetServices().GetFonts().GlyphsRasterised(), glyphs + 5);
}

TEST_F(FrameLoop, AnAnimationDrawsEveryFrameUntilItEnds) {
    app.Frames(2);
    app.Find("Spinner").GetComponent<Animator>()->SetTrigger("Go");
    // At 60 frames a second, half a second of "Spin" is 30 frames, and each one must be drawn.
    EXPECT_EQ(app.Advance(0.5f), 30);
    EXPECT_EQ(app.Frames(30), 0);
}

TEST_F(FrameLoop, AWaitWakesTheLoopButDrawsOnlyWhatItChanges) {
    Component& timer = app.Find("Box").AddComponent<Component>();
    // This wait ends without touching the scene, so it must cause no draw. The one below changes
    // the label and accounts for the single draw expected at the end.
    timer.Wait(1, [] {});
    timer.Wait(1.5f, [this] { label.SetText("時間切れ"); });
    app.Frames(1);  // adding the component was a change
    // The nearest of the two waits is reported, less the one frame already run: 1 - 1/60, about
    // 0.983 s.
    EXPECT_NEAR(*app.GetScene().NextWaitIn(), 1 - 1.f / 60, 1e-3);
    EXPECT_EQ(app.Advance(2), 1);
}

TEST_F(FrameLoop, LabelsWrapAndBreakLines) {
    Node& node = app.Find("Label");
    label.SetFontSize(40);
    label.SetText("あいうえお");
    // The height of a single line is the unit for the checks below. The label is still 600 wide
    // here, and five characters of 40 take about 200, so nothing wraps.
    const float line = label.PreferredSize().y;
    ASSERT_GT(line, 40);

    label.SetText("あいうえお\nかきくけこ");
    EXPECT_NEAR(label.PreferredSize().y, 2 * line, 1);

    // 100 wide holds two characters of 40: ten characters make five lines.
    node.SetSizeDelta({100, 80});
    label.SetText("あいうえおかきくけこ");
    EXPECT_NEAR(label.PreferredSize().y, 5 * line, 1);
    EXPECT_LE(label.PreferredSize().x, 100);

    // A closing mark never starts a line: "あい。" keeps the mark with the characters before it.
    label.SetText("あい。");
    // The width is still 100 and three characters of 40 need about 120, so the text takes two
    // lines.
    EXPECT_NEAR(label.PreferredSize().y, 2 * line, 1);

    // English breaks between words.
    node.SetSizeDelta({label.MeasureLine("hello world") + 2, 80});
    label.SetText("hello world again");
    // The width was measured from "hello world" with 2 to spare, so only "again" moves to the
    // second line.
    EXPECT_NEAR(label.PreferredSize().y, 2 * line, 1);
}

// A line is drawn as one run, with the kerning between its words; measured word by word it can come out a few
// pixels narrower, and such a line would be cut at the right edge of its texture.
TEST_F(FrameLoop, EveryWrappedLineFitsItsWidthAsItIsDrawn) {
    Node& node = app.Find("Label");
    // The mix is deliberate in what it exercises: long sentences, punctuation, letter pairs such
    // as "AV" and "To" that kerning draws together, and Japanese with Latin words inside.
    const char* texts[] = {
        "The goal of the game is to take the opponent's king first.",
        "However, the opponent's pieces are hidden from view. We play with each other not knowing which one "
        "is the other's king.",
        "Your player name, icon, numbers of battles and wins, winning streaks, rating, the records of your "
        "last ten games",
        "AVAVAV To To Ta Ty Wa We Yo LT AVAVAV To Ta",
        "対戦相手にはMoonfoldのルールを、 Wolf と Teller の違いも含めて伝えてください。",
    };
    int lines = 0;
    for (const float size : {13.f, 16.f, 20.f, 26.f}) {
        label.SetFontSize(size);
        for (const char* text : texts) {
            label.SetText(text);
            // This gives 28 widths, from 180 to 477. The odd step moves the break points about, so
            // lines of many different fill levels are tried.
            for (float width = 180; width < 480; width += 11) {
                node.SetSizeDelta({width, 80});
                for (const std::string& laidOut : label.LaidOutLines()) {
                    ++lines;
                    // The whole line is measured in one go, kerning across its spaces included,
                    // and no tolerance is allowed.
                    EXPECT_LE(label.MeasureLine(laidOut), width)
                        << "size " << size << ", width " << width << ": \"" << laidOut << "\"";
                }
            }
        }
    }
    // Four sizes, five texts and 28 widths make 560 layouts. Without wrapping there would be only
    // 560 lines, so passing 1000 shows that many were broken.
    EXPECT_GT(lines, 1000);  // the table really wrapped
}

// Writes down every pause notice it hears, with its node's name.
struct PauseRecorder : Component {
    // Only a reference is kept, so the list must outlive the component.
    explicit PauseRecorder(std::vector<std::string>& heardBy) : heard(heardBy) {}
    void OnApplicationPause(bool paused) override {
        heard.push_back(GetNode().Name() + (paused ? " paused" : " resumed"));
    }
    std::vector<std::string>& heard;
};

SDL_Event AppEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// SDL reports all window changes under one event type and tells them apart by a second field, so
// both must be set.
SDL_Event WindowEvent(SDL_WindowEventID what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

struct PauseCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<SDL_Event> events;  // delivered one frame apart
    std::vector<std::string> heard;
};

class ApplicationPause : public ::testing::TestWithParam<PauseCase> {};

// A phone sends two events in each direction, and a window can be minimised on top of that, yet
// listeners must hear one notice per real change. Maximising a minimised window counts as coming
// back, while restoring one that was never paused is silent.
INSTANTIATE_TEST_SUITE_P(
    Events, ApplicationPause,
    ::testing::Values(
        PauseCase{"APhoneAppSwitchedAwayAndBack",
                  {AppEvent(SDL_APP_WILLENTERBACKGROUND), AppEvent(SDL_APP_DIDENTERBACKGROUND),
                   AppEvent(SDL_APP_WILLENTERFOREGROUND), AppEvent(SDL_APP_DIDENTERFOREGROUND)},
                  {"Manager paused", "Manager resumed"}},
        PauseCase{"AWindowMinimisedAndRestored",
                  {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowEvent(SDL_WINDOWEVENT_RESTORED)},
                  {"Manager paused", "Manager resumed"}},
        PauseCase{"AMinimisedWindowMaximised",
                  {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowEvent(SDL_WINDOWEVENT_MAXIMIZED)},
                  {"Manager paused", "Manager resumed"}},
        PauseCase{"EachChangeIsToldOnce",
                  {AppEvent(SDL_APP_WILLENTERBACKGROUND), WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
                   WindowEvent(SDL_WINDOWEVENT_RESTORED), AppEvent(SDL_APP_DIDENTERFOREGROUND)},
                  {"Manager paused", "Manager resumed"}},
        PauseCase{"ARestoreWithoutAPauseIsNoNews",
                  {WindowEvent(SDL_WINDOWEVENT_RESTORED), WindowEvent(SDL_WINDOWEVENT_MAXIMIZED)},
                  {}}),
    [](const ::testing::TestParamInfo<PauseCase>& param) { return std::string(param.param.name); });

TEST_P(ApplicationPause, ReachesTheActiveComponentsOncePerChange) {
    // Declared before the app so that it is destroyed after it, as the recorders write to it by
    // reference.
    std::vector<std::string> heard;
    Harness app([&heard](Scene& scene) {
        scene.Root().AddChild("Manager").AddComponent<PauseRecorder>(heard);
        // Neither this recorder, on an inactive node, nor the next one, switched off itself, may
        // be heard. Any notice from them would add an entry and fail the comparison with the
        // expected list.
        scene.Root().AddChild("Hidden").SetActive(false).AddComponent<PauseRecorder>(heard);
        scene.Root().AddChild("Switched").AddComponent<PauseRecorder>(heard).SetEnabled(false);
    });
    app.Frames(1);
    for (const SDL_Event& event : GetParam().events) {
        app.PushEvent(event);
        // A frame after every event lets it be handled by itself, before the next one is pushed.
        app.Frames(1);
    }
    EXPECT_EQ(heard, GetParam().heard);
    // The scene's flag must agree with the last notice heard, and with none heard it must be
    // false.
    EXPECT_EQ(app.GetScene().IsApplicationPaused(), !heard.empty() && heard.back().ends_with("paused"));
}

}  // namespace
}  // namespace platform
