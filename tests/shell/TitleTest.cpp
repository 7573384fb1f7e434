// The title screen as a player meets it: the rating label, the unfinished-match penalty, the match buttons,
// the advertising events, and the small screens around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppHarness.h"
#include "base/PlayerStats.h"
#include "platform/Services.h"
#include "shell/AdEvent.h"
#include "shell/ShellScene.h"
#include "shell/ShellSettings.h"

using V = Const::View;

namespace {

constexpr const char* RateLabel = "Screens/Frame/Title/Rate";
// Ends in a slash because the tests append a button's name to get its path.
constexpr const char* TitleButtons = "Screens/Frame/Title/";

// Builds the JSON text that the app reads as saved player statistics. It serves for the player and
// for the last opponent, whose rating matters when an unfinished match is settled. A battle count
// of 0 describes a player who has not played yet.
std::string StatsRated(int32_t rate, int32_t battles = 0) {
    PlayerStats stats;
    stats.userRate.SetRateDirectly(rate);
    stats.battleCount(battles);
    return stats.ToJsonText();
}

// Counts the advertising events the title raises.
// Counts the advertising events of the app it is attached to (the events end with that app).
struct AdCounter {
    int shown = 0, removed = 0;
    // The handlers keep a pointer to this counter, so it has to live longer than the app; declare
    // it before the harness.
    void Attach() {
        AdEvent::ShowBottomBanner.Add([this] { ++shown; });
        AdEvent::RemoveAll.Add([this] { ++removed; });
    }
};

TEST(TitleTest, TheLabelShowsTheBandTwoSpacesAndTheGroupedRating) {
    struct Case {
        int32_t rate;
        const char* label;
    };
    // The three ratings cover a kyu band without a comma in the number, one with a comma, and a
    // band that has no number in its name.
    for (const Case& c : {Case{800, "10級  800"}, Case{1500, "3級  1,500"}, Case{3000, "名人  3,000"}}) {
        // The statistics are in place before the app starts, since the label is written when the
        // title opens.
        AppHarness app({.savedBefore = [&](Prefs& prefs) {
            prefs.SetString(Const::SaveKeys::Stats(), StatsRated(c.rate));
        }});
        EXPECT_EQ(app->Label(RateLabel), c.label);
    }
}

TEST(TitleTest, AFreshInstallShowsNoMessageAndKeepsTheRating) {
    AppHarness app;
    app.Settle();
    // Without a record of an earlier match, the check for an unfinished one must find nothing to
    // charge.
    EXPECT_FALSE(ModalManager::IsOpened());
    EXPECT_EQ(DataManager::I->playerStats.userRate.GetCurrentRate(), 800);
    EXPECT_EQ(app->Label(RateLabel), "10級  800");
}

TEST(TitleTest, AnUnfinishedRatedMatchCountsAsLostOnce) {
    // At 1800 ("初段") a loss to 1500 costs 12 + 30.
    AppHarness app({.savedBefore = [](Prefs& prefs) {
        // These three entries together describe the interrupted match: the player's own
        // statistics, those of the opponent, and a completion flag of 0.
        prefs.SetString(Const::SaveKeys::Stats(), StatsRated(1800, 5));
        prefs.SetString(Const::SaveKeys::LastMatchUser(), StatsRated(1500));
        prefs.SetInt(Const::SaveKeys::MatchComplete(), 0);
    }});
    app.Settle();
    // Exactly one dialog, so that the checks below read the penalty message and not another one.
    ASSERT_EQ(app.Dialogs().size(), 1u);
    EXPECT_EQ(app->Label("Modals/MessageModal/Panel/Header"), "前回の対戦");
    EXPECT_EQ(app->Label("Modals/MessageModal/Panel/Body"),
              "前回の対戦が正常に終了されませんでしたので、\n前回の判定は敗北となります。ご了承ください。");
    // 1800 - 42 = 1758, which also drops the player from "初段" to "1級". A label written before the
    // penalty would still show the old band and number.
    EXPECT_EQ(app->Label(RateLabel), "1級  1,758") << "the label is written after the penalty";
    // Setting the flag back to 1 is what keeps the same match from being charged again at the next
    // start.
    EXPECT_EQ(Prefs::Shared().GetInt(Const::SaveKeys::MatchComplete(), -1), 1);
    // Reads the statistics back from the preferences: the loss has to be saved, or it would vanish
    // with the restart below.
    auto saved = PlayerStats::FromJsonText(Prefs::Shared().GetString(Const::SaveKeys::Stats()));
    ASSERT_TRUE(saved.IsOk());
    EXPECT_EQ(saved.Value().userRate.GetCurrentRate(), 1758);

    app->Tap("Modals/MessageModal/Panel/CloseButton");
    app.Settle();
    // Back to the title within this run: nothing more.
    ViewManager::ChangeView(V::SelectComputer);
    ViewManager::ChangeView(V::Title);
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
    // The next run of the app: nothing more either.
    app->GetServices().GetDevice().ReloadScene();
    // Gives the rebuilt scene time to run its start-up check before the absence of a dialog means
    // anything.
    app->Frames(2);
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
    EXPECT_EQ(DataManager::I->playerStats.userRate.GetCurrentRate(), 1758);
    EXPECT_EQ(app->Label(RateLabel), "1級  1,758");
}

TEST(TitleTest, AFinishedMatchLeavesNoPenalty) {
    AppHarness app({.savedBefore = [](Prefs& prefs) {
        prefs.SetString(Const::SaveKeys::Stats(), StatsRated(1800, 5));
        prefs.SetString(Const::SaveKeys::LastMatchUser(), StatsRated(1500));
        // The same saved data as in the penalty test apart from this flag, so the flag alone
        // decides whether the rating drops.
        prefs.SetInt(Const::SaveKeys::MatchComplete(), 1);
    }});
    app.Settle();
    EXPECT_FALSE(ModalManager::IsOpened());
    EXPECT_EQ(app->Label(RateLabel), "初段  1,800");
}

// One press of a match button: who presses it, in which language and with how many battles played,
// then the mode handed to the layout screen and whether the tutorial question comes first.
struct MatchButtonCase {
    const char* language;
    int32_t battles;
    const char* button;
    Const::GameMode mode;
    bool asksFirst;
};

class MatchButtonTest : public ::testing::TestWithParam<MatchButtonCase> {};

TEST_P(MatchButtonTest, GoesToTheLayoutScreenInItsModeAskingANewJapanesePlayerFirst) {
    const MatchButtonCase& c = GetParam();
    // Filled in while the harness builds the scene, and valid as long as app lives.
    PutPieceProbe* layout = nullptr;
    AppHarness app(
        {.language = c.language,
         .savedBefore =
             [&](Prefs& prefs) { prefs.SetString(Const::SaveKeys::Stats(), StatsRated(800, c.battles)); },
         .moreScreens =
             [&](platform::Node& frame) {
                 layout = &frame.AddChild("PutPiece").Stretch().AddComponent<PutPieceProbe>();
             }});
    // In the rows that do not ask, the layout screen must be open right after this tap, with no
    // settling in between.
    app->Tap(std::string(TitleButtons) + c.button);
    if (c.asksFirst) {
        app.Settle();
        EXPECT_TRUE(app->IsShown(AppHarness::Title)) << "nothing happens until the player answers";
        EXPECT_EQ(app->Label("Modals/TutorialModal/Panel/Header"), "はじめに");
        EXPECT_EQ(app->Label("Modals/TutorialModal/Panel/Body"),
                  "ゲームを遊ぶ前にMoonfoldのルールを\n動画で確認しますか？");
        app->Tap("Modals/TutorialModal/Panel/DenyButton");
        app.Settle();
        // Declining the video skips the link but still goes on to the layout screen, as the common
        // checks below confirm.
        EXPECT_TRUE(app->GetServices().GetDevice().OpenedUrls().empty());
    }
    EXPECT_EQ(layout->mode, c.mode);
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("PutPiece")));
    // The question is a dialog and not a screen, so it leaves no entry in the visit order: both
    // paths end with the same two visits.
    EXPECT_EQ(ViewManager::ViewOrder(), (std::vector<V>{V::Title, V::PutPiece}));
    EXPECT_FALSE(ModalManager::IsOpened());
}

