// Dialogs over the running app: stacking, the close protocol, the templates' content in both languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "platform/Pictures.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"
#include "shell/ModalManager.h"
#include "shell/ShellScene.h"

namespace {

// Paths of the open copies' panels. They lead to a node only while such a dialog is on screen.
constexpr const char* Confirm = "Modals/ConfirmModal/Panel";
constexpr const char* Message = "Modals/MessageModal/Panel";

struct DialogTest : ::testing::Test {
    AppHarness app;
    ModalMessage message{"見出し", "本文"};

    // Counts the manager's list, while app.Dialogs() counts the nodes in the scene. A closing
    // dialog stays in the list until its animation ends, so the tests look at both.
    std::size_t Listed() const { return ModalManager::_modalList->size(); }
};

TEST_F(DialogTest, AConfirmationWithoutCallbacksOnlyCloses) {
    for (const char* button : {"AcceptButton", "DenyButton"}) {
        ModalManager::OpenConfirm(message);
        app.Settle();
        EXPECT_EQ(app->Label(std::string(Confirm) + "/Header"), "見出し");
        EXPECT_EQ(app->Label(std::string(Confirm) + "/Body"), "本文");
        app->Tap(std::string(Confirm) + "/" + button);
        // The tap only starts the closing. No Settle comes before this check, because the state in
        // between is what it looks at.
        EXPECT_TRUE(ModalManager::IsOpened()) << button << ": listed until its closing animation has ended";
        app.Settle();
        EXPECT_FALSE(ModalManager::IsOpened()) << button;
        EXPECT_TRUE(app.Dialogs().empty()) << button;
        EXPECT_TRUE(app->IsShown(AppHarness::Title));
    }
}

TEST_F(DialogTest, CallbacksRunAfterTheClosingAnimationOnceTheDialogHasLeftTheList) {
    std::vector<std::size_t> listedAtAccept;
    // Records the list's size at the moment the callback runs, which could not be seen from
    // outside afterwards, because the callback itself opens the next dialog.
    ModalManager::OpenConfirm(message, [&] {
        listedAtAccept.push_back(Listed());
        ModalManager::OpenMessage(ModalMessage("次", "次の本文"));
    });
    app.Settle();
    app->Tap(std::string(Confirm) + "/AcceptButton");
    // Three frames are 3/60 = 0.05 s, too short for the closing animation to end.
    app->Frames(3);
    EXPECT_TRUE(listedAtAccept.empty()) << "the press alone runs nothing";
    app.Settle();
    // One entry means the callback ran once; its value 0 means the dialog had already left the
    // list. If it were removed only after the callback, the dialog opened inside would share the
    // list with it.
    EXPECT_EQ(listedAtAccept, std::vector<std::size_t>{0});
    // The dialog the callback opened is the only one left.
    ASSERT_EQ(Listed(), 1u);
    ASSERT_EQ(app.Dialogs().size(), 1u);
    EXPECT_EQ(app.Dialogs()[0]->Name(), "MessageModal");
    EXPECT_EQ(app->Label(std::string(Message) + "/Body"), "次の本文");
}

TEST(LongPages, TheLicencesTextFitsItsScrolledBoxAtTheScaleItIsDrawnAt) {
    // Measured before its first draw (at scale 1), the long text wrapped and rounded differently on a
    // phone's denser screen: its last line hung below the end of the scroll.
    for (const char* device : {"desktop", "iphone-x", "tablet"}) {
        for (const char* language : {"ja", "en"}) {
            AppHarness app({.language = language, .device = device});
            app.Run([] { ModalManager::OpenLicense(); });
            app.Settle();
            // The text is measured again once it is drawn at the device's scale, so the sizes are
            // compared only after further frames.
            app->Frames(2);
            platform::Node& node = app->Find("Modals/LicenseModal/Panel/Page/Content/Text");
            auto* text = node.GetComponent<platform::Text>();
            // The node's height may fall short of the text's preferred height by at most half a
            // unit, which leaves room for rounding.
            EXPECT_GE(node.Size().y + 0.5f, text->PreferredSize().y) << device << " " << language;
        }
    }
}

TEST_F(DialogTest, AMessageReportsItsCloseAfterTheAnimation) {
    int closed = 0;
    ModalManager::OpenMessage(message, [&] { ++closed; });
    app.Settle();
    app->Tap(std::string(Message) + "/CloseButton");
    // Checked before Settle: the press alone must not report the close.
    EXPECT_EQ(closed, 0);
    app.Settle();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(ModalManager::IsOpened());
}

TEST_F(DialogTest, StackedDialogsCloseNewestFirst) {
    ModalManager::OpenMessage(message);
    ModalManager::OpenConfirm(ModalMessage("上", "上の本文"));
    app.Settle();
    // The newer dialog covers the older one.
    EXPECT_THROW(app->Tap(std::string(Message) + "/CloseButton"), std::runtime_error);
    app->Tap(std::string(Confirm) + "/DenyButton");
    app.Settle();
    EXPECT_TRUE(ModalManager::IsOpened());
    ASSERT_EQ(app.Dialogs().size(), 1u);
    app->Tap(std::string(Message) + "/CloseButton");
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
    EXPECT_TRUE(app.Dialogs().empty());
}

TEST_F(DialogTest, ClosingTheOlderDialogFirstLeavesTheNewerOneListed) {
    MessageModal* older = ModalManager::OpenMessage(message);
    ConfirmModal* newer = ModalManager::OpenConfirm(ModalMessage("上", "上の本文"));
    app.Settle();
    // Close is called on the object because a tap could not reach the covered dialog.
    older->Close();
    app.Settle();
    ASSERT_EQ(Listed(), 1u);
    // Fails if closing simply dropped the newest entry: the size would still be 1, but the list
    // would name the closed dialog.
    EXPECT_EQ((*ModalManager::_modalList)[0], newer) << "the list names the dialog that is still open";
    ASSERT_EQ(app.Dialogs().size(), 1u);
    EXPECT_EQ(app.Dialogs()[0]->Name(), "ConfirmModal");
    app->Tap(std::string(Confirm) + "/AcceptButton");
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
}

TEST_F(DialogTest, ASecondPressWhileClosingReplacesTheCallbackWhichRunsOnce) {
    int accepted = 0, denied = 0;
    ModalManager::OpenConfirm(
        message, [&] { ++accepted; }, [&] { ++denied; });
    app.Settle();
    app->Tap(std::string(Confirm) + "/AcceptButton");
    // The second press comes without a Settle between the two, so the dialog is still closing. The
    // callback of the later button wins, and the accept callback is lost.
    app->Tap(std::string(Confirm) + "/DenyButton");  // still on screen: the closing animation runs
    app.Settle();
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(denied, 1);
    // Another second of scene time would bring out a late second call.
    app->Advance(1);
    EXPECT_EQ(denied, 1);
    EXPECT_FALSE(ModalManager::IsOpened());
}

TEST_F(DialogTest, EveryOpenMakesANewCopy) {
    SimpleModal* first = ModalManager::OpenHelp();
    SimpleModal* second = ModalManager::OpenHelp();
    // Different pointers show that an open dialog is not reused, even when the same page is asked
    // for twice.
    EXPECT_NE(first, second);
    EXPECT_EQ(Listed(), 2u);
    EXPECT_EQ(app.Dialogs().size(), 2u);
    // The newer copy is drawn above: it is the last child of the manager's node.
    EXPECT_EQ(&app.Dialogs()[1]->GetComponent<SimpleModal>()->GetNode(), &second->GetNode());
}

TEST_F(DialogTest, ATemplateWithoutAHeaderShowsOnlyTheBody) {
    ModalManager& manager = *ModalManager::Instance();
    // Swaps the manager's template for one that wraps the standard template. A template is a
    // function that builds a copy under the given parent and returns its node; `plain` is moved
    // into the lambda's own state because the function outlives this statement.
    manager._confirmModal = [plain =
                                 ShellScene::ConfirmTemplate()](platform::Node& parent) -> platform::Node& {
        platform::Node& copy = plain(parent);
        auto* modal = copy.GetComponent<ConfirmModal>();
        modal->_headerLabel->GetNode().Destroy();
        // The pointer has to be cleared along with the node, or the modal would write its header
        // text through a pointer to a destroyed label. Null is how a template says that it has no
        // header.
        modal->_headerLabel = nullptr;
        return copy;
    };
    ConfirmModal* confirm = ModalManager::OpenConfirm(message);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->_bodyLabel->GetText(), "本文");
    app.Settle();
    EXPECT_EQ(app->TryFind(std::string(Confirm) + "/Header"), nullptr);
}

