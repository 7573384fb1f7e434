// The start overlay, the turn banner, the speech bubbles, the end animation and the board's effects on a
// stand-in match screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "StageHarness.h"
#include "ingame/IngameOverlays.h"
#include "shell/DataManagerComponent.h"

namespace {

// Only the opponent's rating varies, while the player stays at 1,320. The first two cases sit on
// either side of a band edge: 5段 starts at 2,150, so 2,160 is inside it and 2,120 still reads 4段.
// The labels also check the thousands grouping, which 640 must not get.
TEST(StartOverlayTest, ShowsBothPlayersWithTheOpponentsBandFromTheLocalTable) {
    const struct {
        int32_t opponentRate;
        std::string label;
    } cases[] = {{2160, "<b>5段</b> 2,160"},
                 {2120, "<b>4段</b> 2,120"},
                 {100000, "<b>名人</b> 100,000"},
                 {640, "<b>10級</b> 640"}};  // below the lowest band: the lowest band
    for (const auto& c : cases) {
        StageHarness s({.rate = 1320});
        OverlayStage& stage = s.Open(true);
        // The labels and pictures are read straight after this call with no frame in between, so
        // Initialize has to fill them in synchronously.
        stage.overlays.start->Initialize(Opponent(c.opponentRate));
        EXPECT_EQ(s.app->Label(s.Path("IngameStart/Opponent/Rank")), c.label);
        EXPECT_EQ(s.app->Label(s.Path("IngameStart/Opponent/Name")), "たける");
        EXPECT_EQ(s.app->Label(s.Path("IngameStart/Self/Rank")), "<b>5級</b> 1,320");
        EXPECT_EQ(s.app->Label(s.Path("IngameStart/Self/Name")), "はるか");
        // The two players carry different icons, 4 for the opponent and 2 for the player, so
        // swapping the two sides cannot go unnoticed.
        EXPECT_EQ(s.app->Find(s.Path("IngameStart/Opponent/Icon"))
                      .GetComponent<platform::Image>()
                      ->GetPicture()
                      ->path,
                  "UserIcon/icon4");
        EXPECT_EQ(
            s.app->Find(s.Path("IngameStart/Self/Icon")).GetComponent<platform::Image>()->GetPicture()->path,
            "UserIcon/icon2");
    }
}

// The same kind of ratings as in the Japanese test, with the language set before the stage opens.
// 1,850 is the band that Japanese calls 初段, which has to come out as the number form "1 dan".
TEST(StartOverlayTest, EnglishNamesTheBandsInEnglish) {
    const struct {
        int32_t opponentRate;
        std::string label;
    } cases[] = {
        {2160, "<b>5 dan</b> 2,160"}, {1850, "<b>1 dan</b> 1,850"}, {100000, "<b>Meijin</b> 100,000"}};
    for (const auto& c : cases) {
        StageHarness s({.rate = 1320, .language = "en"});
        OverlayStage& stage = s.Open(true);
        stage.overlays.start->Initialize(Opponent(c.opponentRate));
        EXPECT_EQ(s.app->Label(s.Path("IngameStart/Opponent/Rank")), c.label);
        EXPECT_EQ(s.app->Label(s.Path("IngameStart/Self/Rank")), "<b>5 kyu</b> 1,320");
    }
}

// The clock is first stopped 0.1 s short of waitTime and then moved 0.3 s, ending 0.2 s past it.
// Without Stop, the callback has run once by then and the overlay is gone. With Stop, the callback
// never comes and the overlay stays up, because Stop cancels the pending hide as well as the start
// of the match.
TEST(StartOverlayTest, HidesAfterItsWaitAndThenStartsTheMatchUnlessStopped) {
    for (bool stopped : {false, true}) {
        StageHarness s;
        OverlayStage& stage = s.Open(true);
        IngameStart& start = *stage.overlays.start;
        start.Enable(true);
        int started = 0;
        start.Hide([&] {
            // The overlay is already gone when the match starts.
            EXPECT_FALSE(s.app->IsShown(s.Path("IngameStart")));
            ++started;
        });
        // Reading waitTime from the component keeps the check valid when the wait is retuned, as
        // long as it stays above 0.1 s.
        s.app->Advance(start.waitTime - 0.1f);
        EXPECT_TRUE(s.app->IsShown(s.Path("IngameStart")));
        if (stopped) start.Stop();  // the connection was lost while the overlay stood
        s.app->Advance(0.3f);
        EXPECT_EQ(started, stopped ? 0 : 1);
        EXPECT_EQ(s.app->IsShown(s.Path("IngameStart")), stopped);
    }
}

// Each case follows the banner through a full showing, then starts it again for the other side and
// cuts that one short with Initialized. The English cases are the ones with no match being played:
// the text must still appear there, and only the sound is left out.
TEST(TurnBannerTest, SaysWhoseTurnItIsAndTicksOnlyWhileTheMatchIsPlayed) {
    const struct {
        const char* language;
        bool mine;
        bool playing;
        std::string label;
    } cases[] = {{"ja", true, true, "あなたのターンです"},
                 {"ja", false, true, "相手のターンです"},
                 {"en", true, false, "It's your turn."},
                 {"en", false, false, "It's their turn."}};
    for (const auto& c : cases) {
        StageHarness s({.language = c.language});
        OverlayStage& stage = s.Open(true);
        // Has to be set before StartAnimation, since the tick may sound at any time during the 0.6
        // s that follow.
        stage.isPlaying = c.playing;
        // Counts over the whole list of effects played so far, so the test compares against a
        // count taken beforehand instead of expecting an absolute number.
        const auto ticks = [&] { return std::count(s.Effects().begin(), s.Effects().end(), "SE/TurnTick"); };
        const auto before = ticks();
        stage.overlays.turnTick->StartAnimation(c.mine);
        s.app->Advance(0.6f);
        EXPECT_EQ(s.app->Label(s.Path("TurnTick/Ribbon/Text")), c.label);
        EXPECT_EQ(ticks() - before, c.playing ? 1 : 0) << c.label;
        EXPECT_EQ(stage.overlays.turnTick->anim->CurrentState(), "Start");
        // The banner leaves by itself and can be shown again at once.
        s.app->Advance(1.0f);
        EXPECT_EQ(stage.overlays.turnTick->anim->CurrentState(), "Idle");
        stage.overlays.turnTick->StartAnimation(!c.mine);
        s.app->Advance(0.3f);
        EXPECT_EQ(stage.overlays.turnTick->anim->CurrentState(), "Start");
        // The reset comes 0.3 s into the second showing and is checked at 0.4 s. The first showing
        // was still in "Start" at 0.6 s, so reaching "Idle" this early can only come from the
        // reset and not from the banner running out.
        stage.overlays.turnTick->Initialized();
        s.app->Advance(0.1f);
        EXPECT_EQ(stage.overlays.turnTick->anim->CurrentState(), "Idle");
        s.app->Advance(0.5f);  // the reset does not linger into a later turn
        EXPECT_EQ(stage.overlays.turnTick->anim->CurrentState(), "Idle");
    }
}

TEST(SerifTest, TheStockPhrasesByIndex) {
    StageHarness s;
    OverlayStage& stage = s.Open(true);
    const char* const phrases[] = {"よろしく!", "ドキドキ…", "どうだ！",   "どうだ！",  "ありがとう！",
                                   "まった！",  "人狼だ！",  "占い師だ！", "残り１０秒"};
    // Fatal on purpose: the loop below indexes by the length of the expected list, so a list of
    // another length would make its results meaningless.
    ASSERT_EQ(stage.overlays.mySerif->Serifs.size(), std::size(phrases));
    for (int i = 0; i < static_cast<int>(std::size(phrases)); ++i) {
        // The phrases follow each other two frames apart, while the previous bubble is still up. A
        // new phrase must therefore replace the text at once and not wait for the old one to
        // leave. Indices 2 and 3 share the same text.
        stage.overlays.opponentSerif->SetSerif(i);
        s.app->Frames(2);
        EXPECT_EQ(s.app->Label(s.Path("OpponentSerif/Text")), phrases[i]);
        EXPECT_EQ(stage.overlays.opponentSerif->anim->CurrentState(), "Show");
    }
    // The bubble goes by itself.
    s.app->Advance(2.5f);
    EXPECT_EQ(stage.overlays.opponentSerif->anim->CurrentState(), "Idle");
}

TEST(SerifTest, AnIndexOutsideTheListShowsNothing) {
    StageHarness s;
    OverlayStage& stage = s.Open(true);
    // Shows the last valid phrase and lets its bubble leave, which gives the wrong indices a known
    // state to disturb: "Idle", with that phrase still in the label.
    stage.overlays.mySerif->SetSerif(8);
    s.app->Advance(2.5f);
    // With nine phrases the valid range is 0 to 8, so 9 is the first index past the end.
    for (int wrong : {9, -1, 1000}) {
        stage.overlays.mySerif->SetSerif(wrong);
        s.app->Frames(2);
        EXPECT_EQ(stage.overlays.mySerif->anim->CurrentState(), "Idle") << wrong;
        // The old text must survive: a wrong index may neither open the bubble nor clear or
        // overwrite the label.
        EXPECT_EQ(s.app->Label(s.Path("MySerif/Text")), "残り１０秒") << wrong;
    }
}

// Builds a log whose last entry is move number `later`, counted after the 12 placements. For 23
// that is 12 placements, 22 filler moves that take nothing, and the final step, 35 entries in all.
// The final step is piece 3, the Hunter, taking piece 1, the King, hence the caption "23手番目\n狩人".
GameLog KingTakenAfter(int later) {
    GameLog log(true, Opponent());
    // Two sets of pieces 0 to 5 go to cells 0 to 5 and 9 to 14, which leaves the middle row, 6 to
    // 8, empty.
    for (int i = 0; i < 12; ++i) log.AddLog(Log::New(i % 6, i < 6 ? i : i + 3, Cell::PIECE_TYPE::MINE, 120));
    for (int i = 1; i < later; ++i) log.AddLog(Log::Move(0, -1, 9, 6, 0, Cell::PIECE_TYPE::MINE, 100));
    log.AddLog(Log::Move(3, 1, 4, 1, 0, Cell::PIECE_TYPE::MINE, 80));
    return log;
}

// The caption has two sources. With a log it is worked out from the last move; with a null log the
// caller's text is shown as given, as for a repetition or a timeout.
TEST(EndAnimationTest, ShowsTheCaptionTheMarksAndThenHandsOver) {
    const struct {
        bool won;
        bool fromLog;
        std::string caption;
    } cases[] = {{true, true, "23手番目\n狩人"}, {false, false, "千日手"}, {false, false, "時間\n切れ"}};
    for (const auto& c : cases) {
        StageHarness s;
        OverlayStage& stage = s.Open(true);
        BattleEndAnimationController& end = *stage.overlays.endAnimation;
        // The opponent's name and icon are taken from these stats, so they are set before
        // UpdateComponent.
        end.opponentStats = Opponent(900, 5);
        int handedOver = 0;
        // The callback is attached before the animation starts. It must fire once, after 1.5 s and
        // no later than 3 s, and the extra second at the end shows that it does not repeat.
        end.animationAction->SetCallback([&] { ++handedOver; });
        EXPECT_FALSE(end.raycaster->IsEnabled());
        const GameLog log = KingTakenAfter(23);
        if (c.fromLog) {
            end.UpdateComponent(&log, c.won);
        } else {
            end.UpdateComponent(nullptr, c.won, c.caption);
        }
        EXPECT_TRUE(end.raycaster->IsEnabled());
        s.app->Advance(1.5f);
        EXPECT_EQ(s.app->Label(s.Path("BattleEnd/Content/Seal/Text")), c.caption);
        EXPECT_EQ(s.app->Label(s.Path("BattleEnd/Content/Mine/Name")), "はるか");
        EXPECT_EQ(s.app->Label(s.Path("BattleEnd/Content/Opponent/Name")), "たける");
        EXPECT_EQ(end.myResult->GetPicture()->path, c.won ? "Mark/Win" : "Mark/Lose");
        // The opponent's mark is the reverse of the player's, so one flag decides both.
        EXPECT_EQ(end.opponentResult->GetPicture()->path, c.won ? "Mark/Lose" : "Mark/Win");
        EXPECT_EQ(end.myPiece->GetPicture()->path, "UserIcon/icon2");
        EXPECT_EQ(end.opponentPiece->GetPicture()->path, "UserIcon/icon5");
        EXPECT_EQ(handedOver, 0);
        s.app->Advance(1.5f);
        EXPECT_EQ(handedOver, 1);
        // It stays put under the result, catching taps meanwhile.
        s.app->Advance(1.0f);
        EXPECT_EQ(handedOver, 1);
        EXPECT_TRUE(end.raycaster->IsEnabled());
    }
}

// A name drawn within its box: as it is, or smaller, or at the smallest size cut with an ellipsis.
void ExpectFitted(platform::Text& label, const std::string& name) {
    // Compares the text with markup applied to the raw text. They are equal only if nothing in the
    // name was taken as a tag.
    EXPECT_EQ(label.PlainText(), label.GetText()) << "drawn as typed, not as markup";
    EXPECT_LE(label.MeasureLine(label.GetText()), label.GetNode().Size().x) << name;
    // An unchanged text may have been drawn smaller, and the width check above already covers
    // that. Only a cut name needs its ending checked.
    if (label.GetText() != name) {
        EXPECT_TRUE(label.GetText().ends_with("…")) << label.GetText();
        // Sizes here are in bytes and the ellipsis takes several, so its own length is removed
        // rather than one character. What remains must be the beginning of the name.
        EXPECT_TRUE(
            name.starts_with(label.GetText().substr(0, label.GetText().size() - std::string("…").size())));
    }
}

TEST(NamesOnTheOverlays, ALongNameFitsItsBoxOnTheStartAndEndOverlays) {
    const std::string names[] = {"ＷＷＷＷＷＷＷＷＷＷＷＷ",  // twelve full-width letters
                                 "\U0001F43A\U0001F319\u2728Luna\U0001F98A\U0001F389\U0001F1EF\U0001F1F5"
                                 "\U0001F44D\U0001F3FD\u2764\uFE0F",
                                 "<size=300>WW"};  // markup is only text in a name
    for (const std::string& name : names) {
        StageHarness s;
        // Both players get the same name, so the boxes on both sides of each overlay face the same
        // worst case.
        s.Me().name = name;
        PlayerStats opponent = Opponent();
        opponent.name = name;
        OverlayStage& stage = s.Open(true, opponent);
        stage.overlays.start->Initialize(opponent);
        stage.overlays.start->Enable(true);
        s.app->Advance(0.3f);
        for (const char* label : {"IngameStart/Self/Name", "IngameStart/Opponent/Name"}) {
            SCOPED_TRACE(label);
            ExpectFitted(*s.app->Find(s.Path(label)).GetComponent<platform::Text>(), name);
        }
        // The start overlay is put away before the end overlay is measured, as the two are never
        // up together in this test.
        stage.overlays.start->Enable(false);
        BattleEndAnimationController& end = *stage.overlays.endAnimation;
        end.opponentStats = opponent;
        end.UpdateComponent(nullptr, true, "千日手");
        s.app->Advance(1.5f);  // the marks have landed
        for (const char* row : {"BattleEnd/Content/Mine", "BattleEnd/Content/Opponent"}) {
            SCOPED_TRACE(row);
            const std::string path = s.Path(row);
            ExpectFitted(*s.app->Find(path + "/Name").GetComponent<platform::Text>(), name);
            // The name's box keeps clear of the icon and the result mark beside it.
            const platform::Rect box = s.app->Find(path + "/Name").CanvasBounds();
            EXPECT_GE(box.min.x, s.app->Find(path + "/Icon").CanvasBounds().max.x);
            EXPECT_LE(box.max.x, s.app->Find(path + "/Mark").CanvasBounds().min.x);
        }
    }
}

// Both sides hold the default name as it is stored. The translation happens when it is displayed,
// so the stats themselves keep the Japanese text.
TEST(NamesOnTheOverlays, TheDefaultNameReadsInTheDeviceLanguage) {
    StageHarness s({.language = "en"});
    s.Me().name = PlayerStats().name;  // the stored default, in Japanese
    PlayerStats opponent = Opponent();
    opponent.name = PlayerStats().name;
    OverlayStage& stage = s.Open(true, opponent);
    stage.overlays.start->Initialize(opponent);
    BattleEndAnimationController& end = *stage.overlays.endAnimation;
    end.opponentStats = opponent;
    end.UpdateComponent(nullptr, true, "Repetition");
    s.app->Advance(0.5f);
    const std::string english = DataManagerComponent::Texts().PlayerName(PlayerStats().name);
    // If the text table returned the name unchanged, the comparisons below would pass without any
    // translation, so the test stops here in that case.
    ASSERT_NE(english, PlayerStats().name);
    for (const char* label : {"IngameStart/Self/Name", "IngameStart/Opponent/Name",
                              "BattleEnd/Content/Mine/Name", "BattleEnd/Content/Opponent/Name"}) {
        EXPECT_EQ(s.app->PlainLabel(s.Path(label)), english) << label;
    }
}

// The first SetImages puts up a valid icon, 5. The second asks for 42, which has no picture: the
// icon keeps showing 5, while the result mark still changes to the opponent's win.
TEST(EndAnimationTest, AnIconThatDoesNotExistLeavesTheImageAsItWas) {
    StageHarness s;
    OverlayStage& stage = s.Open(true);
    BattleEndAnimationController& end = *stage.overlays.endAnimation;
    end.opponentStats = Opponent(900, 5);
    end.SetImages(true);
    end.opponentStats = Opponent(900, 42);
    end.SetImages(false);
    EXPECT_EQ(end.opponentPiece->GetPicture()->path, "UserIcon/icon5");
    EXPECT_EQ(end.opponentResult->GetPicture()->path, "Mark/Win");
}

// Runs the hit and the move effect through the same life: present under its cell after two frames,
// and removed from the scene 0.6 s later without anyone destroying it.
TEST(EffectTest, APiecesEffectPlaysOnceOverItsCellAndGoes) {
    for (const auto& make : {IngameOverlays::HitEffectTemplate(), IngameOverlays::MoveEffectTemplate()}) {
        StageHarness s;
        OverlayStage& stage = s.Open(true);
        platform::Node& effect = s.app->GetScene().Instantiate(make, *stage.cells[7]);
        // The name is copied while the node exists, because `effect` must not be touched once the
        // effect has removed itself.
        const std::string name = effect.Name();
        s.app->Frames(2);
        // Proves that the path is right while the effect is alive. Otherwise the null result at
        // the end could simply come from a wrong path.
        ASSERT_NE(s.app->TryFind(s.Path("Board/Cell7/" + name)), nullptr);
        // Effects never take a tap meant for the cell below.
        EXPECT_EQ(effect.GetComponent<platform::Image>()->IsRaycastTarget(), false);
        s.app->Advance(0.6f);
        EXPECT_EQ(s.app->TryFind(s.Path("Board/Cell7/" + name)), nullptr);
    }
}

}  // namespace