INSTANTIATE_TEST_SUITE_P(
    Players, MatchButtonTest,
    ::testing::Values(MatchButtonCase{"ja", 0, "RandomMatchButton", Const::GameMode::Random, true},
                      MatchButtonCase{"ja", 0, "FriendMatchButton", Const::GameMode::Friend, true},
                      MatchButtonCase{"ja", 3, "RandomMatchButton", Const::GameMode::Random, false},
                      MatchButtonCase{"en", 0, "RandomMatchButton", Const::GameMode::Random, false},
                      MatchButtonCase{"fr", 0, "FriendMatchButton", Const::GameMode::Friend, false}));

TEST(TitleTest, AcceptingTheVideoOpensItThenTheLayoutScreen) {
    PutPieceProbe* layout = nullptr;
    // Language and statistics are left at the harness defaults, which give a new player in
    // Japanese, the case that gets the question.
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        layout = &frame.AddChild("PutPiece").Stretch().AddComponent<PutPieceProbe>();
    }});
    app->Tap(std::string(TitleButtons) + "RandomMatchButton");
    app.Settle();
    app->Tap("Modals/TutorialModal/Panel/AcceptButton");
    app.Settle();
    // One address and no more: the video is opened once, and accepting it still leads to the
    // layout screen in the mode of the button first pressed.
    EXPECT_EQ(app->GetServices().GetDevice().OpenedUrls(), std::vector<std::string>{Const::youtube_url});
    EXPECT_EQ(layout->mode, Const::GameMode::Random);
    EXPECT_TRUE(app->IsShown(AppHarness::Screen("PutPiece")));
}

