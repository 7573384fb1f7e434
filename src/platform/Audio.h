#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace platform {

// A sound by name: "SE/PieceMove", "BGM/Main" (see Synth.cpp for the list), synthesised the first time it is
// played (or measured): the title does not wait for music it does not play.
class AudioClip {
  public:
    const std::string& Name() const { return name_; }
    float Seconds() const;

  private:
    friend class Audio;
    friend class MusicPlayer;
    friend class EffectsPlayer;
    // Makes the samples, and with a sound device the mixer's chunk, once.
    void Prepare() const;

    std::string name_;
    bool device_ = false;
    mutable bool prepared_ = false;
    mutable float seconds_ = 0;
    mutable std::vector<std::uint8_t> pcm_;  // in the mixer's format; the chunk points into it
    mutable Mix_Chunk* chunk_ = nullptr;
};

// The background music: one clip at a time, looping by default.
class MusicPlayer {
  public:
    const AudioClip* Clip() const { return clip_; }
    // Gives the player a clip (null for none); a playing clip stops.
    void SetClip(const AudioClip* clip);
    void Play();
    void Stop();
    bool IsPlaying() const { return playing_; }
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    bool Loops() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }
    // Names of the clips started, oldest first (for tests).
    const std::vector<std::string>& History() const { return history_; }
    // Starts on the device music that Play left for after the frame being made: a clip not yet synthesised
    // would hold the first frame back (the runtime calls this once a frame has been drawn).
    void StartPending();

  private:
    friend class Audio;
    explicit MusicPlayer(bool device) : device_(device) {}
    bool device_;
    const AudioClip* clip_ = nullptr;
    bool playing_ = false;
    bool pending_ = false;
    bool loop_ = true;
    float volume_ = 1;
    std::vector<std::string> history_;
};

// Sound effects: each one-shot plays on a free channel, on top of those still sounding.
class EffectsPlayer {
  public:
    void PlayOneShot(const AudioClip* clip);
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    // Names of the clips played, oldest first (for tests).
    const std::vector<std::string>& History() const { return history_; }

  private:
    friend class Audio;
    explicit EffectsPlayer(bool device) : device_(device) {}
    bool device_;
    float volume_ = 1;
    std::vector<std::string> history_;
};

// The app's sound: opens the mixer and knows every clip (each synthesised when first played). Without a sound
// device (or with `useDevice` false) the players keep their state and history but stay silent.
class Audio {
  public:
    explicit Audio(bool useDevice = true);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // The clip of that name, or null.
    const AudioClip* Clip(std::string_view name) const;
    std::vector<std::string> ClipNames() const;
    MusicPlayer& Music() { return music_; }
    EffectsPlayer& Effects() { return effects_; }
    bool HasDevice() const { return device_; }

  private:
    bool device_ = false;
    std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> clips_;
    MusicPlayer music_;
    EffectsPlayer effects_;
};

}  // namespace platform
