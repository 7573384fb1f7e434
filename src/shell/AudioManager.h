#pragma once

#include "base/AppContext.h"
#include "platform/Audio.h"
#include "shell/Const.h"
#include "shell/SingletonComponent.h"

// The one place that makes sound: a music player, an effects player, the game's clips, and one user volume
// of four levels (off, low, middle, full) kept between runs. Every operation is class-level and acts on the
// single instance's players; without an instance the levels still work but nothing sounds.
class AudioManager : public SingletonComponent<AudioManager> {
  public:
    static constexpr int maxVolume = 3;

    // The loudness factor of a user level: 0, 0.1, 0.4, 1; 0 for any level outside 1..3.
    static float VolumeFactor(int level);

    // The user level. Reading before anything set it loads the stored level (and applies it).
    static int Volume();
    static void Volume(int value);
    // Loads the stored level, storing 3 when there is none, applies it and returns it.
    static int Init();
    // Applies a level to both players.
    static void SetVolume(int volume);
    // Steps to the next level (3 -> 0 -> 1 -> 2 -> 3), stores and applies it, and returns it.
    static int UpdateVolume();

    // Starts a music unless it is already the one playing.
    static void PlayBGM(Const::BGM bgmType);
    static void StopBGM();
    // Plays an effect once, on top of any still sounding. A value without a clip plays the last clip chosen.
    static void PlayOneShot(Const::SE seType);

    static AudioManager* _s() { return Instance(); }

    static inline base::AppField<float> audioMasterVolume{1.0f};
    static inline base::AppField<float> seMasterVolume{1.0f};
    static inline base::AppField<const platform::AudioClip*> _clip{nullptr};
    static inline base::AppField<int> _volume{-1};
    static inline base::AppField<Const::BGM> _currentBgm{Const::BGM::None};

    // Players and clips, set by the scene.
    platform::MusicPlayer* _bgmAudioSource = nullptr;
    platform::EffectsPlayer* _seAudioSource = nullptr;
    const platform::AudioClip* _bgmTitle = nullptr;
    const platform::AudioClip* _bgmMain = nullptr;
    const platform::AudioClip* _seStart = nullptr;
    const platform::AudioClip* _seFinish = nullptr;
    const platform::AudioClip* _piece_move = nullptr;
    const platform::AudioClip* _piece_attack = nullptr;
    const platform::AudioClip* _wolf_found = nullptr;
    const platform::AudioClip* _fanfare = nullptr;
    const platform::AudioClip* _turnTick = nullptr;
    const platform::AudioClip* _searching = nullptr;
    const platform::AudioClip* _timer_tick = nullptr;
    // The music that starts when the scene loads (None for silence until a screen asks).
    Const::BGM playOnLoad = Const::BGM::None;

    // Fills the clip fields from the engine's synthesised clips ("SE/PieceMove", "BGM/Main", ...).
    void SetClips(const platform::Audio& audio);

  protected:
    void OnCreateInstance() override;

  private:
    // The clip of an effect; null for the values that have none.
    const platform::AudioClip* ClipOf(Const::SE seType) const;
};

// The short haptic tick at a few moments of a match. Only the iPhone platform has one (a system sound);
// elsewhere Play does nothing.
class Vibrate {
  public:
    enum class SupportsVibration : int32_t { None = 0, NotSupport = 1, IOS = 2, Android = 3 };

    static void Play();
    static void CheckSupport();

    static inline base::AppField<SupportsVibration> supports{SupportsVibration::None};
};

// The iPhone platform's system sounds; nothing on other platforms.
struct IOSUtil {
    static void PlaySystemSound(int n);
};

namespace NativeUtil {
// Shows or hides the status bar on the iPhone platform; nothing elsewhere (this desktop build has none).
struct IOSUtil {
    static void SetStatusBarEnabled(bool isEnabled);
};
}  // namespace NativeUtil

// The Android vibrator service. This desktop build has no Android host, so Vibrate only logs in Develop.
struct AndroidUtil {
    static void Vibrate(long milliseconds);
};