TEST(TitleTest, TheOtherButtonsOpenTheirScreensAndDialogs) {
    ProbeView* history = nullptr;
    ProbeView* settings = nullptr;
    // History and settings get probes here because the test needs those screens to exist as
    // targets: a switch to a view that no screen carries would change nothing.
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        history = &frame.AddChild("Result").Stretch().AddComponent<ProbeView>(V::Result);
        settings = &frame.AddChild("Setting").Stretch().AddComponent<ProbeView>(V::Setting);
    }});
    app->Tap(std::string(TitleButtons) + "HistoryButton");
    EXPECT_EQ(app.Views().CurrentView(), history);
    // The buttons sit on the title, so the test goes back there before the next tap.
    ViewManager::ChangeView(V::Title);
    app->Tap(std::string(TitleButtons) + "StatsButton");
    // The statistics button leads to the settings screen, not to a screen of its own.
    EXPECT_EQ(app.Views().CurrentView(), settings);
    ViewManager::ChangeView(V::Title);
    app->Tap(std::string(TitleButtons) + "ComputerButton");
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::SelectComputer);
    app->Tap("Screens/Frame/SelectComputer/ToTitleButton");
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::Title);
    app->Tap(std::string(TitleButtons) + "HelpButton");
    // Unlike the screen switches above, which are checked at once, a dialog is looked for after
    // the app has settled.
    app.Settle();
    ASSERT_EQ(app.Dialogs().size(), 1u);
    EXPECT_EQ(app.Dialogs()[0]->Name(), "HelpModal");
}

TEST(TitleTest, RaisesTheBannerOnEveryOpeningAndRemovesAdsOnEveryClosing) {
    AdCounter ads;
    // configure attaches the counter before the title first opens; attached after construction, it
    // would miss that first banner.
    AppHarness app({.configure = [&] { ads.Attach(); }});
    EXPECT_EQ(ads.shown, 1);
    EXPECT_EQ(ads.removed, 0);
    ViewManager::ChangeView(V::SelectComputer);
    EXPECT_EQ(ads.removed, 1);
    ViewManager::ChangeView(V::Title);
    EXPECT_EQ(ads.shown, 2);
    ViewManager::ChangeView(V::Title);  // reopened by a switch to itself
    // A switch from the title to itself closes and reopens it, so both counters go up by one: the
    // ads are removed and then the banner is raised again.
    EXPECT_EQ(ads.removed, 2);
    EXPECT_EQ(ads.shown, 3);
}

