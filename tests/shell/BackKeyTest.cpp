// Escape and a phone's back key, the links the app opens, and the developer log's key.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "platform/Device.h"
#include "platform/Services.h"
#include "platform/widgets/TextInput.h"
#include "shell/ConfigSettings.h"
#include "shell/ModalManager.h"

namespace {

// Builds the event from a zeroed SDL_Event, so fields not set here, such as the modifiers, read as
// zero. Both the key code and the scancode are set because some cases need them to disagree. The
// result goes to PushEvent, and the tests run a frame before they look for its effect.
SDL_Event KeyDown(SDL_Keycode sym, SDL_Scancode scancode, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    return e;
}

struct BackKeyTest : ::testing::Test {
    AppHarness app;

    // Presses the key through the harness instead of an SDL event;
    // TheWindowsEscapeAndAndroidsBackKeyArriveOnceEach covers the way in from SDL.
    void Escape() { app->PressKey(platform::Input::Key::Escape); }
    Const::View Current() { return app.Views().CurrentView()->viewType(); }
};

TEST_F(BackKeyTest, OnTheTitleItDoesNothing) {
    app.Settle();
    Escape();
    app.Settle();
    EXPECT_EQ(Current(), Const::View::Title);
    EXPECT_TRUE(app.Dialogs().empty());
}

// Three counters tell apart the possible outcomes: the upper dialog accepted, the upper one
// denied, or the lower one closed. The last Escape then shows that the lower dialog was only
// waiting its turn.
TEST_F(BackKeyTest, TheTopDialogIsDeniedOnceAndTheOneBelowStays) {
    int accepted = 0, denied = 0, below = 0;
    ModalManager::OpenMessage(ModalMessage("下", "下の本文"), [&] { ++below; });
    ModalManager::OpenConfirm(
        ModalMessage("上", "上の本文"), [&] { ++accepted; }, [&] { ++denied; });
    app.Settle();
    Escape();
    Escape();  // still closing: the second press must not deny it again nor reach the dialog below
    app.Settle();
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(denied, 1);
    EXPECT_EQ(below, 0);
    // The size is asserted first because the next line indexes the vector.
    ASSERT_EQ(app.Dialogs().size(), 1u);
    EXPECT_EQ(app.Dialogs()[0]->Name(), "MessageModal");
    Escape();
    app.Settle();
    EXPECT_EQ(below, 1) << "a message closes as its button would, callback included";
    EXPECT_TRUE(app.Dialogs().empty());
    EXPECT_EQ(Current(), Const::View::Title);
}

// The loading notice must still be there and the view must still be Result. Checking only the
// notice would miss a key press that went through to the screen behind it.
TEST_F(BackKeyTest, TheBusyNoticeHasNoWayOutAndKeepsTheKeyFromTheScreen) {
    app.Run([] { ViewManager::ChangeView(Const::View::Result); });
    ModalManager::OpenLoading();
    app.Settle();
    Escape();
    app.Settle();
    EXPECT_EQ(app.Dialogs().size(), 1u);
    EXPECT_EQ(Current(), Const::View::Result);
}

TEST_F(BackKeyTest, WithoutADialogItPressesTheScreensBackControl) {
    struct Case {
        Const::View from;
        Const::View to;
    };
    // Each round starts on Title, where the one before ended, and ends there too.
    for (const Case& c :
         {Case{Const::View::Result, Const::View::Title}, Case{Const::View::Setting, Const::View::Title},
          Case{Const::View::Tutorial, Const::View::Title},
          Case{Const::View::SelectComputer, Const::View::Title}}) {
        app.Run([&] { ViewManager::ChangeView(c.from); });
        app.Settle();
        // Without this check a ChangeView that did nothing would leave the app on Title, and the
        // comparison after Escape would pass without having tested anything.
        ASSERT_EQ(Current(), c.from);
        Escape();
        app.Settle();
        EXPECT_EQ(Current(), c.to) << Const::ToString(c.from);
    }
}

// Main differs from the screens above: its back control opens a confirmation, so two presses end
// where they began, on Main with no dialog.
TEST_F(BackKeyTest, ABackControlThatAsksFirstOpensItsQuestionAndTheNextPressDeniesIt) {
    app.Run([] { ViewManager::ChangeView(Const::View::Main); });
    app.Settle();
    Escape();
    app.Settle();
    ASSERT_EQ(app.Dialogs().size(), 1u);
    EXPECT_EQ(app.Dialogs()[0]->Name(), "ConfirmModal");
    Escape();
    app.Settle();
    EXPECT_TRUE(app.Dialogs().empty());
    EXPECT_EQ(Current(), Const::View::Main);
}

TEST_F(BackKeyTest, ATextFieldTakesTheFirstPressToEndEditing) {
    app.Run([] { ViewManager::ChangeView(Const::View::Setting); });
    app.Settle();
    app->Tap(AppHarness::Screen("Setting/UserNameField"));
    // Makes sure the tap really gave the field the focus; otherwise the first Escape would have no
    // editing to end.
    ASSERT_NE(app->GetScene().GetInput().FocusedField(), nullptr);
    Escape();
    EXPECT_EQ(app->GetScene().GetInput().FocusedField(), nullptr);
    EXPECT_EQ(Current(), Const::View::Setting);
    Escape();
    app.Settle();
    EXPECT_EQ(Current(), Const::View::Title);
}

TEST_F(BackKeyTest, TheWindowsEscapeAndAndroidsBackKeyArriveOnceEach) {
    // Counts over all rounds of the loop, so a press that arrived twice in one round would show in
    // the total.
    int denied = 0;
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scancode;
    };
    // Android's back key may come with an unmapped key code: the scancode decides.
    for (const Case& c : {Case{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE}, Case{SDLK_AC_BACK, SDL_SCANCODE_AC_BACK},
                          Case{SDLK_UNKNOWN, SDL_SCANCODE_AC_BACK}}) {
        ModalManager::OpenConfirm(ModalMessage("上", "本文"), {}, [&] { ++denied; });
        app.Settle();
        // The repeat comes first, while the dialog is open: if it counted as a press, the dialog
        // would already be gone at the size check below.
        app->PushEvent(KeyDown(c.sym, c.scancode, /*repeat=*/true));  // a held key does not go back again
        app->Frames(1);
        app.Settle();
        EXPECT_EQ(app.Dialogs().size(), 1u) << c.scancode;
        app->PushEvent(KeyDown(c.sym, c.scancode));
        app->Frames(1);
        app.Settle();
        EXPECT_TRUE(app.Dialogs().empty()) << c.scancode;
    }
    // Three rounds with one denial each; the three repeated presses add nothing.
    EXPECT_EQ(denied, 3);
}

