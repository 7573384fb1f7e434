// The shared component utilities: single instances, interface search, re-parenting, relays, the square grid
// and the developer log.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "Harness.h"
#include "platform/Animator.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/Text.h"
#include "shell/AnimationRelays.h"
#include "shell/AppManager.h"
#include "shell/AudioManager.h"
#include "shell/FlexibleGridLayout.h"
#include "shell/GUIDebugTool.h"
#include "shell/SceneUtils.h"
#include "shell/SingletonComponent.h"
#include "shell/Ui.h"

namespace {

// Counts its creation step in two ways: `created` for one object and `createdInAll` over all
// objects. The second is needed because a duplicate removes itself, so its own counter can no
// longer be read.
class Registry : public SingletonComponent<Registry> {
  public:
    int created = 0;
    static inline int createdInAll = 0;

  protected:
    void OnCreateInstance() override {
        ++created;
        ++createdInAll;
    }
};

// Implements no interface and holds no data: it serves as the component an interface search must
// pass over, and as a plain owner for the extension helpers.
class Marker : public platform::Component {};

// A scene of our own, current for the class-level lookups, built by `build`.
platform::Harness SceneOf(std::function<void(platform::Scene&)> build) {
    // The builder is captured by value because the harness calls it after the parameter's own
    // scope may have ended. MakeCurrent has to come before `build`, since a builder may already
    // use class-level lookups, as ALookupBeforeCreationFindsAndRegistersTheComponent does.
    return platform::Harness([build](platform::Scene& scene) {
        SceneUtils::MakeCurrent(scene);
        build(scene);
    });
}

TEST(SingletonTest, TheFirstCreatedRegistersAndALaterDuplicateRemovesItself) {
    Registry* first = nullptr;
    // The static counter keeps its value from one test to the next within a process, so it starts
    // again from zero here.
    Registry::createdInAll = 0;
    platform::Harness app = SceneOf([&](platform::Scene& scene) {
        first = &scene.Root().AddChild("A").AddComponent<Registry>();
        scene.Root().AddChild("B").AddComponent<Registry>();
    });
    EXPECT_EQ(Registry::Instance(), first);
    EXPECT_EQ(first->created, 1);
    EXPECT_EQ(Registry::createdInAll, 1) << "the duplicate never ran its own creation step";
    // Only the component goes. The node may carry other components and children, so it has to
    // survive, as the next check shows.
    EXPECT_EQ(app.Find("B").GetComponent<Registry>(), nullptr) << "the duplicate component is gone";
    EXPECT_NE(app.TryFind("B"), nullptr) << "its object stays";
}

// The same rule on a real singleton of the app, reached through its own accessor _s().
TEST(SingletonTest, TwoAudioManagersLeaveOne) {
    platform::Harness app = SceneOf([](platform::Scene& scene) {
        scene.Root().AddChild("First").AddComponent<AudioManager>();
        scene.Root().AddChild("Second").AddComponent<AudioManager>();
    });
    EXPECT_EQ(AudioManager::_s(), app.Find("First").GetComponent<AudioManager>());
    EXPECT_EQ(app.Find("Second").GetComponent<AudioManager>(), nullptr);
}

TEST(SingletonTest, ALookupBeforeCreationFindsAndRegistersTheComponent) {
    Registry* looked = nullptr;
    Registry* made = nullptr;
    platform::Harness app = SceneOf([&](platform::Scene& scene) {
        made = &scene.Root().AddChild("A").AddComponent<Registry>();
        // The lookup cannot rely on the creation step having registered anything, so it has to
        // find the component in the scene. The later creation step must then recognise itself as
        // the instance and not as a duplicate.
        looked = Registry::Instance();  // creation calls have not run yet
    });
    EXPECT_EQ(looked, made);
    EXPECT_EQ(made->created, 1) << "its own creation step still runs: it is the instance";
    EXPECT_EQ(Registry::Instance(), made);
}

TEST(SingletonTest, ASceneWithoutTheComponentAnswersNothing) {
    platform::Harness app = SceneOf([](platform::Scene&) {});
    // Earlier tests in the same process may have registered a Registry; an answer other than null
    // would mean that such a registration had outlived its scene.
    EXPECT_EQ(Registry::Instance(), nullptr);
}

TEST(InterfaceUtilsTest, FindsActiveImplementersInSceneOrder) {
    platform::Harness app = SceneOf([](platform::Scene& scene) {
        scene.Root().AddChild("One").AddComponent<ProbeView>(Const::View::Title);
        // AddComponent returns the component, so the chain goes back to its node to switch it off.
        // Main must therefore be missing from the result although it implements IView.
        scene.Root().AddChild("Two").AddComponent<ProbeView>(Const::View::Main).GetNode().SetActive(false);
        scene.Root().AddChild("Three").AddComponent<ProbeView>(Const::View::Setting);
        scene.Root().AddChild("NotAView").AddComponent<Marker>();
    });
    std::vector<Const::View> found;
    for (IView* view : InterfaceUtils::FindObjectOfInterfaces<IView>()) found.push_back(view->viewType());
    // Compares the order as well as the content: Title before Setting, as the nodes were added.
    EXPECT_EQ(found, (std::vector<Const::View>{Const::View::Title, Const::View::Setting}));
}

TEST(SceneUtilsTest, SetParentWithResetMovesTheNodeAndResetsItsPlacement) {
    platform::Harness app = SceneOf([](platform::Scene& scene) {
        // Position, rotation and scale all start away from their defaults, so a reset that forgot
        // one of them would show below.
        scene.Root().AddChild("From").AddChild("Row").SetPosition({40, -30}).SetRotation(25).SetScale(0.5f);
        scene.Root().AddChild("To").AddChild("Existing");
    });
    platform::Node& row = app.Find("From/Row");
    platform::Node& result = SceneUtils::SetParentWithReset(row, app.Find("To"));
    EXPECT_EQ(&result, &row);
    EXPECT_EQ(row.Parent(), &app.Find("To"));
    // "Existing" holds index 0, so the moved node gets index 1.
    EXPECT_EQ(row.SiblingIndex(), 1u) << "attached last, drawn above";
    EXPECT_EQ(row.LocalPosition(), (platform::Vec2{0, 0}));
    EXPECT_EQ(row.Rotation(), 0);
    EXPECT_EQ(row.Scale(), (platform::Vec2{1, 1}));
}

TEST(SceneUtilsTest, ComponentExtensionsAddFindAndTell) {
    platform::Harness app =
        SceneOf([](platform::Scene& scene) { scene.Root().AddChild("A").AddComponent<Marker>(); });
    Marker& marker = *app.Find("A").GetComponent<Marker>();
    EXPECT_FALSE(Extensions::HasComponent<AnimationAction>(marker));
    AnimationAction& added = Extensions::GetOrAddComponent<AnimationAction>(marker);
    EXPECT_TRUE(Extensions::HasComponent<AnimationAction>(marker));
    // The same address means the existing component was returned. AddComponent does not look
    // first, which is why the node ends with two of them.
    EXPECT_EQ(&Extensions::GetOrAddComponent<AnimationAction>(marker), &added);
    AnimationAction& another = Extensions::AddComponent<AnimationAction>(marker);
    EXPECT_NE(&another, &added);
    EXPECT_EQ(app.Find("A").GetComponents<AnimationAction>().size(), 2u);
}

TEST(RelayTest, AnActionCallsItsLatestCallback) {
    // The action works here without a node or a scene, so its callback handling can be tested
    // alone.
    AnimationAction action;
    action.Execute();  // nothing set: nothing happens
    std::vector<int> calls;
    action.SetCallback([&] { calls.push_back(1); });
    action.SetCallback([&] { calls.push_back(2); });
    action.Execute();
    // A single 2 shows that setting a callback replaces the previous one; had they been added up,
    // the result would be 1, 2.
    EXPECT_EQ(calls, std::vector<int>{2});
}

TEST(RelayTest, AnAnimationsLastFrameReachesTheHandler) {
    AnimationEventHandler* relay = nullptr;
    platform::Harness app = SceneOf([&](platform::Scene& scene) {
        platform::Node& node = scene.Root().AddChild("Dialog");
        // The relay is created before the clip because the clip's event captures its pointer.
        relay = &node.AddComponent<AnimationEventHandler>();
        platform::Clip open(0.3f);
        // The event sits exactly at the clip's length, 0.3 s, the place where a player that stops
        // too early would miss it. After the first 0.2 s it has not fired; after 0.4 s in all it
        // has fired once.
        open.AddEvent(0.3f, [relay] { relay->EventCall(); });
        node.AddComponent<platform::Animator>().AddState("Open", std::move(open));
    });
    int finished = 0;
    // Set after the scene is built but before time advances, so the handler is in place when the
    // event arrives.
    relay->onFinish = [&] { ++finished; };
    app.Advance(0.2f);
    EXPECT_EQ(finished, 0);
    app.Advance(0.2f);
    EXPECT_EQ(finished, 1);
}

TEST(FlexibleGridLayoutTest, SharesTheHeightOutAsSquareCells) {
    // Four lines have three gaps between them: (1000 - 3 * 20) / 4 = 940 / 4 = 235.
    EXPECT_FLOAT_EQ(FlexibleGridLayout::CellSide(1000, 20, 4), 235);
    platform::GridLayout* grid = nullptr;
    platform::Harness app = SceneOf([&](platform::Scene& scene) {
        platform::Node& area = scene.Root().AddChild("Area").Place({0.5f, 0.5f}, {0, 0}, {300, 1000});
        // The grid starts with cells of 10 by 10, so the 235 found afterwards can only come from
        // the sizer.
        grid = &area.AddComponent<platform::GridLayout>(platform::Vec2{10, 10}, platform::Vec2{20, 20}, 3);
        auto& sizer = area.AddComponent<FlexibleGridLayout>();
        sizer.rect = &area;
        sizer.grid = grid;
        sizer.lines = 4;
    });
    EXPECT_EQ(grid->CellSize(), (platform::Vec2{235, 235})) << "the width (300) is not consulted";
}

TEST(GUIDebugToolTest, KeepsTheNewestTenLinesNewestFirst) {
    GUIDebugTool* tool = nullptr;
    platform::Harness app = SceneOf([&](platform::Scene& scene) {
        platform::Node& node = scene.Root().AddChild("DebugTool");
        node.AddChild("Log").AddComponent<platform::Text>("");
        tool = &node.AddComponent<GUIDebugTool>();
    });
    EXPECT_EQ(tool->_label->GetText(), "- dev tool. -");
    // The log lines are class-level and may hold entries from elsewhere, so the list is emptied
    // before the lines are counted.
    GUIDebugTool::Clear();
    // A fixed time makes the stamp predictable. Its parts are written without leading zeros, so
    // 09:05:03 becomes 9:5:3.
    std::tm at{};
    at.tm_hour = 9;
    at.tm_min = 5;
    at.tm_sec = 3;
    for (int i = 1; i <= 12; ++i) GUIDebugTool::LogAt(at, "line " + std::to_string(i));
    ASSERT_EQ(GUIDebugTool::_logs->size(), 10u);
    EXPECT_EQ(GUIDebugTool::_logs->front(), "[9:5:3] line 12");
    EXPECT_EQ(GUIDebugTool::_logs->back(), "[9:5:3] line 3");
    std::string expected;
    // Each line is preceded by a line break, so the label's text starts with one.
    for (int i = 12; i >= 3; --i) expected += "\n[9:5:3] line " + std::to_string(i);
    EXPECT_EQ(tool->_label->GetText(), expected);
}

TEST(GUIDebugToolTest, ShownInDevelopOnly) {
    struct Case {
        Const::Environment environment;
        bool shown;
    };
    for (const Case& c : {Case{Const::Environment::Develop, true}, Case{Const::Environment::Staging, false},
                          Case{Const::Environment::Production, false}}) {
        // A fresh app for each case, because the environment is fixed when the scene is built.
        AppHarness app({.environment = c.environment});
        EXPECT_EQ(app->IsShown("DebugTool"), c.shown) << static_cast<int>(c.environment);
        EXPECT_EQ(AppManager::Environment(), c.environment);
        // The save key starts with the environment's name, which keeps the stats of one
        // environment apart from those of another.
        EXPECT_EQ(Const::SaveKeys::Stats(), std::string(Const::EnvironmentName(c.environment)) + "-Stats");
    }
}

// Fitting a label to its box: a text that fits keeps its size; a wider one is drawn smaller, each of its
// lines within the box, never below its smallest size; a one-line name still too wide ends in "…".
TEST(FitOneLineTest, ShrinksEachLineToItsBoxThenCutsANameWithAnEllipsis) {
    // The same text at two widths shows that the box decides the outcome. With full-width letters
    // about one em wide, twelve take about 720 at size 60. A box of 520 needs a size near 43,
    // above the smallest 36 (60 * 0.6). A box of 200 is too narrow even at 36, where they take
    // about 432, so the name is cut.
    const struct {
        const char* text;
        bool ellipsis;
        float smallest;
        float width;
        const char* expectation;  // "same", "smaller" or "cut"
    } cases[] = {
        {"Hunter", false, 0.6f, 400, "same"},
        {"Move 23\nWerewolf", false, 0.5f, 260, "smaller"},
        {"Move 23\nWerewolf", false, 0.5f, 400, "same"},
        {"ＷＷＷＷＷＷＷＷＷＷＷＷ", true, 0.6f, 520, "smaller"},
        {"ＷＷＷＷＷＷＷＷＷＷＷＷ", true, 0.6f, 200, "cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::Harness app = SceneOf([&](platform::Scene& scene) {
            platform::Node& node = scene.Root().AddChild("Label").Place({0.5f, 0.5f}, {0, 0}, {c.width, 200});
            node.AddComponent<platform::Text>(c.text, 60, platform::Color::White());
            node.AddComponent<Ui::FitOneLine>(60.f, c.ellipsis, c.smallest);
        });
        app.Frames(2);
        auto& text = *app.Find("Label").GetComponent<platform::Text>();
        const std::string expectation = c.expectation;
        // Comparing two booleans checks both directions: "same" must keep size 60, and "smaller"
        // or "cut" must not. The ellipsis check below works in the same way and so separates
        // "smaller" from "cut".
        EXPECT_EQ(text.FontSize() == 60.f, expectation == "same") << text.FontSize();
        EXPECT_GE(text.FontSize(), 60.f * c.smallest);
        EXPECT_EQ(text.GetText().ends_with("…"), expectation == "cut") << text.GetText();
        const std::string shown = text.GetText();
        // Walks the shown text line by line. When no further break is found, find returns npos and
        // min turns it into the text's length; start then becomes length + 1 and the loop ends.
        // The <= also lets an empty last line be measured.
        for (size_t start = 0; start <= shown.size();) {
            const size_t end = std::min(shown.find('\n', start), shown.size());
            EXPECT_LE(text.MeasureLine(std::string_view(shown).substr(start, end - start)), c.width);
            start = end + 1;
        }
    }
}

}  // namespace