TEST_F(DialogTest, ButtonCaptionsCanBeChanged) {
    // The captions are changed through the pointer OpenConfirm returns, and they show at once,
    // without a Settle.
    ModalManager::OpenConfirm(message)->SetButtonLabelWords("退室します", "キャンセル");
    EXPECT_EQ(app->Label(std::string(Confirm) + "/AcceptButton"), "退室します");
    EXPECT_EQ(app->Label(std::string(Confirm) + "/DenyButton"), "キャンセル");
}

TEST_F(DialogTest, SimplePagesCloseByTheirMarkOrByATapBeside) {
    ModalManager::OpenPrivacy();
    app.Settle();
    app->Tap("Modals/PrivacyModal/Panel/CloseButton");
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());

    ModalManager::OpenLicense();
    app.Settle();
    // A point near the screen's corner, outside the panel, so the tap lands on the background.
    app->TapAt({20, 20});  // the dimmed background beside the panel
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
}

// Every text a page or dialog shows, without tags, joined.
std::string AllText(const platform::Node& node) {
    std::string all;
    // The line break after each text keeps two neighbouring texts from running together into a
    // match that neither contains.
    for (auto* text : node.GetComponentsInChildren<platform::Text>(true)) all += text->PlainText() + "\n";
    return all;
}