TEST(Links, AnAddressNothingCouldOpenIsShownInAMessage) {
    AppHarness app;
    platform::Device& device = app->GetServices().GetDevice();
    // An opener that returns false reports that the address could not be opened, which is what
    // makes the app fall back to a message.
    device.SetOpener([](const std::string&) { return false; });
    app.Run([] { ModalManager::OpenConfig(); });
    app.Settle();
    app->Tap("Modals/ConfigModal/Panel/TwitterButton");
    app.Settle();
    ASSERT_EQ(app.Dialogs().size(), 2u);
    // Dialogs() lists the oldest first, so index 0 is still the config dialog and index 1 the
    // message opened over it.
    EXPECT_EQ(app.Dialogs()[1]->Name(), "MessageModal");
    EXPECT_NE(app->Label("Modals/MessageModal/Panel/Body").find(Const::socialPageUrl), std::string::npos);
    app->Tap("Modals/MessageModal/Panel/CloseButton");
    app.Settle();
    // A mail shows its address, not the escaped subject and body.
    app->Tap("Modals/ConfigModal/Panel/ContactButton");
    app.Settle();
    const std::string body = app->Label("Modals/MessageModal/Panel/Body");
    EXPECT_NE(body.find(Const::contactEmail), std::string::npos) << body;
    EXPECT_EQ(body.find("subject"), std::string::npos) << body;
}

TEST(Links, AnOpenedAddressShowsNoMessage) {
    AppHarness app;
    std::vector<std::string> handed;
    // The opener records the address and reports success, so nothing leaves the test.
    app->GetServices().GetDevice().SetOpener([&](const std::string& url) {
        handed.push_back(url);
        return true;
    });
    app.Run([] { ModalManager::OpenConfig(); });
    app.Settle();
    app->Tap("Modals/ConfigModal/Panel/TwitterButton");
    app.Settle();
    // Comparing the whole vector also checks that the address was handed over exactly once.
    EXPECT_EQ(handed, std::vector<std::string>{Const::socialPageUrl});
    EXPECT_EQ(app.Dialogs().size(), 1u);
}

TEST(DeveloperLog, HiddenUntilF12OrAskedForAtStart) {
    // The key toggles from either start. With atStart false the log goes hidden, shown, hidden;
    // with atStart true it goes shown, hidden, shown.
    for (bool atStart : {false, true}) {
        AppHarnessOptions options;
        options.debugOverlay = atStart;
        AppHarness app(options);
        app->Frames(1);
        EXPECT_EQ(app->IsShown("DebugTool/Log"), atStart);
        app->PushEvent(KeyDown(SDLK_F12, SDL_SCANCODE_F12));
        app->Frames(1);
        EXPECT_EQ(app->IsShown("DebugTool/Log"), !atStart);
        app->PushEvent(KeyDown(SDLK_F12, SDL_SCANCODE_F12));
        app->Frames(1);
        EXPECT_EQ(app->IsShown("DebugTool/Log"), atStart);
    }
}

}  // namespace
