// The harness drives a scene like a player: taps by path, typing, Japanese composition, screenshots.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "Harness.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "platform/widgets/TextInput.h"

namespace platform {
namespace {

struct Counters {
    int clicks = 0;
    int endEdits = 0;
};

SceneBuilder TitleScene(Counters& counters) {
    return [&counters](Scene& scene) {
        Node& title = scene.Root().AddChild("Title").Stretch();
        Node& button = title.AddChild("RandomMatchButton").Place({0.5f, 0.5f}, {0, 0}, {400, 120});
        button.AddComponent<Image>("UI/RoundRect", Color::Hex("#3A7BD5"));
        button.AddComponent<Button>().onClick.Add([&counters] { ++counters.clicks; });
        button.AddChild("Caption").Stretch().AddComponent<Text>("<b>ランダム</b>マッチ", 36, Color::White());

        Node& field = title.AddChild("NameField").Place({0.5f, 0.5f}, {0, 300}, {500, 90});
        field.AddComponent<Image>("UI/RoundRect");
        auto& input = field.AddComponent<TextInput>();
        input.onEndEdit.Add([&counters](const std::string&) { ++counters.endEdits; });
        field.AddChild("Text")
            .Stretch({20, 20, 0, 0})
            .AddComponent<Text>("", 36, Text::DefaultColor, Alignment::MiddleLeft);
        field.AddChild("Placeholder")
            .Stretch({20, 20, 0, 0})
            .AddComponent<Text>("名前を入力", 36, Color{0.5f, 0.5f, 0.5f}, Alignment::MiddleLeft);

        title.AddChild("Overlay").Stretch().SetActive(false).AddComponent<TouchBlocker>(Color{0, 0, 0, 0.5f});
    };
}

struct HarnessFixture : ::testing::Test {
    Counters counters;
    Harness app{TitleScene(counters)};
    TextInput& field = *app.Find("Title/NameField").GetComponent<TextInput>();
};

TEST_F(HarnessFixture, TapsReachButtonsByPathUnlessSomethingCoversThem) {
    app.Tap("Title/RandomMatchButton");
    EXPECT_EQ(counters.clicks, 1);
    EXPECT_EQ(app.PlainLabel("Title/RandomMatchButton"), "ランダムマッチ");
    EXPECT_EQ(app.Label("Title/RandomMatchButton"), "<b>ランダム</b>マッチ");

    app.Find("Title/Overlay").SetActive(true);
    try {
        app.Tap("Title/RandomMatchButton");
        FAIL() << "the overlay should have taken the tap";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Title/Overlay"), std::string::npos) << e.what();
    }
    EXPECT_EQ(counters.clicks, 1);
}

TEST_F(HarnessFixture, MissingNodesAreNamed) {
    try {
        app.Find("Title/NoSuchButton/Label");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("found up to 'Title'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(app.IsShown("Title/Overlay"));
    EXPECT_TRUE(app.IsShown("Title/RandomMatchButton"));
}

TEST_F(HarnessFixture, TypingJapaneseWithComposition) {
    EXPECT_TRUE(app.IsShown("Title/NameField/Placeholder"));
    app.Type("Title/NameField", "ともだち");
    EXPECT_EQ(field.GetText(), "ともだち");
    EXPECT_EQ(app.Label("Title/NameField/Text"), "ともだち");
    EXPECT_FALSE(app.IsShown("Title/NameField/Placeholder"));

    app.Compose("にほん");  // uncommitted: shown, not yet the value
    EXPECT_EQ(app.Label("Title/NameField/Text"), "ともだちにほん");
    EXPECT_EQ(field.GetText(), "ともだち");
    app.GetScene().GetInput().TextEntered("日本");
    EXPECT_EQ(field.GetText(), "ともだち日本");
    app.PressKey(Input::Key::Backspace);
    EXPECT_EQ(field.GetText(), "ともだち日");

    app.PressKey(Input::Key::Return);
    EXPECT_FALSE(field.IsFocused());
    EXPECT_EQ(counters.endEdits, 1);
}

TEST_F(HarnessFixture, TheFilterAndMaximumLengthApplyToTypedText) {
    field.SetCharacterFilter(TextInput::Digits);
    field.SetMaxLength(5);
    app.Type("Title/NameField", "12a3<4\n5678");
    EXPECT_EQ(field.GetText(), "12345");
    app.Type("Title/NameField", "9");
    EXPECT_EQ(field.GetText(), "12345");
    // A tap elsewhere ends the edit.
    app.Tap("Title/RandomMatchButton");
    EXPECT_FALSE(field.IsFocused());
    EXPECT_EQ(counters.endEdits, 1);
}

TEST_F(HarnessFixture, CharactersNoFontCanDrawAreRefusedAndTheRestKept) {
    // Private-use code points: no font of the app has them, so they would be drawn, and saved, as boxes.
    app.Type("Title/NameField", "a\uE123b\U000F0001c");
    EXPECT_EQ(field.GetText(), "abc");
    field.SetText("\uE123x");
    EXPECT_EQ(field.GetText(), "x");
    if (app.GetServices().GetFonts().Emoji().file.empty()) return;
    const std::string emoji = "\U0001F43A\U0001F1EF\U0001F1F5";
    app.Type("Title/NameField", emoji);
    EXPECT_EQ(field.GetText(), "x" + emoji);
}

// The columns of the canvas where two pictures of it differ, as [first, last]; {-1, -1} when none.
std::pair<int, int> ChangedColumns(Harness& app, const std::function<void()>& change) {
    const auto before = app.DataFolder() / "before.png", after = app.DataFolder() / "after.png";
    app.SavePng(before);
    change();
    app.SavePng(after);
    SDL_Surface* a = IMG_Load(before.c_str());
    SDL_Surface* b = IMG_Load(after.c_str());
    std::pair<int, int> columns{-1, -1};
    if (!a || !b) return columns;
    SDL_Surface* ca = SDL_ConvertSurfaceFormat(a, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Surface* cb = SDL_ConvertSurfaceFormat(b, SDL_PIXELFORMAT_ARGB8888, 0);
    for (int y = 0; y < ca->h; ++y) {
        for (int x = 0; x < ca->w; ++x) {
            const auto pixel = [x, y](SDL_Surface* s) {
                return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                       y * s->pitch)[x];
            };
            if (pixel(ca) == pixel(cb)) continue;
            if (columns.first < 0 || x < columns.first) columns.first = x;
            columns.second = std::max(columns.second, x);
        }
    }
    for (SDL_Surface* s : {a, b, ca, cb}) SDL_FreeSurface(s);
    return columns;
}

TEST_F(HarnessFixture, TheCaretOfAnEmptyFieldStandsBeforeTheHintNotOverIt) {
    Node& hint = app.Find("Title/NameField/Placeholder");
    const auto hintColumns = ChangedColumns(app, [&] {
        hint.SetActive(false);
        app.Frames(1);
    });
    hint.SetActive(true);
    app.Frames(1);
    const auto caretColumns = ChangedColumns(app, [&] {
        field.Focus();
        app.Frames(1);
    });
    ASSERT_GE(hintColumns.first, 0);
    ASSERT_GE(caretColumns.first, 0) << "the focused field shows its caret";
    EXPECT_LT(caretColumns.second, hintColumns.first);
    EXPECT_GT(caretColumns.first, hintColumns.first - 30) << "close to the hint, where typing will start";
}

TEST_F(HarnessFixture, SavesTheCanvasAsAPicture) {
    const auto file = app.DataFolder() / "title.png";
    app.SavePng(file);
    SDL_Surface* png = IMG_Load(file.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 750);
    EXPECT_EQ(png->h, 1334);
    SDL_FreeSurface(png);
}

TEST(HarnessDevices, ASimulatedPhoneHasItsPixelsSafeAreaAndPlatform) {
    Counters counters;
    Harness app(TitleScene(counters), {.device = "iphone-x"});
    const Device& device = app.GetServices().GetDevice();
    EXPECT_EQ(device.ScreenWidth(), 1125);
    EXPECT_EQ(device.ScreenHeight(), 2436);
    EXPECT_EQ(device.PlatformName(), "iPhone");
    EXPECT_EQ(device.SafeInsets().top, 132);
    // The canvas keeps its width of 750 and grows to the phone's proportions.
    EXPECT_FLOAT_EQ(app.GetScene().CanvasSize().x, 750);
    EXPECT_NEAR(app.GetScene().CanvasSize().y, 1624, 0.01);
    app.Tap("Title/RandomMatchButton");
    EXPECT_EQ(counters.clicks, 1);

    Harness tablet(TitleScene(counters), {.device = "tablet"});
    EXPECT_NEAR(tablet.GetScene().CanvasSize().x, 1000.5, 0.01);
    EXPECT_FLOAT_EQ(tablet.GetScene().CanvasSize().y, 1334);
}

}  // namespace
}  // namespace platform
