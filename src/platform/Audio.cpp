/*
 * Turns named, synthesised clips into sound through SDL_mixer, and keeps the same playing state
 * and history when there is no device. Clips are built lazily: Prepare takes mono samples from a
 * process-wide cache, converts them to the mixer's format and wraps them in a chunk. Effects do
 * this as they play, while music that is not yet prepared is only marked pending by Play and
 * started later by StartPending. Audio owns the clips, so a clip pointer is good only during its
 * lifetime.
 */
#include "platform/Audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Synth.h"

namespace platform {

namespace {

constexpr int MusicChannel = 0;
constexpr int Channels = 16;  // channel 0 is the music's, the rest take effects
constexpr std::size_t HistoryLimit = 256;

// The synthesised samples of a clip, made once per process when first asked for (every harness in a test
// run shares them).
const std::vector<float>& Samples(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::vector<float>, std::less<>> samples;
    // Held during synthesis too, so a second thread asking for the same clip waits instead of
    // making it twice. The returned reference outlives the lock because map entries never move and
    // none is erased.
    const std::lock_guard lock(mutex);
    auto it = samples.find(name);
    if (it == samples.end()) it = samples.emplace(name, synth::Make(name)).first;
    return it->second;
}

void Remember(std::vector<std::string>& history, const std::string& name) {
    // Drops the oldest name once 256 are stored, so a long session cannot grow the list without
    // bound.
    if (history.size() >= HistoryLimit) history.erase(history.begin());
    history.push_back(name);
}

int MixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME));
}

// Converts mono float samples to the mixer's own format (Mix_QuickLoad_RAW neither converts nor copies).
bool ToMixerFormat(const std::vector<float>& mono, std::vector<std::uint8_t>& out) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0) return false;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, synth::SampleRate, format, static_cast<Uint8>(channels),
                          frequency) < 0) {
        return false;
    }
    const std::size_t bytes = mono.size() * sizeof(float);
    cvt.len = static_cast<int>(bytes);
    // SDL converts in place, so the buffer must hold the largest intermediate size, len times
    // len_mult, and not just the input.
    out.assign(bytes * static_cast<std::size_t>(std::max(1, cvt.len_mult)), 0);
    std::memcpy(out.data(), mono.data(), bytes);
    cvt.buf = out.data();
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return false;
    // Trims the spare room, since the caller passes the vector's size on as the chunk's length.
    out.resize(static_cast<std::size_t>(cvt.needed ? cvt.len_cvt : cvt.len));
    return true;
}

}  // namespace

Audio::Audio(bool useDevice) : music_(false), effects_(false) {
    if (useDevice) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            spdlog::warn("audio: no sound device ({}); playing silently", SDL_GetError());
        } else if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
            spdlog::warn("audio: the mixer did not open ({}); playing silently", Mix_GetError());
            // Undone here because the destructor quits the subsystem only when device_ is set.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        } else {
            device_ = true;
            Mix_AllocateChannels(Channels);
            // Keeps channel 0 out of the search for a free channel, so an effect can't take the
            // music's place.
            Mix_ReserveChannels(1);
        }
    }
    music_.device_ = effects_.device_ = device_;
    for (const std::string& name : synth::ClipNames()) {
        auto clip = std::make_unique<AudioClip>();
        clip->name_ = name;
        clip->device_ = device_;
        clips_[name] = std::move(clip);
    }
    music_.SetVolume(1);
    effects_.SetVolume(1);
}

Audio::~Audio() {
    if (device_) {
        // Playback stops before the chunks go, as the mixer reads their memory. Mix_FreeChunk
        // leaves the samples alone; they belong to pcm_, which lives until the clip is destroyed.
        Mix_HaltChannel(-1);
        for (auto& [name, clip] : clips_) {
            if (clip->chunk_) Mix_FreeChunk(clip->chunk_);
        }
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

const AudioClip* Audio::Clip(std::string_view name) const {
    const auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Audio::ClipNames() const {
    std::vector<std::string> names;
    for (const auto& [name, clip] : clips_) names.push_back(name);
    return names;
}

// ---- clips ------------------------------------------------------------------------------------------------

float AudioClip::Seconds() const {
    Prepare();
    return seconds_;
}

void AudioClip::Prepare() const {
    if (prepared_) return;
    // Set before the work, so a failed conversion is not retried; chunk_ then stays null, which
    // the players check before playing.
    prepared_ = true;
    const std::vector<float>& mono = Samples(name_);
    seconds_ = static_cast<float>(mono.size()) / synth::SampleRate;
    if (device_ && ToMixerFormat(mono, pcm_))
        chunk_ = Mix_QuickLoad_RAW(pcm_.data(), static_cast<Uint32>(pcm_.size()));
}

// ---- players ----------------------------------------------------------------------------------------------

void MusicPlayer::SetClip(const AudioClip* clip) {
    if (clip == clip_) return;
    Stop();
    clip_ = clip;
}

void MusicPlayer::Play() {
    if (!clip_) return;
    playing_ = true;
    Remember(history_, clip_->name_);
    if (!device_) return;
    if (!clip_->prepared_) {
        pending_ = true;
        return;
    }
    if (clip_->chunk_) Mix_PlayChannel(MusicChannel, clip_->chunk_, loop_ ? -1 : 0);
}

void MusicPlayer::StartPending() {
    if (!pending_) return;
    pending_ = false;
    if (!playing_ || !clip_) return;
    clip_->Prepare();
    if (clip_->chunk_) Mix_PlayChannel(MusicChannel, clip_->chunk_, loop_ ? -1 : 0);
}

void MusicPlayer::Stop() {
    // Cleared even when nothing plays, so music stopped before StartPending runs does not start
    // afterwards.
    pending_ = false;
    if (!playing_) return;
    playing_ = false;
    if (device_) Mix_HaltChannel(MusicChannel);
}

void MusicPlayer::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.f, 1.f);
    if (device_) Mix_Volume(MusicChannel, MixerVolume(volume_));
}

void EffectsPlayer::PlayOneShot(const AudioClip* clip) {
    if (!clip) return;
    Remember(history_, clip->name_);
    // At zero volume the clip is recorded but not synthesised, which saves the work for a sound
    // nobody would hear.
    if (!device_ || volume_ <= 0) return;
    clip->Prepare();
    if (clip->chunk_) Mix_PlayChannel(-1, clip->chunk_, 0);
}

void EffectsPlayer::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.f, 1.f);
    if (device_) {
        for (int channel = 1; channel < Channels; ++channel) Mix_Volume(channel, MixerVolume(volume_));
    }
}

}  // namespace platform
