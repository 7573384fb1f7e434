// Sound and vibration in the running app: the stored volume level, the volume control, music and effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "platform/Services.h"
#include "shell/AudioManager.h"
#include "shell/SoundButton.h"

namespace {

constexpr const char* Control = "Screens/Frame/Title/SoundButton";

// Holds references into the app's audio service, so a value of this type must not outlive the app
// it came from.
struct Players {
    platform::MusicPlayer& music;
    platform::EffectsPlayer& effects;
};

Players PlayersOf(AppHarness& app) {
    platform::Audio& audio = app->GetServices().GetAudio();
    return {audio.Music(), audio.Effects()};
}

// The fallback of -100 is not a level used by these tests, so a key that was never written cannot
// pass for a stored volume.
int StoredLevel() {
    return Prefs::Shared().GetInt(Const::SaveKeys::AudioVolume(), -100);
}

TEST(SoundTest, AFreshInstallPlaysAtFullVolumeAndStoresIt) {
    AppHarness app;
    // Reading the preference, and not just the manager's value, shows that the default level is
    // written out at the first start.
    EXPECT_EQ(StoredLevel(), 3);
    EXPECT_EQ(AudioManager::Volume(), 3);
    EXPECT_FLOAT_EQ(PlayersOf(app).music.Volume(), 1.0f);
    EXPECT_FLOAT_EQ(PlayersOf(app).effects.Volume(), 1.0f);
}

TEST(SoundTest, EachPressStepsTheLevelStoresItAndLightsTheMarks) {
    AppHarness app;
    auto* control = app->Find(Control).GetComponent<SoundButton>();
    struct Step {
        int level;
        float factor;
        float body, mark1, mark2, mark3;
    };
    const float dim = SoundButton::TRANSLUCENT;
    // A fresh install stands at 3, so the first press wraps to 0 and four presses go round the
    // whole cycle. The factors are not linear: level 2 plays at 0.4. The body is dim at level 0
    // only, and each mark lights from its own number upwards.
    const Step steps[] = {{0, 0.0f, dim, dim, dim, dim},
                          {1, 0.1f, 1, 1, dim, dim},
                          {2, 0.4f, 1, 1, 1, dim},
                          {3, 1.0f, 1, 1, 1, 1}};
    for (const Step& s : steps) {
        app->Tap(Control);
        EXPECT_EQ(AudioManager::Volume(), s.level);
        EXPECT_EQ(StoredLevel(), s.level);
        EXPECT_FLOAT_EQ(PlayersOf(app).music.Volume(), s.factor) << s.level;
        EXPECT_FLOAT_EQ(PlayersOf(app).effects.Volume(), s.factor) << s.level;
        EXPECT_FLOAT_EQ(control->_bodyImage->Alpha(), s.body) << s.level;
        EXPECT_FLOAT_EQ(control->_image1->Alpha(), s.mark1) << s.level;
        EXPECT_FLOAT_EQ(control->_image2->Alpha(), s.mark2) << s.level;
        EXPECT_FLOAT_EQ(control->_image3->Alpha(), s.mark3) << s.level;
    }
}

TEST(SoundTest, TheStoredLevelSurvivesARestart) {
    AppHarness app;
    app->Tap(Control);  // 3 -> 0
    app->Tap(Control);  // 0 -> 1
    // Stands in for a restart: the scene is built again while the preferences stay. The two frames
    // that follow let the new scene start before the volume is read.
    app->GetServices().GetDevice().ReloadScene();
    app->Frames(2);
    EXPECT_EQ(AudioManager::Volume(), 1);
    EXPECT_FLOAT_EQ(PlayersOf(app).music.Volume(), 0.1f);
}

TEST(SoundTest, ALevelOutsideTheRangeIsSilentUntilThePressThatStepsItToOff) {
    // savedBefore writes the preference before the app starts, so the odd level arrives the way a
    // stored one would.
    AppHarness app({.savedBefore = [](Prefs& prefs) { prefs.SetInt(Const::SaveKeys::AudioVolume(), 7); }});
    // The level is kept as read, not clamped to 3; it is the factor that becomes 0.
    EXPECT_EQ(AudioManager::Volume(), 7);
    EXPECT_FLOAT_EQ(PlayersOf(app).music.Volume(), 0.0f);
    EXPECT_FLOAT_EQ(PlayersOf(app).effects.Volume(), 0.0f);
    app->Tap(Control);
    // A press from 7 goes to 0 and not to 8, the same wrap as from 3, and the stored value is back
    // in range.
    EXPECT_EQ(AudioManager::Volume(), 0);
    EXPECT_EQ(StoredLevel(), 0);
}

TEST(SoundTest, MasterFactorsScaleTheirPlayer) {
    AppHarness app;
    AudioManager::audioMasterVolume = 0.5f;
    AudioManager::seMasterVolume = 0.25f;
    // The factors are set first because this call multiplies them in. Level 2 has factor 0.4, so
    // music gets 0.4 * 0.5 = 0.2 and effects 0.4 * 0.25 = 0.1.
    AudioManager::SetVolume(2);
    EXPECT_FLOAT_EQ(PlayersOf(app).music.Volume(), 0.2f);
    EXPECT_FLOAT_EQ(PlayersOf(app).effects.Volume(), 0.1f);
    // Both factors are static; left changed, they would scale the volumes other tests expect.
    AudioManager::audioMasterVolume = 1.0f;
    AudioManager::seMasterVolume = 1.0f;
}

TEST(SoundTest, TheSameMusicDoesNotRestartAndStopForgetsIt) {
    AppHarness app;
    platform::MusicPlayer& music = PlayersOf(app).music;
    AudioManager::PlayBGM(Const::BGM::Main);
    AudioManager::PlayBGM(Const::BGM::Main);
    // A copy of the clips started so far. Two requests must leave one "BGM/Main" in it, which
    // shows that the second was ignored and did not restart the music.
    const std::vector<std::string> started = music.History();
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.back(), "BGM/Main");
    EXPECT_EQ(std::count(started.begin(), started.end(), "BGM/Main"), 1);
    AudioManager::StopBGM();
    EXPECT_FALSE(music.IsPlaying());
    // Play requests are compared with this value. If a stop left it at Main, the next request for
    // Main would count as already playing and stay silent.
    EXPECT_EQ(AudioManager::_currentBgm, Const::BGM::None);
    AudioManager::PlayBGM(Const::BGM::Main);  // asked again after a stop: it starts again
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(std::count(music.History().begin(), music.History().end(), "BGM/Main"), 2);
}