// What one language is expected to show. helpTitles follows the order in which the arrows step
// through the pages.
struct LanguageCase {
    const char* language;
    const char* termsTitle;
    const char* privacyTitle;
    const char* licenceTitle;
    const char* helpTitles[5];
};

// Holds no app of its own, unlike DialogTest: the language comes from the parameter and must be
// known before the app is built.
class DialogContentTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(DialogContentTest, PagesCarryTheirContentInTheDeviceLanguage) {
    const LanguageCase& c = GetParam();
    AppHarness app({.language = c.language});

    // The three pages lie on top of each other. That does no harm here, because their labels are
    // only read and none of them is tapped.
    ModalManager::OpenTermsOfService();
    ModalManager::OpenPrivacy();
    ModalManager::OpenLicense();
    app.Settle();
    EXPECT_EQ(app->PlainLabel("Modals/TermsOfServiceModal/Panel/Header"), c.termsTitle);
    EXPECT_EQ(app->PlainLabel("Modals/PrivacyModal/Panel/Header"), c.privacyTitle);
    EXPECT_EQ(app->PlainLabel("Modals/LicenseModal/Panel/Header"), c.licenceTitle);
    const std::string licences = AllText(app->Find("Modals/LicenseModal"));
    for (const char* shipped : {"SDL2", "SDL2_ttf", "SDL2_image", "SDL2_mixer", "FreeType", "SQLite",
                                "JSON for Modern C++", "spdlog", "{fmt}", "CLI11", "Noto Sans CJK JP"}) {
        EXPECT_NE(licences.find(shipped), std::string::npos) << shipped;
    }
    EXPECT_NE(licences.find("SIL Open Font License 1.1"), std::string::npos);
    EXPECT_NE(licences.find("zlib License"), std::string::npos);

