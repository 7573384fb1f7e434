// The scene core without a window: hit testing, lifecycle, deferred destruction, timed waits, lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Scene.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/ScrollView.h"

namespace platform {
namespace {

// One step at 60 frames a second, about 0.0167 s. The frame counts in the wait tests depend on it.
constexpr float Frame = 1.f / 60;

// Writes its lifecycle calls into a shared log.
struct Recorder : Component {
    // Not owned. The tests declare the log before the Scene, so it is destroyed after the scene
    // and can still take entries during teardown.
    std::vector<std::string>* log = nullptr;
    std::string name;
    Recorder(std::vector<std::string>& l, std::string n) : log(&l), name(std::move(n)) {}
    void OnCreate() override { log->push_back(name + ":create"); }
    void OnStart() override { log->push_back(name + ":start"); }
    void OnUpdate(float) override { log->push_back(name + ":update"); }
    void OnDestroy() override { log->push_back(name + ":destroy"); }
};

// Presses and releases at one point with no frame in between, so a click handler has already run
// when this returns.
void Tap(Scene& scene, Vec2 p) {
    scene.GetInput().PointerDown(p);
    scene.GetInput().PointerUp(p);
}

// ---- hit testing
// -------------------------------------------------------------------------------------------

struct HitCase {
    const char* what;
    float rotation;
    Vec2 scale;
    // In canvas coordinates, with y growing upwards.
    Vec2 point;
    bool hit;
};

void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.what;
}

class HitTestUnderTransform : public ::testing::TestWithParam<HitCase> {};

TEST_P(HitTestUnderTransform, FollowsTheRotatedAndScaledRectangle) {
    // A 300 x 40 bar centred on the canvas (375, 667).
    Scene scene;
    Node& bar = scene.Root().AddChild("Bar").Place({0.5f, 0.5f}, {0, 0}, {300, 40});
    bar.AddComponent<TouchBlocker>();
    bar.SetRotation(GetParam().rotation).SetScale(GetParam().scale);
    // A null result and a hit on another node both count as a miss here.
    EXPECT_EQ(scene.HitTest(GetParam().point) == &bar, GetParam().hit) << GetParam().what;
}

// Unturned, the bar covers x 225 to 525 and y 647 to 687. Turned 90 degrees it reaches 150 up from
// the centre, to y 817, so 767 hits and 820 misses. Doubled in length it reaches 967, which
// separates 960 from 970. At 45 degrees the offset (100, 100) lies 141 along the bar, inside its
// half length of 150, while (100, -100) lies 141 across it, far beyond the half height of 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestUnderTransform,
    ::testing::Values(
        HitCase{"plain, near the right end", 0, {1, 1}, {515, 667}, true},
        HitCase{"plain, above the bar", 0, {1, 1}, {375, 767}, false},
        HitCase{"turned 90 degrees, where the right end was", 90, {1, 1}, {515, 667}, false},
        HitCase{"turned 90 degrees, along the new length", 90, {1, 1}, {375, 767}, true},
        HitCase{"turned 90 degrees, just beyond its end", 90, {1, 1}, {375, 820}, false},
        HitCase{"stretched twice along its length, turned", 90, {2, 1}, {375, 960}, true},
        HitCase{"stretched twice along its length, turned, beyond", 90, {2, 1}, {375, 970}, false},
        HitCase{"turned 45 degrees, on the diagonal", 45, {1, 1}, {375 + 100, 667 + 100}, true},
        HitCase{"turned 45 degrees, off the diagonal", 45, {1, 1}, {375 + 100, 667 - 100}, false},
        HitCase{"scaled to nothing", 0, {0, 0}, {375, 667}, false}));

TEST(HitTest, ParentScaleShrinksTheChild) {
    Scene scene;
    Node& parent = scene.Root().AddChild("Parent").Place({0.5f, 0.5f}, {0, 0}, {400, 400});
    // The child keeps its own scale of 1, so the expected bounds hold just when the hit test also
    // applies the scale of the ancestors.
    parent.SetScale(0.5f);
    Node& child = parent.AddChild("Child").Place({0.5f, 0.5f}, {0, 0}, {200, 200});
    child.AddComponent<TouchBlocker>();
    EXPECT_EQ(scene.HitTest({375 + 40, 667}), &child);   // 200 x 0.5 = 100 wide: 40 off centre is inside
    EXPECT_EQ(scene.HitTest({375 + 60, 667}), nullptr);  // 60 is outside
}

