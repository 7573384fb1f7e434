/*
 * Changes the player's name, icon and piece faces on the settings screen and checks where each
 * change arrives: in the widgets, in DataManager's copy in memory and in the stored preferences.
 * The tests start the app on a prepared record, reach the screen from the title through
 * OpenSetting, and read the record back with StoredStats. Icon and faces are stored at the press
 * of their button, while a typed name waits for the select button. The last test leaves that
 * screen aside and opens the config dialog, its links and a page above it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ScreenTests.h"
#include "platform/Services.h"
#include "records/data/DataManager.h"
#include "shell/ConfigSettings.h"
#include "shell/ContactMail.h"
#include "shell/DataManagerComponent.h"
#include "shell/PieceFaceChoice.h"
#include "shell/SettingView.h"

namespace {

using namespace screentests;

const std::string Setting = Screen("Setting");

// The record as stored now.
PlayerStats StoredStats() {
    // Parses the stored text afresh on each call, so it shows what the next run would load and not
    // what DataManager holds.
    Result<PlayerStats> stats =
        PlayerStats::FromJsonText(Prefs::Shared().GetString(Const::SaveKeys::Stats()));
    EXPECT_TRUE(stats.IsOk()) << stats.Error();
    // The expectation above does not stop the test, so a text that cannot be read gives a default
    // record here instead of asking a failed result for its value.
    return stats ? stats.Value() : PlayerStats();
}

// Needs the title to be showing, as it is after the start and after leaving the screen by the
// title or select button.
void OpenSetting(AppHarness& app) {
    app->Tap(AppHarness::Title + std::string("/StatsButton"));
    app->Frames(2);
}

TEST(SettingScreen, ShowsTheBandAndRatingTheCountsTheNameAndTheIcon) {
    PlayerStats stats = Played("はるか", 1234);
    stats.winCount(567);
    stats.iconIndex = 3;
    stats.userRate.currentRate = 1850;
    AppHarness app({.savedBefore = Saved({}, stats)});
    OpenSetting(app);
    // The rating is written with a thousands separator; the two counts below are plain digits.
    EXPECT_EQ(app->Label(Setting + "/Rate"), "<b>初段</b>  1,850");
    EXPECT_EQ(app->Label(Setting + "/MatchCount/Value"), "1234");
    EXPECT_EQ(app->Label(Setting + "/WinCount/Value"), "567");
    auto& view = *app->Find(Setting).GetComponent<SettingView>();
    EXPECT_EQ(view.userNameField->GetText(), "はるか");
    EXPECT_EQ(view.userIcon->icon->GetPicture(), DataManagerComponent::I->GetIcon(3));
}

TEST(SettingScreen, ANewPlayerShowsTheLowestBand) {
    AppHarness app;
    OpenSetting(app);
    EXPECT_EQ(app->Label(Setting + "/Rate"), "<b>10級</b>  800");
}

TEST(SettingScreen, TheIconCyclesThroughTheSixAndIsSavedAtOnce) {
    AppHarness app({.savedBefore = Saved({}, Played())});
    OpenSetting(app);
    auto& view = *app->Find(Setting).GetComponent<SettingView>();
    // The record starts at icon 0, so one step back wraps round to 5. The six steps forward then
    // wrap to 0 at once and end on 5 again.
    app->Tap(Setting + "/BackButton");
    EXPECT_EQ(DataManager::I->playerStats.iconIndex, 5);
    EXPECT_EQ(StoredStats().iconIndex, 5);
    EXPECT_EQ(view.userIcon->icon->GetPicture(), DataManagerComponent::I->GetIcon(5));
    std::vector<int32_t> seen;
    for (int i = 0; i < 6; ++i) {
        app->Tap(Setting + "/NextButton");
        seen.push_back(StoredStats().iconIndex);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(view.userIcon->icon->GetPicture(), DataManagerComponent::I->GetIcon(5));
}

TEST(SettingScreen, AnEditedNameIsDiscardedByTheTitleButtonAndSavedByTheSelectButton) {
    AppHarness app({.savedBefore = Saved({}, Played("はるか"))});
    OpenSetting(app);
    app->Type(Setting + "/UserNameField", "ゆき");
    app->PressKey(platform::Input::Key::Return);
    // The new icon is stored while the edited name is still in the field. Saving the icon must not
    // take that name along, which the stored name below confirms.
    app->Tap(Setting + "/NextButton");
    app->Tap(Setting + "/TitleButton");
    EXPECT_TRUE(app->IsShown(AppHarness::Title));
    EXPECT_EQ(StoredStats().name, "はるか");
    EXPECT_EQ(StoredStats().iconIndex, 1) << "the icon changed in the same visit stays changed";

    OpenSetting(app);
    auto& view = *app->Find(Setting).GetComponent<SettingView>();
    EXPECT_EQ(view.userNameField->GetText(), "はるか");
    // Typing adds to what the field holds, so the old name is cleared first.
    view.userNameField->SetText("");
    app->Type(Setting + "/UserNameField", " ゆき ");
    app->Tap(Setting + "/SelectButton");
    EXPECT_TRUE(app->IsShown(AppHarness::Title));
    EXPECT_EQ(StoredStats().name, " ゆき ") << "taken as typed";
    EXPECT_EQ(DataManager::I->playerStats.name, " ゆき ");
}

TEST(SettingScreen, TheNameTakesTwelveCharactersAsAReaderCountsThem) {
    AppHarness app({.savedBefore = Saved({}, Played(""))});
    OpenSetting(app);
    auto& view = *app->Find(Setting).GetComponent<SettingView>();
    view.userNameField->SetText("");
    // Eleven letters and a family emoji of five code points make twelve; what follows is refused.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // 11 + 1 = 12 characters: the emoji's five code points, joined by U+200D, count as one. A
    // limit on code points or bytes would cut the emoji apart.
    app->Type(Setting + "/UserNameField", "abcdefghijk" + family + "xyz");
    EXPECT_EQ(view.userNameField->GetText(), "abcdefghijk" + family);
    app->Type(Setting + "/UserNameField", "\u0301");  // a mark still joins the last character
    EXPECT_EQ(view.userNameField->GetText(), "abcdefghijk" + family + "\u0301");
    // Text set by code is held to the same limit. These are thirteen letters, twelve of them with
    // a combining accent; the thirteenth is dropped and the twelve keep their accents, 24 code
    // points in all.
    view.userNameField->SetText(
        "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e");
    EXPECT_EQ(view.userNameField->GetText(),
              "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301");
}

// Which set of faces the pictures every screen draws ("Piece/King", ...) show now.
std::string ShownFaces(AppHarness& app) {
    // Compares the texture behind each shared picture with the one in each set. A set is named
    // when all seven of its pictures match, so a half-finished switch gives an empty string rather
    // than a set's name.
    const platform::Pictures& pictures = app->GetServices().GetPictures();
    std::string shown;
    for (const char* set : {"Kanji", "Pictograms"}) {
        bool all = true;
        for (const char* kind : {"Villager", "King", "Night", "Hunter", "Wolf", "Teller", "WolfShowing"}) {
            const platform::Picture* face = pictures.Get(std::string("Piece/") + kind);
            const std::string drawn = std::string("Piece/") + set + "/" + kind;
            all = all && face && pictures.Has(drawn) && face->Ready().texture == pictures.Get(drawn)->texture;
        }
        if (all) shown += set;
    }
    return shown;
}

struct FacesCase {
    const char* language;
    // Empty leaves the key unset, which differs from 0, a real choice.
    std::optional<int> stored;  // what the store holds under the faces' key
    const char* shown;
};

class PieceFacesAtStart : public ::testing::TestWithParam<FacesCase> {};

TEST_P(PieceFacesAtStart, FollowTheStoredChoiceOrElseTheLanguage) {
    const FacesCase& c = GetParam();
    AppHarness app({.language = c.language, .savedBefore = [&](Prefs& prefs) {
                        Saved({}, Played())(prefs);
                        if (c.stored) prefs.SetInt(Const::SaveKeys::PieceFaces(), *c.stored);
                    }});
    EXPECT_EQ(ShownFaces(app), c.shown);
}

// 0 stands for Kanji and 1 for Pictograms. Without a choice, Japanese gets Kanji and the other two
// languages get Pictograms. The pairs "ja" with 1 and "en" with 0 go against their language's
// default, so they show that the stored choice wins.
INSTANTIATE_TEST_SUITE_P(Settings, PieceFacesAtStart,
                         ::testing::Values(FacesCase{"ja", std::nullopt, "Kanji"},
                                           FacesCase{"en", std::nullopt, "Pictograms"},
                                           FacesCase{"fr", std::nullopt, "Pictograms"},
                                           FacesCase{"ja", 1, "Pictograms"}, FacesCase{"en", 0, "Kanji"},
                                           // A value that names no set is no choice: the language decides.
                                           FacesCase{"en", 7, "Pictograms"}, FacesCase{"ja", -1, "Kanji"}));

TEST(SettingScreen, TheFacesButtonSwitchesTheFacesAtOnceAndStoresTheChoice) {
    AppHarness app({.language = "en", .savedBefore = Saved({}, Played())});
    OpenSetting(app);
    // The label names the set in use now, not the one a press would switch to.
    EXPECT_EQ(app->Label(Setting + "/PieceFaces/FacesButton/Label"), "Pictures");
    EXPECT_FALSE(Prefs::Shared().HasKey(Const::SaveKeys::PieceFaces())) << "nothing chosen, nothing stored";

    app->Tap(Setting + "/PieceFaces/FacesButton");
    EXPECT_EQ(app->Label(Setting + "/PieceFaces/FacesButton/Label"), "Kanji");
    EXPECT_EQ(ShownFaces(app), "Kanji");
    // The fallback of -1 keeps a missing key from passing as 0, which is Kanji.
    EXPECT_EQ(Prefs::Shared().GetInt(Const::SaveKeys::PieceFaces(), -1), 0);
    // Leaving by the title button keeps it, as it keeps a new icon.
    app->Tap(Setting + "/TitleButton");
    EXPECT_EQ(ShownFaces(app), "Kanji");

    OpenSetting(app);
    EXPECT_EQ(app->Label(Setting + "/PieceFaces/FacesButton/Label"), "Kanji");
    app->Tap(Setting + "/PieceFaces/FacesButton");
    EXPECT_EQ(ShownFaces(app), "Pictograms");
    // Going back to the language's default set stores 1 and does not remove the key: it is now a
    // choice of its own.
    EXPECT_EQ(Prefs::Shared().GetInt(Const::SaveKeys::PieceFaces(), -1), 1);
}

TEST(ConfigDialog, ShowsTheVersionAndOpensTheContactMailAndThePagesAboveIt) {
    AppHarness app;
    app->Tap(AppHarness::Title + std::string("/ConfigButton"));
    app.Settle();
    ASSERT_EQ(DialogNames(app), std::vector<std::string>{"ConfigModal"});
    platform::Device& device = app->GetServices().GetDevice();
    EXPECT_EQ(app->Label("Modals/ConfigModal/Panel/VersionLabel"), std::string(device.Version()));

    app->Tap("Modals/ConfigModal/Panel/ContactButton");
    // Stops the test if nothing was opened, because back() on an empty list is undefined.
    ASSERT_FALSE(device.OpenedUrls().empty());
    // The expected address is built with "Linux" as the system's name, so this line holds where
    // the app reports that name.
    EXPECT_EQ(device.OpenedUrls().back(), ContactMailAddress(Const::contactEmail, device.Version(), "Linux"));
    app->Tap("Modals/ConfigModal/Panel/TwitterButton");
    EXPECT_EQ(device.OpenedUrls().back(), Const::socialPageUrl);

    app->Tap("Modals/ConfigModal/Panel/TermsOfServiceButton");
    app.Settle();
    // Dialogs are listed oldest first, so the page just opened is at index 1. The size is asserted
    // before that index is used, and the page's name is taken from the list to find its close
    // button.
    ASSERT_EQ(DialogNames(app).size(), 2u);
    EXPECT_EQ(DialogNames(app)[0], "ConfigModal");
    app->Tap("Modals/" + DialogNames(app)[1] + "/Panel/CloseButton");
    app.Settle();
    EXPECT_EQ(DialogNames(app), std::vector<std::string>{"ConfigModal"});
    app->Tap("Modals/ConfigModal/Panel/CloseButton");
    app.Settle();
    EXPECT_TRUE(app.Dialogs().empty());
}

}  // namespace
