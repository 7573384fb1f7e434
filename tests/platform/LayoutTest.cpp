#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/ScrollView.h"

namespace platform {
namespace {

// A child's rectangle in its parent's space.
Rect InParent(const Node& child) {
    const Rect r = child.LocalRect();
    const Affine m = child.LocalToParent();
    return {m.Apply(r.min), m.Apply(r.max)};
}

TEST(Layout, AColumnStacksActiveChildrenFromTheTop) {
    Scene scene;
    // 400 x 1000, so its own space runs from (-200, -500) to (200, 500).
    Node& column = scene.Root().AddChild("Column").Place({0.5f, 0.5f}, {0, 0}, {400, 1000});
    auto& layout = column.AddComponent<VerticalLayout>(5.f);
    layout.SetPadding({20, 0, 10, 0});
    Node& a = column.AddChild("A").Place({0.5f, 0.5f}, {0, 0}, {100, 50});
    column.AddChild("Skipped").SetActive(false);
    Node& b = column.AddChild("B").Place({0.5f, 0.5f}, {0, 0}, {200, 60});
    scene.RunLayout();
    EXPECT_EQ(InParent(a), (Rect{{-180, 440}, {-80, 490}}));
    EXPECT_EQ(InParent(b), (Rect{{-180, 375}, {20, 435}}));

    layout.SetChildAlignment(Alignment::UpperCenter);
    layout.SetFitContent(true);
    scene.RunLayout();
    EXPECT_EQ(column.Size().y, 10 + 50 + 5 + 60);
    // Centred in the 380 wide inner area that starts 20 from the left edge.
    EXPECT_FLOAT_EQ(InParent(a).min.x, -200 + 20 + (380 - 100) / 2.f);
}

TEST(Layout, ARowCanShareItsWidth) {
    Scene scene;
    Node& row = scene.Root().AddChild("Row").Place({0.5f, 0.5f}, {0, 0}, {320, 100});
    row.AddComponent<HorizontalLayout>(10.f).SetControlChildSize(true, true);
    Node& a = row.AddChild("A");
    Node& b = row.AddChild("B");
    Node& c = row.AddChild("C");
    scene.RunLayout();
    // (320 - 2 x 10) / 3 = 100 each.
    EXPECT_EQ(InParent(a), (Rect{{-160, -50}, {-60, 50}}));
    EXPECT_EQ(InParent(b), (Rect{{-50, -50}, {50, 50}}));
    EXPECT_EQ(InParent(c), (Rect{{60, -50}, {160, 50}}));
}

TEST(Layout, AGridFillsRowsFromTheUpperLeft) {
    Scene scene;
    Node& grid = scene.Root().AddChild("Grid").Place({0.5f, 0.5f}, {0, 0}, {330, 330});
    grid.AddComponent<GridLayout>(Vec2{100, 100}, Vec2{10, 10}, 3);
    std::vector<Node*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(&grid.AddChild("Cell" + std::to_string(i)));
    scene.RunLayout();
    EXPECT_EQ(InParent(*cells[0]), (Rect{{-165, 65}, {-65, 165}}));
    EXPECT_EQ(InParent(*cells[4]), (Rect{{-55, -45}, {45, 55}}));  // second row, second column
}

struct ScrollFixture : ::testing::Test {
    Scene scene;
    Node* view = nullptr;
    Node* content = nullptr;
    ScrollView* scroll = nullptr;
    ScrollBar* bar = nullptr;

    void SetUp() override {
        scene.Build([&] {
            // A 300 x 400 viewport centred on the canvas, over a column of ten rows of 100.
            view = &scene.Root().AddChild("View").Place({0.5f, 0.5f}, {0, 0}, {300, 400});
            scroll = &view->AddComponent<ScrollView>();
            scroll->SetInertia(false);
            content = &view->AddChild("Content");
            content->SetAnchors({0, 1}, {1, 1}).SetPivot({0.5f, 1}).SetSizeDelta({0, 0}).SetPosition({0, 0});
            content->AddComponent<VerticalLayout>().SetFitContent(true);
            for (int i = 0; i < 10; ++i) {
                Node& row = content->AddChild("Row" + std::to_string(i));
                row.SetSizeDelta({300, 100});
                row.AddComponent<Image>(Color::White());
            }
            Node& track = scene.Root().AddChild("Bar").Place({1, 0.5f}, {-10, 0}, {10, 400});
            bar = &track.AddComponent<ScrollBar>();
            track.AddChild("Handle");
            scroll->SetContent(content);
        });
        scroll->SetVerticalBar(bar);
        scene.Update(1.f / 60);
    }