TEST(TitleTest, TheComputerScreenStartsTheMainMusicAndTheTitleKeepsIt) {
    AppHarness app;
    platform::MusicPlayer& music = app->GetServices().GetAudio().Music();
    ViewManager::ChangeView(V::SelectComputer);
    // Asserted, not expected, because the next line reads the clip's name through this pointer.
    ASSERT_NE(music.Clip(), nullptr);
    EXPECT_EQ(music.Clip()->Name(), "BGM/Main");
    ViewManager::ChangeView(V::Title);
    EXPECT_EQ(music.Clip()->Name(), "BGM/Main");
    // The name alone would also match music that had been stopped, so the test checks that it is
    // still playing.
    EXPECT_TRUE(music.IsPlaying());
}

TEST(TitleTest, TheMainScreenAsksBeforeLeavingForTheTitle) {
    AppHarness app;
    ViewManager::ChangeView(V::Main);
    app->Tap("Screens/Frame/Main/ToTitleButton");
    app.Settle();
    EXPECT_EQ(app->Label("Modals/ConfirmModal/Panel/Header"), "退室");
    EXPECT_EQ(app->Label("Modals/ConfirmModal/Panel/Body"), "退室しますか？");
    EXPECT_EQ(app->Label("Modals/ConfirmModal/Panel/AcceptButton"), "退室します");
    EXPECT_EQ(app->Label("Modals/ConfirmModal/Panel/DenyButton"), "キャンセル");
    // The refusal is tried first, on the same screen, to show that it leaves the player on the
    // main screen and that the question can be asked again.
    app->Tap("Modals/ConfirmModal/Panel/DenyButton");
    app.Settle();
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::Main);
    app->Tap("Screens/Frame/Main/ToTitleButton");
    app.Settle();
    app->Tap("Modals/ConfirmModal/Panel/AcceptButton");
    app.Settle();
    EXPECT_EQ(app.Views().CurrentView()->viewType(), V::Title);
}

TEST(TitleTest, TheLoadingScreenLeadsToMatching) {
    ProbeView* matching = nullptr;
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        // The probe takes the place of the matching screen, so that the button has a target to
        // switch to.
        matching = &frame.AddChild("StartMatching").Stretch().AddComponent<ProbeView>(V::StartMatching);
    }});
    ViewManager::ChangeView(V::Loading);
    app->Tap("Screens/Frame/Loading/ToStartMatchButton");
    EXPECT_EQ(app.Views().CurrentView(), matching);
}

// A stand-in for the in-game screen with the surrender control on it.
class IngameProbe : public ProbeView, public IIngameView {
  public:
    // Answers to the in-game identifier, so an ordinary switch to V::Ingame shows it.
    IngameProbe() : ProbeView(V::Ingame) {}
    // Counts the calls and ends nothing, which lets the test tell no call, one call and a repeated
    // call apart.
    void Surrender() override { ++surrenders; }
    int surrenders = 0;
};

