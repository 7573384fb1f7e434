// The texts that read in the device language while what is stored stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "AppHarness.h"
#include "platform/Services.h"
#include "records/data/DataManager.h"
#include "shell/ModalManager.h"

namespace {

// Expected texts for one device language: the title's rating label, the name in the settings field
// and the body of the leave question. The stored name is not a column, because the test expects
// the same stored value in both rows.
struct EnglishCase {
    const char* language;
    const char* rate;
    const char* name;
    const char* mainLeave;
};

class InTheDeviceLanguage : public ::testing::TestWithParam<EnglishCase> {};

// Walks one running app through title, settings and main screen, settling after each switch or tap
// so that the labels are read once the change has finished.
TEST_P(InTheDeviceLanguage, BandNameDefaultNameAndTheLeaveQuestion) {
    const EnglishCase& c = GetParam();
    AppHarnessOptions options;
    options.language = c.language;
    AppHarness app(options);
    app.Settle();
    EXPECT_EQ(app->PlainLabel(AppHarness::Screen("Title/Rate/RateLabel")), c.rate);

    app.Run([] { ViewManager::ChangeView(Const::View::Setting); });
    app.Settle();
    EXPECT_EQ(app->Label(AppHarness::Screen("Setting/UserNameField/Text")), c.name);
    // Choosing the name unchanged keeps the stored default, whatever the language showed.
    app->Tap(AppHarness::Screen("Setting/SelectButton"));
    app.Settle();
    // The literal is the same for both rows, so in the English run a write-back of the displayed
    // "Nameless" would fail here.
    EXPECT_EQ(DataManager::I->playerStats.name, "ななし");

    app.Run([] { ViewManager::ChangeView(Const::View::Main); });
    app.Settle();
    app->Tap(AppHarness::Screen("Main/ToTitleButton"));
    app.Settle();
    EXPECT_EQ(app->Label("Modals/ConfirmModal/Panel/Body"), c.mainLeave);
}

// The win and lose marks (history rows, the end caption) read in the device language.
TEST(ResultMarks, AreTheKanjiInJapaneseAndWordsOtherwise) {
    // "fr" covers a language that is neither of the two with texts of their own; it has to fall to
    // the English marks.
    for (const char* language : {"ja", "en", "fr"}) {
        AppHarnessOptions options;
        options.language = language;
        AppHarness app(options);
        const platform::Pictures& pictures = app->GetServices().GetPictures();
        const std::string set = std::string(language) == "ja" ? "Mark/Kanji/" : "Mark/English/";
        for (const char* mark : {"Win", "Lose"}) {
            // "Mark/Win" names no set. Comparing its texture with that of "Mark/Kanji/Win" or
            // "Mark/English/Win" shows which set it was resolved to.
            const platform::Picture* shown = pictures.Get(std::string("Mark/") + mark);
            ASSERT_NE(shown, nullptr);
            ASSERT_TRUE(pictures.Has(set + mark)) << language;
            EXPECT_EQ(shown->Ready().texture, pictures.Get(set + mark)->texture) << language << " " << mark;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, InTheDeviceLanguage,
                         ::testing::Values(EnglishCase{"en", "10 kyu  800", "Nameless", "Leave this screen?"},
                                           EnglishCase{"ja", "10級  800", "ななし", "退室しますか？"}),
                         [](const ::testing::TestParamInfo<EnglishCase>& param) {
                             return std::string(param.param.language);
                         });

}  // namespace
