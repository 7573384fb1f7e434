/*
 * Plays music and effects through two players set on the single instance, and steps a user volume
 * level that is saved in Prefs. The level, the current music and the last chosen clip are
 * class-level state that can carry over from an earlier scene, so OnCreateInstance resets them
 * before it applies the stored level and starts any music. PlayBGM and PlayOneShot both record
 * their choice in _clip, while _currentBgm tells PlayBGM what is already running.
 */
#include "shell/AudioManager.h"

#include "platform/store/Prefs.h"
#include "records/data/SaveKeys.h"

float AudioManager::VolumeFactor(int level) {
    switch (level) {
        case 1:
            return 0.1f;
        case 2:
            return 0.4f;
        case 3:
            return 1.0f;
        default:
            return 0.0f;
    }
}

void AudioManager::OnCreateInstance() {
    // A new scene starts from the stored level and no music, whatever an earlier scene of this process did.
    _clip = nullptr;
    _volume = -1;
    // Without this reset PlayBGM would take playOnLoad for music already playing if the previous
    // scene ended on it, and return without starting it.
    _currentBgm = Const::BGM::None;
    // Apply the stored level before the first note, so a player who muted the game is not greeted by music.
    Init();
    if (playOnLoad != Const::BGM::None) PlayBGM(playOnLoad);
}

// Keeps plain pointers that PlayBGM and ClipOf read later, so the clips must stay alive as long as
// this component can play them.
void AudioManager::SetClips(const platform::Audio& audio) {
    _bgmTitle = audio.Clip("BGM/Title");
    _bgmMain = audio.Clip("BGM/Main");
    _seStart = audio.Clip("SE/Start");
    _seFinish = audio.Clip("SE/Finish");
    _piece_move = audio.Clip("SE/PieceMove");
    _piece_attack = audio.Clip("SE/PieceAttack");
    _wolf_found = audio.Clip("SE/WolfFound");
    _fanfare = audio.Clip("SE/Fanfare");
    _turnTick = audio.Clip("SE/TurnTick");
    _searching = audio.Clip("SE/Searching");
    _timer_tick = audio.Clip("SE/TimerTick");
}

// Does not write _volume, so Volume() comes back here on every read until Volume(int) has set a
// level.
int AudioManager::Init() {
    Prefs& prefs = Prefs::Shared();
    const std::string key = Const::SaveKeys::AudioVolume();
    int level = maxVolume;
    if (prefs.HasKey(key)) {
        level = prefs.GetInt(key, maxVolume);
    } else {
        prefs.SetInt(key, maxVolume);
    }
    SetVolume(level);
    return level;
}

int AudioManager::Volume() {
    return _volume < 0 ? Init() : _volume;
}

void AudioManager::Volume(int value) {
    if (_volume < 0) Init();
    _volume = value;
}

// Neither remembers nor stores the level; UpdateVolume does both before calling this.
void AudioManager::SetVolume(int volume) {
    const float factor = VolumeFactor(volume);
    AudioManager* self = Exists() ? Instance() : nullptr;
    if (!self) return;
    if (self->_bgmAudioSource) self->_bgmAudioSource->SetVolume(factor * audioMasterVolume);
    if (self->_seAudioSource) self->_seAudioSource->SetVolume(factor * seMasterVolume);
}

int AudioManager::UpdateVolume() {
    // From level 3 this gives 4, which the next line wraps to 0; from 0 it gives 1.
    Volume(Volume() + 1);
    if (Volume() > maxVolume) Volume(0);
    Prefs::Shared().SetInt(Const::SaveKeys::AudioVolume(), Volume());
    SetVolume(Volume());
    return Volume();
}

void AudioManager::PlayBGM(Const::BGM bgmType) {
    if (bgmType == _currentBgm) return;
    AudioManager* self = Exists() ? Instance() : nullptr;
    if (!self) return;
    switch (bgmType) {
        case Const::BGM::Main:
            _clip = self->_bgmMain;
            break;
        case Const::BGM::Title:
            _clip = self->_bgmTitle;
            break;
        default:
            _clip = nullptr;
            break;
    }
    if (!self->_bgmAudioSource) return;
    self->_bgmAudioSource->SetClip(_clip);
    if (_clip) {
        self->_bgmAudioSource->Play();
        // Recorded only once music has been started, so a request that found no clip or no player
        // can be repeated later and is not dropped as a duplicate.
        _currentBgm = bgmType;
    }
}

void AudioManager::StopBGM() {
    AudioManager* self = Exists() ? Instance() : nullptr;
    if (!self || !self->_bgmAudioSource || !self->_bgmAudioSource->IsPlaying()) return;
    self->_bgmAudioSource->Stop();
    // Lets PlayBGM start the same music again, which its first check would otherwise refuse.
    _currentBgm = Const::BGM::None;
}

const platform::AudioClip* AudioManager::ClipOf(Const::SE seType) const {
    switch (seType) {
        case Const::SE::Start:
            return _seStart;
        case Const::SE::Finish:
            return _seFinish;
        case Const::SE::PieceAttack:
            return _piece_attack;
        case Const::SE::PieceMove:
            return _piece_move;
        case Const::SE::WolfFound:
            return _wolf_found;
        case Const::SE::Fanfare:
            return _fanfare;
        case Const::SE::TurnTick:
            return _turnTick;
        case Const::SE::Searching:
            return _searching;
        case Const::SE::TimerTick:
            return _timer_tick;
        default:
            return nullptr;  // NextTurn, Win, Lose, Alarm and unknown values have no clip
    }
}

void AudioManager::PlayOneShot(Const::SE seType) {
    AudioManager* self = Exists() ? Instance() : nullptr;
    if (!self) return;
    if (const platform::AudioClip* clip = self->ClipOf(seType)) _clip = clip;
    if (_clip && self->_seAudioSource) self->_seAudioSource->PlayOneShot(_clip);
}
