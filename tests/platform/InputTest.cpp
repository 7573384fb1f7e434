// Touches reach the topmost widget, one at a time; buttons click only when they and their groups let them;
// a drag hands the press over to the scroll view; waits end with the subtree they live in.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/ScrollView.h"

namespace platform {
namespace {

constexpr float FrameSeconds = 1.f / 60;
const Vec2 Centre{375, 667};

// A 200 x 100 button in the middle of the canvas over a full-canvas button ("Below").
struct Buttons : ::testing::Test {
    Scene scene;
    Node* panel = nullptr;
    Button* button = nullptr;
    Button* below = nullptr;
    int clicks = 0;
    int belowClicks = 0;

    void SetUp() override {
        scene.Build([&] {
            Node& back = scene.Root().AddChild("Below").Stretch();
            back.AddComponent<Image>(Color::White());
            below = &back.AddComponent<Button>();
            below->onClick.Add([this] { ++belowClicks; });
            panel = &scene.Root().AddChild("Panel").Stretch();
            Node& node = panel->AddChild("Button").Place({0.5f, 0.5f}, {0, 0}, {200, 100});
            node.AddComponent<Image>(Color::White());
            button = &node.AddComponent<Button>();
            button->onClick.Add([this] { ++clicks; });
        });
        scene.Update(FrameSeconds);
    }

    void Press(Vec2 at) {
        scene.GetInput().PointerDown(at);
        scene.Update(FrameSeconds);
    }
    void Release(Vec2 at) {
        scene.GetInput().PointerUp(at);
        scene.Update(FrameSeconds);
    }
};

TEST_F(Buttons, ATapThatEndsOnTheButtonClicksIt) {
    Press(Centre);
    EXPECT_TRUE(button->IsPressed());
    EXPECT_NE(button->TargetGraphic()->Tint(), Color::White());  // the pressed look
    Release(Centre + Vec2{90, 40});                              // still inside
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->TargetGraphic()->Tint(), Color::White());