    // The help: one page per topic, with its title from the text table, stepped through by the arrows.
    ModalManager::OpenHelp();
    app.Settle();
    const std::string help = "Modals/HelpModal/Panel";
    for (int page = 0; page < 5; ++page) {
        EXPECT_EQ(app->PlainLabel(help + "/Header"), c.helpTitles[page]) << page;
        EXPECT_EQ(app->PlainLabel(help + "/PageLabel"), std::to_string(page + 1) + " / 5");
        // Four taps, after pages 0 to 3, lead to the last page. The label counts from 1 and
        // CurrentPage from 0, so "5 / 5" goes with 4.
        if (page < 4) app->Tap(help + "/NextButton");
    }
    auto* pages = app->Find("Modals/HelpModal").GetComponent<HelpPages>();
    EXPECT_EQ(pages->CurrentPage(), 4);
    app->Tap(help + "/PreviousButton");
    EXPECT_EQ(pages->CurrentPage(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DialogContentTest,
    ::testing::Values(LanguageCase{"ja",
                                   "利用規約",
                                   "プライバシーポリシー",
                                   "ライセンス",
                                   {"Moonfoldとは", "駒について", "手駒について", "時間について",
                                    "千日手について"}},
                      LanguageCase{"en",
                                   "Terms of Service",
                                   "Privacy Policy",
                                   "Licenses",
                                   {"About", "About Pieces", "Pieces in Hand", "Time", "Repetition"}}),
    [](const ::testing::TestParamInfo<LanguageCase>& param) { return std::string(param.param.language); });

TEST(DialogPiecesTest, ThePieceHelpShowsEveryPieceWithItsPictureAndText) {
    AppHarness app({.language = "en"});
    ModalManager::OpenPieceHelp();
    app.Settle();
    const std::string column = "Modals/PieceHelpModal/Panel/Page/Content";
    struct Entry {
        const char* node;
        const char* name;
        const char* picture;
    };
    // Node names and picture paths differ in places: WolfHide shows Piece/Wolf and Knight shows
    // Piece/Night. Renaming a node or a picture therefore means changing the matching column here.
    const Entry entries[] = {{"King", "King", "Piece/King"},
                             {"WolfHide", "Werewolf (face down)", "Piece/Wolf"},
                             {"WolfOpen", "Werewolf (face up)", "Piece/WolfShowing"},
                             {"Teller", "Teller", "Piece/Teller"},
                             {"Knight", "Knight", "Piece/Night"},
                             {"Hunter", "Hunter", "Piece/Hunter"},
                             {"Villager", "Villager", "Piece/Villager"}};
    for (const Entry& e : entries) {
        const std::string entry = column + "/" + e.node;
        EXPECT_EQ(app->PlainLabel(entry + "/Name"), e.name);
        EXPECT_NE(app->PlainLabel(entry + "/Help").find("Movement"), std::string::npos) << e.node;
        auto* image = app->Find(entry + "/Name/Picture").GetComponent<platform::Image>();
        // Stops the test when a picture was not found, since the next line reads through the
        // pointer.
        ASSERT_NE(image->GetPicture(), nullptr) << e.picture;
        EXPECT_EQ(image->GetPicture()->path, e.picture);
    }
}

// A page with more text than fits shows a scroll bar beside it; a page that fits shows none.
TEST(DialogPiecesTest, LongPagesShowTheirScrollBarAndShortOnesDoNot) {
    for (const char* language : {"ja", "en"}) {
        AppHarness app({.language = language});
        ModalManager::OpenTermsOfService();
        ModalManager::OpenPieceHelp();
        // Opened last so that its NextButton is not covered by the other two pages; their scroll
        // bars are only looked up, not pressed.
        ModalManager::OpenHelp();
        app.Settle();
        EXPECT_TRUE(app->IsShown("Modals/TermsOfServiceModal/Panel/Page/Scrollbar")) << language;
        EXPECT_TRUE(app->IsShown("Modals/PieceHelpModal/Panel/Page/Scrollbar")) << language;
        const std::string help = "Modals/HelpModal/Panel/Page/";
        // The help's first page fits and its second does not, so one dialog shows both outcomes.
        EXPECT_FALSE(app->IsShown(help + "About/Scrollbar")) << language;
        app->Tap("Modals/HelpModal/Panel/NextButton");
        app.Settle();
        EXPECT_TRUE(app->IsShown(help + "Pieces/Scrollbar")) << language;
    }
}

TEST(DialogPiecesTest, TheBusyIndicatorTurnsUntilClosed) {
    AppHarness app;
    SimpleModal* busy = ModalManager::OpenLoading();
    app.Settle();
    platform::Node& spinner = app->Find("Modals/LoadingModal/Spinner");
    // Kept as a value, since the node's own rotation goes on changing while time advances.
    const float before = spinner.Rotation();
    app->Advance(0.3f);
    EXPECT_NE(spinner.Rotation(), before);
    // It has no button: it closes when its opener says so.
    busy->Close();
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
}

}  // namespace