TEST(HitTest, TopmostActiveTargetWinsAndGroupsCanLetTouchesThrough) {
    Scene scene;
    Node& below = scene.Root().AddChild("Below").Stretch();
    below.AddComponent<TouchBlocker>();
    Node& above = scene.Root().AddChild("Above").Stretch();
    above.AddComponent<TouchBlocker>();
    const Vec2 p{100, 100};
    EXPECT_EQ(scene.HitTest(p), &above);  // later siblings draw on top
    // An inactive node drops out of hit testing, and the touch goes to the sibling underneath.
    above.SetActive(false);
    EXPECT_EQ(scene.HitTest(p), &below);
    above.SetActive(true);
    // The group sits on the same node as the blocker and overrides it, although the node is active
    // again.
    above.AddComponent<Group>().SetBlocksTouches(false);
    EXPECT_EQ(scene.HitTest(p), &below);
    // A picture-less label-like graphic that is no raycast target is not hit either.
    Node& decoration = scene.Root().AddChild("Decoration").Stretch();
    // This node covers the canvas and is the last sibling, so it would win the hit test if its
    // image counted as a target.
    decoration.AddComponent<Image>(Color::White()).SetRaycastTarget(false);
    EXPECT_EQ(scene.HitTest(p), &below);
}

TEST(HitTest, ScrollViewClipsItsContent) {
    Scene scene;
    Node& view = scene.Root().AddChild("View").Place({0.5f, 0.5f}, {0, 0}, {300, 300});
    view.AddComponent<ScrollView>();
    // The content spans y 217 to 1117, but the view just 517 to 817. The second point, at y 967,
    // is therefore inside the content and outside the view.
    Node& content = view.AddChild("Content").Place({0.5f, 0.5f}, {0, 0}, {300, 900});
    content.AddComponent<TouchBlocker>();
    EXPECT_EQ(scene.HitTest({375, 667}), &content);
    EXPECT_EQ(scene.HitTest({375, 667 + 300}), nullptr);  // content out of the viewport takes no touch
}

// ---- lifecycle and deferred destruction
// ----------------------------------------------------------------------

TEST(Lifecycle, CreationWaitsForTheBuildAndStartComesBeforeTheFirstUpdate) {
    std::vector<std::string> log;
    Scene scene;
    scene.Build([&] {
        Node& a = scene.Root().AddChild("A");
        a.AddComponent<Recorder>(log, "a");
        // Marks the end of the build. The creation entry has to come after it, although the
        // component was added before.
        log.push_back("built");
    });
    scene.Update(Frame);
    // The second frame shows that the start call is not repeated while the update call is.
    scene.Update(Frame);
    EXPECT_EQ(log, (std::vector<std::string>{"built", "a:create", "a:start", "a:update", "a:update"}));
}

TEST(Lifecycle, ComponentsOnInactiveNodesAreCreatedWhenShown) {
    std::vector<std::string> log;
    Scene scene;
    Node* hidden = nullptr;
    scene.Build([&] {
        // SetActive returns the node itself, so its address can be kept for showing it later.
        hidden = &scene.Root().AddChild("Hidden").SetActive(false);
        hidden->AddComponent<Recorder>(log, "h");
    });
    scene.Update(Frame);
    EXPECT_TRUE(log.empty());
    // Showing the node makes the creation call at once. Start is left for a later frame, so the
    // log holds a single entry.
    hidden->SetActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"h:create"}));
}

TEST(DeferredDestruction, AHandlerMayDestroyItsOwnNode) {
    std::vector<std::string> log;
    Scene scene;
    Node& dialog = scene.Root().AddChild("Dialog").Place({0.5f, 0.5f}, {0, 0}, {200, 100});
    dialog.AddComponent<Recorder>(log, "dialog");
    Node& sibling = scene.Root().AddChild("Sibling");
    sibling.AddComponent<Recorder>(log, "sibling");
    auto& button = dialog.AddComponent<Button>();
    int clicks = 0;
    button.onClick.Add([&] {
        dialog.Destroy();
        ++clicks;
        // The node and the button stay usable for the rest of the frame.
        log.push_back("clicked " + dialog.Name() + (button.IsDestroyed() ? " (button going)" : ""));
    });
    // Gets creation, start and the first updates out of the way. The log is then cleared so that
    // it holds just what follows the tap.
    scene.Update(Frame);
    log.clear();

    // The reference turns false once the node is deleted, which lets the test ask about its
    // lifetime without touching a dead object.
    Ref<Node> ref = dialog;
    Tap(scene, {375, 667});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scene.Find("Dialog"), nullptr);  // gone for lookups at once...
    EXPECT_TRUE(ref);                          // ...deleted only at the end of the frame
    EXPECT_EQ(scene.HitTest({375, 667}), nullptr);

    // The dialog is already marked as destroyed, so this frame updates the sibling alone and then
    // deletes the dialog. That is why the destroy entry comes after the sibling's update.
    scene.Update(Frame);
    EXPECT_FALSE(ref);
    EXPECT_EQ(
        log, (std::vector<std::string>{"clicked Dialog (button going)", "sibling:update", "dialog:destroy"}));
}