    Press(Centre);
    Release(Centre + Vec2{0, 200});  // slid off before letting go
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(belowClicks, 0);
}

TEST_F(Buttons, ADisabledButtonOrGroupStopsTheClickButStillTakesTheTap) {
    button->SetInteractable(false);
    Press(Centre);
    Release(Centre);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(belowClicks, 0);  // nothing beneath reacts either

    button->SetInteractable(true);
    auto& group = panel->AddComponent<Group>();
    group.SetInteractable(false);
    scene.Update(FrameSeconds);
    EXPECT_FALSE(button->IsInteractable());
    EXPECT_EQ(button->TargetGraphic()->Tint(), button->GetLook().disabled);
    Press(Centre);
    Release(Centre);
    EXPECT_EQ(clicks, 0);

    group.SetInteractable(true);
    group.SetBlocksTouches(false);  // now the tap passes through the panel to what lies beneath
    Press(Centre);
    Release(Centre);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(belowClicks, 1);
}

TEST_F(Buttons, OnlyOneTouchAtATime) {
    Press(Centre);
    Press({50, 50});  // a second finger on the button beneath: ignored
    Release({50, 50});
    EXPECT_EQ(belowClicks, 0);
    EXPECT_EQ(clicks, 0);  // the first press ended outside its button
    Press(Centre);
    Release(Centre);
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, AButtonThatGoesAwayDuringItsPressDoesNotClick) {
    Press(Centre);
    panel->SetActive(false);
    EXPECT_FALSE(button->IsPressed());
    Release(Centre);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(belowClicks, 0);  // the release belongs to the press, not to what is there now
}

TEST(ScrollInput, ADragStartedOnAButtonScrollsInsteadOfClicking) {
    Scene scene;
    int clicks = 0;
    ScrollView* scroll = nullptr;
    scene.Build([&] {
        Node& view = scene.Root().AddChild("View").Place({0.5f, 0.5f}, {0, 0}, {300, 300});
        scroll = &view.AddComponent<ScrollView>();
        scroll->SetInertia(false);
        Node& content = view.AddChild("Content");
        content.SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetSizeDelta({0, 0}).SetPosition({0, 0});
        content.AddComponent<VerticalLayout>().SetFitContent(true);
        for (int i = 0; i < 6; ++i) {
            Node& row = content.AddChild("Row" + std::to_string(i));
            row.SetSizeDelta({300, 100});
            row.AddComponent<Image>(Color::White());
            row.AddComponent<Button>().onClick.Add([&] { ++clicks; });
        }
        scroll->SetContent(&content);
    });
    scene.Update(FrameSeconds);
    Input& input = scene.GetInput();
    input.PointerDown(Centre);
    for (int i = 1; i <= 10; ++i) {
        input.PointerMove(Centre + Vec2{0, 10.f * static_cast<float>(i)});
        scene.Update(FrameSeconds);
    }
    input.PointerUp(Centre + Vec2{0, 100});
    scene.Update(FrameSeconds);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(scroll->ScrollRange(), (Vec2{0, 300}));
    EXPECT_FLOAT_EQ(scroll->VerticalValue(), 100.f / 300);
}

TEST(ScrollInput, AFlickGlidesWithinBoundsAndThenLetsTheLoopSleep) {
    Scene scene;
    ScrollView* scroll = nullptr;
    scene.Build([&] {
        Node& view = scene.Root().AddChild("View").Place({0.5f, 0.5f}, {0, 0}, {300, 300});
        scroll = &view.AddComponent<ScrollView>();
        Node& content = view.AddChild("Content");
        content.SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetSizeDelta({0, 2000}).SetPosition({0, 0});
        content.AddComponent<Image>(Color::White());
        scroll->SetContent(&content);
    });
    scene.Update(FrameSeconds);
    Input& input = scene.GetInput();
    input.PointerDown(Centre);
    for (int i = 1; i <= 4; ++i) {
        input.PointerMove(Centre + Vec2{0, 40.f * static_cast<float>(i)});
        scene.Update(FrameSeconds);
    }
    input.PointerUp(Centre + Vec2{0, 160});
    const float released = scroll->VerticalValue();
    scene.Update(FrameSeconds);
    EXPECT_TRUE(scroll->IsMoving());
    EXPECT_TRUE(scene.IsBusy());  // the glide needs frames
    int frames = 0;
    while (scene.IsBusy() && frames < 600) {
        scene.Update(FrameSeconds);
        ++frames;
        ASSERT_GE(scroll->VerticalValue(), 0.f);
        ASSERT_LE(scroll->VerticalValue(), 1.f);
    }
    EXPECT_LT(frames, 600) << "the glide never stopped";
    EXPECT_GT(scroll->VerticalValue(), released);
    EXPECT_FALSE(scroll->IsMoving());
}

// ---- waits and their subtree ----------------------------------------------------------------------------

TEST(WaitsAndHierarchy, HidingOrDestroyingAnAncestorEndsTheWaitsBelowIt) {
    Scene scene;
    Node& screen = scene.Root().AddChild("Screen");
    Node& deep = screen.AddChild("Panel").AddChild("Gauge");
    Component& gauge = deep.AddComponent<Component>();
    int runs = 0;
    WaitHandle hidden = gauge.Wait(0.05f, [&] { ++runs; });
    screen.SetActive(false);
    EXPECT_FALSE(hidden.IsPending());
    screen.SetActive(true);

    WaitHandle destroyed = gauge.Wait(0.05f, [&] { ++runs; });
    screen.Destroy();
    EXPECT_FALSE(destroyed.IsPending());
    for (int i = 0; i < 10; ++i) scene.Update(FrameSeconds);
    EXPECT_EQ(runs, 0);
}

TEST(WaitsAndHierarchy, AWaitThatDestroysItsOwnNodeEndsTheOthersOfThatNode) {
    Scene scene;
    Node& dialog = scene.Root().AddChild("Dialog");
    Component& c = dialog.AddComponent<Component>();
    int later = 0;
    c.Wait(0.01f, [&] { dialog.Destroy(); });
    WaitHandle next = c.Wait(0.02f, [&] { ++later; });
    for (int i = 0; i < 5; ++i) scene.Update(FrameSeconds);
    EXPECT_EQ(scene.Find("Dialog"), nullptr);
    EXPECT_FALSE(next.IsPending());
    EXPECT_EQ(later, 0);
}

TEST(HitTest, ATurnedParentCarriesItsChildrenRound) {
    Scene scene;
    Node& arm = scene.Root().AddChild("Arm").Place({0.5f, 0.5f}, {0, 0}, {10, 10});
    arm.SetRotation(90);  // counter-clockwise: "right of the centre" becomes "above it"
    Node& hand = arm.AddChild("Hand").Place({0.5f, 0.5f}, {100, 0}, {40, 20});
    hand.AddComponent<TouchBlocker>();
    EXPECT_EQ(scene.HitTest(Centre + Vec2{0, 100}), &hand);
    EXPECT_EQ(scene.HitTest(Centre + Vec2{0, 100 + 15}), &hand);  // 40 long, now upright
    EXPECT_EQ(scene.HitTest(Centre + Vec2{15, 100}), nullptr);    // 20 wide across
    EXPECT_EQ(scene.HitTest(Centre + Vec2{100, 0}), nullptr);     // where it was unturned
}

}  // namespace
}  // namespace platform