    void DragBy(Vec2 by) {
        Input& input = scene.GetInput();
        const Vec2 start{375, 667};
        input.PointerDown(start);
        for (int i = 1; i <= 10; ++i) {
            input.PointerMove(start + by * (static_cast<float>(i) / 10));
            scene.Update(1.f / 60);
        }
        input.PointerUp(start + by);
        scene.Update(1.f / 60);
    }
};

TEST_F(ScrollFixture, DraggingMovesTheContentWithinItsBounds) {
    EXPECT_EQ(scroll->ScrollRange(), (Vec2{0, 600}));
    EXPECT_FLOAT_EQ(scroll->VerticalValue(), 0);
    DragBy({0, 150});  // the finger moves up: the rows follow it
    EXPECT_FLOAT_EQ(scroll->VerticalValue(), 150.f / 600);
    EXPECT_FLOAT_EQ(bar->Value(), 150.f / 600);
    EXPECT_FLOAT_EQ(bar->HandleSize(), 400.f / 1000);
    DragBy({0, 5000});
    EXPECT_FLOAT_EQ(scroll->VerticalValue(), 1);
    DragBy({0, -5000});
    EXPECT_FLOAT_EQ(scroll->VerticalValue(), 0);
}

TEST_F(ScrollFixture, TheBarValueScrollsAndShrinkingContentStaysInBounds) {
    bar->SetValue(0.5f);
    EXPECT_FLOAT_EQ(scroll->VerticalValue(), 0.5f);
    // Row 3 (300..400 below the top) now sits at the top of the viewport.
    EXPECT_EQ(scene.HitTest({375, 667 + 190}), &content->Child(3));

    for (int i = 9; i >= 4; --i) content->Child(static_cast<std::size_t>(i)).Destroy();
    scene.Update(1.f / 60);  // the rows go at the end of the frame...
    scene.Update(1.f / 60);  // ...and the next layout pass clamps
    EXPECT_EQ(scroll->ScrollRange(), (Vec2{0, 0}));
    EXPECT_FLOAT_EQ(scroll->VerticalValue(), 0);
    EXPECT_EQ(scene.HitTest({375, 667 + 190}), &content->Child(0));
}

TEST_F(ScrollFixture, ABarThatHidesWhenAllIsShownComesBackWhenThereIsMoreToSee) {
    Node& track = bar->GetNode();
    EXPECT_TRUE(track.ActiveInHierarchy());
    bar->SetHidesWhenAllShown(true);
    EXPECT_TRUE(track.ActiveInHierarchy());  // ten rows of 100 in 400: more to see

    for (int i = 9; i >= 3; --i) content->Child(static_cast<std::size_t>(i)).Destroy();
    scene.Update(1.f / 60);
    scene.Update(1.f / 60);
    EXPECT_FALSE(track.ActiveInHierarchy()) << "three rows fit";

    scene.Build([&] {
        for (int i = 0; i < 2; ++i) content->AddChild("More" + std::to_string(i)).SetSizeDelta({300, 100});
    });
    scene.Update(1.f / 60);
    EXPECT_TRUE(track.ActiveInHierarchy()) << "five rows do not";
    EXPECT_FLOAT_EQ(bar->HandleSize(), 400.f / 500);
}

TEST_F(ScrollFixture, ATapOnARowIsNotADrag) {
    const Vec2 before = content->Position();
    scene.GetInput().PointerDown({375, 667});
    scene.GetInput().PointerMove({375, 672});  // within the drag threshold
    scene.GetInput().PointerUp({375, 672});
    scene.Update(1.f / 60);
    EXPECT_EQ(content->Position(), before);
}

}  // namespace
}  // namespace platform