TEST(SoundTest, EffectsOverlapAndAValueWithoutAClipRepeatsTheLastOne) {
    AppHarness app;
    platform::EffectsPlayer& effects = PlayersOf(app).effects;
    // Effects played during start-up are already in the history, so the test remembers its length
    // and compares what comes after.
    const std::size_t before = effects.History().size();
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    AudioManager::PlayOneShot(Const::SE::PieceMove);
    AudioManager::PlayOneShot(Const::SE::PieceAttack);
    // NextTurn has no clip of its own and 99 is no effect at all; both play the clip chosen last,
    // here PieceAttack. That makes three attacks in the expected list after one real request.
    AudioManager::PlayOneShot(Const::SE::NextTurn);
    AudioManager::PlayOneShot(static_cast<Const::SE>(99));
    const std::vector<std::string> played(effects.History().begin() + static_cast<long>(before),
                                          effects.History().end());
    EXPECT_EQ(played, (std::vector<std::string>{"SE/PieceMove", "SE/PieceMove", "SE/PieceAttack",
                                                "SE/PieceAttack", "SE/PieceAttack"}));
}

TEST(SoundTest, EveryEffectWithAClipPlaysItsOwn) {
    AppHarness app;
    platform::EffectsPlayer& effects = PlayersOf(app).effects;
    // The effects are played one after another, and an effect that lost its clip would repeat the
    // one before it. Since no clip name occurs twice, such a repeat fails the comparison.
    const struct {
        Const::SE se;
        const char* clip;
    } cases[] = {{Const::SE::Start, "SE/Start"},
                 {Const::SE::Finish, "SE/Finish"},
                 {Const::SE::PieceAttack, "SE/PieceAttack"},
                 {Const::SE::PieceMove, "SE/PieceMove"},
                 {Const::SE::WolfFound, "SE/WolfFound"},
                 {Const::SE::Fanfare, "SE/Fanfare"},
                 {Const::SE::TurnTick, "SE/TurnTick"},
                 {Const::SE::Searching, "SE/Searching"},
                 {Const::SE::TimerTick, "SE/TimerTick"}};
    for (const auto& c : cases) {
        AudioManager::PlayOneShot(c.se);
        ASSERT_FALSE(effects.History().empty());
        EXPECT_EQ(effects.History().back(), c.clip);
    }
}

TEST(SoundTest, OnlyTheIPhonePlatformTicks) {
    for (const char* device : {"desktop", "android", "iphone-x"}) {
        AppHarness app({.device = device});
        // Played twice so that the iPhone case can show one system sound per call, with no merging
        // of equal requests.
        Vibrate::Play();
        Vibrate::Play();
        const std::vector<int>& sounds = app->GetServices().GetDevice().SystemSoundsPlayed();
        if (std::string(device) == "iphone-x") {
            EXPECT_EQ(sounds, (std::vector<int>{1520, 1520}));
            EXPECT_EQ(Vibrate::supports, Vibrate::SupportsVibration::IOS);
        } else {
            // Android is recognised as able to vibrate, as checked below, yet this call plays no
            // system sound there.
            EXPECT_TRUE(sounds.empty()) << device;
        }
        if (std::string(device) == "android") {
            EXPECT_EQ(Vibrate::supports, Vibrate::SupportsVibration::Android);
        }
        if (std::string(device) == "desktop") {
            EXPECT_EQ(Vibrate::supports, Vibrate::SupportsVibration::NotSupport);
        }
    }
}

}  // namespace
