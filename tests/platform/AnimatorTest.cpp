/*
 * Checks clip playback by stepping a scene by hand with a fixed time step, with no window or
 * drawing involved. The fixture tests set triggers on a small state machine, run the clock, then
 * read the state name, the node's scale or the image's alpha, and counters raised by clip events.
 * Separate tests cover looping and exits, and the easing curves.
 */
#include <gtest/gtest.h>

#include "platform/Animator.h"
#include "platform/Scene.h"
#include "platform/widgets/Image.h"

namespace platform {
namespace {

// Steps of 1/64 s keep the clip times exact.
constexpr float Step = 1.f / 64;

// "Hidden" is added first and is therefore the state the animator starts in. "Open" can be reached
// only from "Hidden", "Close" from other states too. Both events sit at the very end of their
// clips, so the counters tell completed plays.
struct AnimatorFixture : ::testing::Test {
    Scene scene;
    Node* panel = nullptr;
    Image* image = nullptr;
    Animator* animator = nullptr;
    int opened = 0;
    int closed = 0;

    void SetUp() override {
        scene.Build([&] {
            panel = &scene.Root().AddChild("Panel");
            image = &panel->AddComponent<Image>(Color::White());
            animator = &panel->AddComponent<Animator>();
            Clip open(0.5f);
            open.Scale("", 0, 1, 0, 0.5f, Ease::Linear).AddEvent(0.5f, [this] { ++opened; });
            Clip close(0.25f);
            close.Fade("", 1, 0, 0, 0.25f, Ease::Linear).AddEvent(0.25f, [this] { ++closed; });
            animator->AddState("Hidden", Clip(0))
                .AddState("Open", open)
                .AddState("Close", close)
                .AddTransition("Hidden", "Show", "Open")
                .AddTransition(std::string(Animator::AnyState), "Close", "Close");
        });
    }

    void Run(float seconds) {
        // The small slack keeps rounding in the sum from adding a step: 0.25 s is exactly 16
        // steps.
        for (float t = 0; t < seconds - 1e-6f; t += Step) scene.Update(Step);
    }
};

TEST_F(AnimatorFixture, ATriggerPlaysTheNextStateWithItsEventAtTheEnd) {
    EXPECT_EQ(animator->CurrentState(), "Hidden");
    animator->SetTrigger("Show");
    EXPECT_TRUE(scene.IsBusy());  // a set trigger wakes the loop
    Run(0.25f);
    EXPECT_EQ(animator->CurrentState(), "Open");
    // All 16 steps count towards the clip, 0.25 s of 0.5 s, so taking up the trigger must not cost
    // a frame.
    EXPECT_FLOAT_EQ(panel->Scale().x, 0.5f);  // half way, linear
    EXPECT_EQ(opened, 0);
    Run(0.25f);
    EXPECT_EQ(opened, 1);
    EXPECT_FLOAT_EQ(panel->Scale().x, 1.f);
    Run(1);
    EXPECT_EQ(opened, 1);  // once
    EXPECT_FALSE(animator->IsPlaying());
    EXPECT_FALSE(scene.IsBusy());  // a finished clip lets the loop sleep
}

TEST_F(AnimatorFixture, ATriggerWithoutATransitionStaysSetUntilUsed) {
    animator->SetTrigger("Show");
    Run(0.5f);
    // The first "Show" was used up on leaving "Hidden", so what is seen below is this second one.
    animator->SetTrigger("Show");  // nothing leads from "Open" by "Show"
    Run(0.25f);
    EXPECT_TRUE(animator->IsTriggerSet("Show"));
    EXPECT_EQ(animator->CurrentState(), "Open");
    animator->ResetTrigger("Show");
    EXPECT_FALSE(animator->IsTriggerSet("Show"));
}

TEST_F(AnimatorFixture, AnyStateTransitionsAndFades) {
    animator->SetTrigger("Close");
    Run(0.125f);
    EXPECT_EQ(animator->CurrentState(), "Close");
    EXPECT_FLOAT_EQ(image->Alpha(), 0.5f);
    Run(0.125f);
    EXPECT_EQ(closed, 1);
    EXPECT_FLOAT_EQ(image->Alpha(), 0.f);
    animator->SetTrigger("Close");  // not from "Close" to itself
    // This is as long as the whole "Close" clip, so a restart would reach its event and make the
    // count 2.
    Run(0.25f);
    EXPECT_EQ(closed, 1);
}

TEST_F(AnimatorFixture, ActivationRestartsTheDefaultStateAndShowsItsFirstPoseAtOnce) {
    Clip intro(0.5f);
    intro.Fade("", 0, 1, 0, 0.5f);
    Node& other = scene.Root().AddChild("Other").SetActive(false);
    Image& otherImage = other.AddComponent<Image>(Color::White());
    other.AddComponent<Animator>().AddState("Intro", intro);
    // The node was inactive while its components were added, so this call alone must start "Intro"
    // and apply its alpha of 0.
    other.SetActive(true);
    EXPECT_FLOAT_EQ(otherImage.Alpha(), 0.f);  // before any frame: nothing flashes at full opacity

    animator->SetTrigger("Show");
    Run(0.25f);
    panel->SetActive(false);
    panel->SetActive(true);
    EXPECT_EQ(animator->CurrentState(), "Hidden");
}

TEST(Animator, LoopsFireTheirEventsEveryRoundAndExitsMoveOn) {
    Scene scene;
    Node& node = scene.Root().AddChild("Spinner");
    int ticks = 0;
    Clip spin(0.25f);
    // With the event in the middle of the round, 64 steps hold four of them even if the loop
    // starts a step late.
    spin.Rotate("", 0, 360, 0, 0.25f, Ease::Linear).AddEvent(0.125f, [&] { ++ticks; }).SetLoop();
    Clip pop(0.25f);
    pop.Scale("", 1, 2, 0, 0.25f);
    auto& animator = node.AddComponent<Animator>();
    // An exit needs no trigger: "Spin" follows once the 16 steps of "Pop" are over.
    animator.AddState("Pop", pop).AddState("Spin", spin).AddExit("Pop", "Spin");
    for (int i = 0; i < 16; ++i) scene.Update(Step);  // Pop plays out
    EXPECT_EQ(animator.CurrentState(), "Spin");
    for (int i = 0; i < 64; ++i) scene.Update(Step);  // one second of Spin: four rounds
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(animator.IsPlaying());
}

TEST(Ease, CurvesStartAndEndInPlace) {
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                   Ease::InOutCubic, Ease::InBack, Ease::OutBack, Ease::OutElastic}) {
        EXPECT_NEAR(ApplyEase(e, 0), 0, 1e-5) << static_cast<int>(e);
        EXPECT_NEAR(ApplyEase(e, 1), 1, 1e-5) << static_cast<int>(e);
    }
    EXPECT_FLOAT_EQ(ApplyEase(Ease::InQuad, 0.5f), 0.25f);
    // Eased values can leave the range 0 to 1, so code using them must not rely on it.
    EXPECT_GT(ApplyEase(Ease::OutBack, 0.8f), 1.f);  // overshoots
}

}  // namespace
}  // namespace platform