TEST(DeferredDestruction, ADestroyedComponentMissesTheRestOfTheFrame) {
    std::vector<std::string> log;
    struct Killer : Component {
        Node* victim = nullptr;
        // Dereferences the victim without a check, so it must be set before the first frame.
        void OnUpdate(float) override { victim->Destroy(); }
    };
    Scene scene;
    // First has to be added before Second. Its update then runs ahead of the victim's in the same
    // frame, when the victim has been started but not yet updated.
    Node& first = scene.Root().AddChild("First");
    Node& second = scene.Root().AddChild("Second");
    second.AddComponent<Recorder>(log, "second");
    first.AddComponent<Killer>().victim = &second;
    scene.Update(Frame);
    EXPECT_EQ(log, (std::vector<std::string>{"second:create", "second:start", "second:destroy"}));
}

// ---- timed waits
// ---------------------------------------------------------------------------------------------

struct Waits : ::testing::Test {
    // The members below are initialised from this one in declaration order, so the scene must stay
    // first.
    Scene scene;
    Node& node = scene.Root().AddChild("Waiter");
    Component& owner = node.AddComponent<Component>();
    int runs = 0;
};

TEST_F(Waits, RunOnTheFirstFrameAtOrAfterTheirTime) {
    // The delay falls between one frame and two, so the wait has to run on the second frame, not
    // early on the first.
    owner.Wait(0.02f, [&] { ++runs; });
    scene.Update(Frame);  // 0.0167 s
    EXPECT_EQ(runs, 0);
    scene.Update(Frame);  // 0.0333 s
    EXPECT_EQ(runs, 1);
    // A further frame shows that a wait runs once and does not repeat.
    scene.Update(Frame);
    EXPECT_EQ(runs, 1);
}

TEST_F(Waits, AChainOfShortWaitsTakesTwoFramesAStep) {
    // Like the rating gauge: 25 steps of 0.02 s at 60 frames a second.
    std::function<void()> step = [&] {
        // The function refers to itself by reference, so it must stay alive until the last wait
        // has run. The count stops the chain at 25.
        if (++runs < 25) owner.Wait(0.02f, step);
    };
    owner.Wait(0.02f, step);
    // The next wait counts from the frame in which the previous one ran, not from the moment it
    // was due. Each 0.02 s step is thus rounded up to two frames, and 25 steps take 50 frames.
    // After 49 frames the last step is still open. Counting from the due times would finish the
    // 0.5 s in about 30.
    for (int i = 0; i < 49; ++i) scene.Update(Frame);
    EXPECT_EQ(runs, 24);
    scene.Update(Frame);
    EXPECT_EQ(runs, 25);
}

TEST_F(Waits, StopWithTheirComponentOrItsNode) {
    WaitHandle destroyed = owner.Wait(0.01f, [&] { ++runs; });
    // The handle stops being pending straight away, without waiting for the end of the frame that
    // deletes the component.
    owner.Destroy();
    EXPECT_FALSE(destroyed.IsPending());

    // The fixture's own component is already destroyed, so the rest of the test needs a fresh one.
    Node& other = scene.Root().AddChild("Other");
    Component& c = other.AddComponent<Component>();
    WaitHandle hidden = c.Wait(0.01f, [&] { ++runs; });
    // Hiding ends the wait for good. Showing the node again does not bring it back, which the zero
    // count at the end confirms.
    other.SetActive(false);
    EXPECT_FALSE(hidden.IsPending());
    other.SetActive(true);
    EXPECT_EQ(c.Wait(0.5f, [] {}).IsPending(), true);  // new waits run again

    WaitHandle cancelled = c.Wait(0.01f, [&] { ++runs; });
    cancelled.Cancel();
    // Ten frames are about 0.167 s, long past the 0.01 s delays, so a wait that had survived would
    // have raised the count.
    for (int i = 0; i < 10; ++i) scene.Update(Frame);
    EXPECT_EQ(runs, 0);
}