TEST(TitleTest, TheSurrenderControlAsksAndOnlyAcceptSurrenders) {
    IngameProbe* ingame = nullptr;
    AppHarness app({.moreScreens = [&](platform::Node& frame) {
        platform::Node& root = frame.AddChild("Ingame").Stretch();
        ingame = &root.AddComponent<IngameProbe>();
        // Builds the real control on the node that holds the probe. The press therefore runs the
        // app's own dialog, and its answer reaches the probe through the IIngameView interface.
        ShellScene::BuildSurrenderButton(root);
    }});
    ViewManager::ChangeView(V::Ingame);
    app->Tap("Screens/Frame/Ingame/SurrenderButton");
    app.Settle();
    EXPECT_EQ(app->Label("Modals/SurrenderModal/Panel/Header"), "降参");
    EXPECT_EQ(app->Label("Modals/SurrenderModal/Panel/Body"), "降参して、退出しますか？");
    EXPECT_EQ(app->Label("Modals/SurrenderModal/Panel/AcceptButton"), "降参します");
    EXPECT_EQ(app->Label("Modals/SurrenderModal/Panel/DenyButton"), "降参しません");
    app->Tap("Modals/SurrenderModal/Panel/DenyButton");
    app.Settle();
    // Checked after settling, when the dialog has finished closing, so a late call after a refusal
    // would be noticed as well.
    EXPECT_EQ(ingame->surrenders, 0);
    app->Tap("Screens/Frame/Ingame/SurrenderButton");
    app.Settle();
    app->Tap("Modals/SurrenderModal/Panel/AcceptButton");
    // There is deliberately no settling between the tap and this check: accepting has been
    // pressed, but the surrender waits until the dialog has gone.
    EXPECT_EQ(ingame->surrenders, 0) << "only after the closing animation";
    app.Settle();
    EXPECT_EQ(ingame->surrenders, 1);
}

// Every caption of the title stays on one line and clear of its button's rounded ends (ten units a side), in
// both languages; a caption too long for its size is drawn smaller.
TEST(TitleTest, EveryCaptionFitsItsButtonOnOneLine) {
    for (const char* language : {"ja", "en"}) {
        AppHarness app({.language = language});
        app.Settle();
        for (const char* button : {"RandomMatchButton", "FriendMatchButton", "ComputerButton",
                                   "HistoryButton", "StatsButton", "HelpButton"}) {
            const std::string path = std::string(TitleButtons) + button;
            // The caption is a child node named "Label"; its width is measured there, while the
            // available width comes from the button node itself.
            auto* label = app->Find(path + "/Label").GetComponent<platform::Text>();
            ASSERT_NE(label, nullptr) << path;
            EXPECT_EQ(label->LaidOutLines().size(), 1u) << language << " " << button;
            // The 20 is the ten units on either side. A caption measuring 180 just fits a button
            // 200 wide, and one of 181 fails.
            EXPECT_LE(label->MeasureLine(label->PlainText()) + 20, app->Find(path).Size().x)
                << language << " " << button << ": \"" << label->PlainText() << "\"";
        }
    }
}

}  // namespace

// For its first frame the title draws the one face it shows (the King) and no win or lose mark; a face is
// drawn when first shown, in the set the language chose and only in that one.
TEST(TitleTest, PieceFacesAreDrawnWhenAScreenFirstShowsThem) {
    // Names the picture set the language should pick and the one it should leave alone; the title
    // check and the wolf check below both build their picture names from these two prefixes.
    struct Case {
        const char* language;
        std::string chosen, other;
    };
    for (const Case& c :
         {Case{"ja", "Piece/Kanji/", "Piece/Pictograms/"}, Case{"en", "Piece/Pictograms/", "Piece/Kanji/"}}) {
        AppHarnessOptions options;
        options.language = c.language;
        AppHarness app(options);
        const platform::Pictures& pictures = app->GetServices().GetPictures();
        // Checked straight after start-up, without settling, as more frames could draw more. The
        // chosen set's King is left out of the list because the title does show that one.
        for (const std::string& set : {c.chosen + "Villager", c.other + "King", c.other + "Villager",
                                       std::string("Mark/Kanji/Win"), std::string("Mark/English/Win")})
            EXPECT_FALSE(pictures.GroupDrawn(set)) << c.language << " " << set;
        // The screens' own picture of a kind, first drawn, is the chosen set's.
        EXPECT_EQ(pictures.Get("Piece/Wolf")->Ready().texture, pictures.Get(c.chosen + "Wolf")->texture)
            << c.language;
        // Asking for the wolf must not have drawn the other set's wolf along with it.
        EXPECT_FALSE(pictures.GroupDrawn(c.other + "Wolf")) << c.language;
    }
}