TEST_F(Waits, NeverStartOnAnInactiveComponent) {
    node.SetActive(false);
    // With a delay of zero an accepted wait would be due in the very next frame, so the count
    // after that frame would expose it.
    EXPECT_FALSE(owner.Wait(0, [&] { ++runs; }).IsPending());
    node.SetActive(true);
    scene.Update(Frame);
    EXPECT_EQ(runs, 0);
}

TEST_F(Waits, TellTheLoopWhenTheyAreDue) {
    // No value means that nothing is scheduled, which is different from a wait due in zero
    // seconds.
    EXPECT_FALSE(scene.NextWaitIn().has_value());
    owner.Wait(0.5f, [] {});
    ASSERT_TRUE(scene.NextWaitIn().has_value());
    EXPECT_NEAR(*scene.NextWaitIn(), 0.5, 1e-6);
    EXPECT_FALSE(scene.IsBusy());  // a wait alone lets the loop sleep until it is due
}

// ---- lookups ----------------------------------------------------------------------------------------------

struct Screen {
    virtual ~Screen() = default;
    virtual int Id() const = 0;
};
// Component and Screen are unrelated bases. A search for Screen has to get from one to the other
// through the complete object.
struct TitleScreen : Component, Screen {
    int Id() const override { return 0; }
};
struct SettingsScreen : Component, Screen {
    int Id() const override { return 11; }
};

TEST(Lookup, FindsActiveComponentsByInterfaceInHierarchyOrder) {
    Scene scene;
    Node& screens = scene.Root().AddChild("Screens");
    // Added before the title, so it must come first in the result, although its Id is the higher
    // one.
    screens.AddChild("Settings").AddComponent<SettingsScreen>();
    Node& title = screens.AddChild("Title");
    title.AddComponent<TitleScreen>();
    // Holds a second TitleScreen that the default searches must pass over. Without it the count of
    // two below would prove nothing about inactive nodes.
    Node& hidden = screens.AddChild("Hidden").SetActive(false);
    hidden.AddComponent<TitleScreen>();

    const std::vector<Screen*> found = scene.FindComponents<Screen>();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->Id(), 11);
    EXPECT_EQ(found[1]->Id(), 0);
    EXPECT_EQ(screens.GetComponentInChildren<TitleScreen>(), title.GetComponent<TitleScreen>());
    // Passing true includes inactive nodes, so the hidden TitleScreen is counted with the visible
    // one.
    EXPECT_EQ(screens.GetComponentsInChildren<TitleScreen>(true).size(), 2u);
    EXPECT_EQ(scene.Find("Screens/Title"), &title);
    // The path leaves out the root, so it can be handed back to Find as it is.
    EXPECT_EQ(title.Path(), "Screens/Title");
    EXPECT_EQ(scene.Find("Screens/Nothing"), nullptr);
}

TEST(Lookup, SearchesFindComponentsNotYetCreated) {
    // A singleton asked for during the build finds its component before that component's creation call.
    Scene scene;
    TitleScreen* found = nullptr;
    scene.Build([&] {
        scene.Root().AddChild("Title").AddComponent<TitleScreen>();
        // The search runs inside the build, while creation calls are still held back.
        found = scene.FindComponent<TitleScreen>();
    });
    EXPECT_NE(found, nullptr);
}

// ---- layout rectangle -----------------------------------------------------------------------------------

TEST(LayoutRect, OffsetsInsetAStretchedRectangle) {
    // Insetting the whole-canvas rectangle the way the screen margins do: 100 at the sides, 80 at the top.
    Scene scene;
    Node& wrapper = scene.Root().AddChild("Wrapper").Stretch();
    // The canvas is 750 x 1334. The width becomes 750 - 100 - 100 = 550 and the height 1334 - 80 =
    // 1254. As y grows upwards, the negative y of the maximum offset pulls the top edge down.
    wrapper.SetOffsetMin({100, 0}).SetOffsetMax({-100, -80});
    EXPECT_EQ(wrapper.Size(), (Vec2{550, 1254}));
    EXPECT_EQ(wrapper.CanvasBounds().min, (Vec2{100, 0}));
    EXPECT_EQ(wrapper.CanvasBounds().max, (Vec2{650, 1254}));

    // A reset local position puts the pivot on the parent's pivot.
    Node& child = wrapper.AddChild("Child").Place({0, 1}, {40, -40}, {80, 80});
    // Replaces the position that came from the top left anchor. The centres then coincide because
    // both pivots are in the middle of their rectangles.
    child.SetLocalPosition({0, 0});
    EXPECT_EQ(child.CanvasCenter(), wrapper.CanvasCenter());
}

}  // namespace
}  // namespace platform
