/*
 * Makes sounds and music by calculation, as arrays of float samples. Make() picks a recipe by clip
 * name; the recipe creates a Track of fixed length, adds notes and noise bursts into it, and the
 * track's Finish() scales the sum to a chosen peak and hands the buffer over. Amplitudes inside a
 * recipe therefore matter only relative to each other. Notes read their waveforms from tables
 * built once, on first use. Music tracks are circular, so what runs past the end sounds at the
 * start of the loop.
 */
#include "platform/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace platform::synth {

namespace {

constexpr float Pi2 = 2 * std::numbers::pi_v<float>;

// Twelve steps double the frequency and note 69 is 440 Hz, so 81 gives 880.
float Midi(float note) {
    return 440.f * std::pow(2.f, (note - 69.f) / 12.f);
}

// The values index the tables, so their order must match the list in Table().
enum class Wave { Sine, Triangle, SoftSquare, Bell, Marimba };

// One cycle of each wave as a table: the synthesiser makes millions of samples at start-up.
constexpr int TableSize = 2048;

float Harmonics(Wave wave, float p) {
    const auto h = [p](float n) { return std::sin(Pi2 * n * p); };
    switch (wave) {
        case Wave::Sine:
            return h(1);
        case Wave::Triangle:
            return 4 * std::abs(p - 0.5f) - 1;
        case Wave::SoftSquare:
            return (h(1) + h(3) / 3 + h(5) / 6) * 0.8f;  // odd harmonics, gently rolled off
        case Wave::Bell:
            return h(1) + 0.35f * h(2) + 0.12f * h(5);
        case Wave::Marimba:
            return h(1) + 0.25f * h(4);
    }
    return 0;
}

const std::vector<float>& Table(Wave wave) {
    static const std::vector<std::vector<float>> tables = [] {
        std::vector<std::vector<float>> all;
        for (Wave w : {Wave::Sine, Wave::Triangle, Wave::SoftSquare, Wave::Bell, Wave::Marimba}) {
            // The extra entry repeats the start of the cycle, so Oscillate() can read the next
            // entry without wrapping.
            std::vector<float> t(TableSize + 1);
            for (int i = 0; i <= TableSize; ++i)
                t[static_cast<std::size_t>(i)] = Harmonics(w, static_cast<float>(i) / TableSize);
            all.push_back(std::move(t));
        }
        return all;
    }();
    return tables[static_cast<std::size_t>(wave)];
}

// `phase` in cycles, 0 <= phase < 1 (a double just below 1 may arrive as 1.0f: it reads the last interval).
float Oscillate(const std::vector<float>& table, float phase) {
    // A phase of 0.3 becomes 614.4: entry 614 plus 0.4 of the step to entry 615.
    const float p = phase * TableSize;
    const auto i = std::min(static_cast<std::size_t>(p), static_cast<std::size_t>(TableSize - 1));
    return table[i] + (table[i + 1] - table[i]) * (p - static_cast<float>(i));
}

// A buffer being written; music buffers wrap so that tails continue at the start of the loop.
struct Track {
    std::vector<float> samples;
    bool wraps = false;

    explicit Track(float seconds, bool loop = false)
        : samples(static_cast<std::size_t>(seconds * SampleRate), 0.f), wraps(loop) {}

    // Adds to what is there, so sounds can overlap. The double remainder also brings negative
    // positions into the buffer: with 100 samples, 105 lands on 5 and -3 on 97. Without wrapping,
    // samples outside are dropped.
    void Add(std::int64_t index, float value) {
        const auto n = static_cast<std::int64_t>(samples.size());
        if (wraps) {
            samples[static_cast<std::size_t>(((index % n) + n) % n)] += value;
        } else if (index >= 0 && index < n) {
            samples[static_cast<std::size_t>(index)] += value;
        }
    }

    // A note: attack, then exponential decay with time constant `decay`, faded out over the last 15 ms.
    void Note(float start, float length, float freq, float amp, Wave wave, float attack = 0.005f,
              float decay = 0.4f, float endFreq = 0, float vibrato = 0) {
        const auto first = static_cast<std::int64_t>(start * SampleRate);
        const auto count = static_cast<std::int64_t>(length * SampleRate);
        const std::vector<float>& table = Table(wave);
        const std::vector<float>& sine = Table(Wave::Sine);
        double phase = 0;
        float fall = 1;  // the decay, one multiplication a sample
        // After `decay` seconds these steps multiply to 1/e, about 0.37.
        const float fallStep = std::exp(-1.f / (decay * SampleRate));
        for (std::int64_t i = 0; i < count; ++i) {
            const float t = static_cast<float>(i) / SampleRate;
            // An `endFreq` of 0 means a steady pitch; otherwise it glides in a straight line, so
            // 1250 to 900 passes 1075 halfway.
            float f = endFreq > 0 ? freq + (endFreq - freq) * (t / length) : freq;
            if (vibrato != 0) {
                const float cycles = 5.5f * t;
                // The pitch swings 5.5 times a second by the given fraction: 0.012 is 1.2 percent
                // either way.
                f *= 1 + vibrato * Oscillate(sine, cycles - std::floor(cycles));
            }
            // Summing the phase, rather than multiplying time by frequency, keeps the wave
            // unbroken while the pitch changes.
            phase += f / SampleRate;
            if (phase >= 1) phase -= std::floor(phase);
            float env = 1;
            if (t < attack) {
                env = t / attack;
            } else {
                // The decay starts only once the attack is over, so it takes up at full level.
                env = fall;
                fall *= fallStep;
            }
            const float remaining = length - t;
            // Bringing the level to zero avoids a click where the note is cut; 7.5 ms before the
            // end it is halved.
            if (remaining < 0.015f) env *= remaining / 0.015f;
            Add(first + i, amp * env * Oscillate(table, static_cast<float>(phase)));
        }
    }

    // A burst of filtered noise (wood, clicks, hats).
    void Noise(float start, float length, float amp, float smoothing, std::uint32_t seed,
               float decay = 0.02f) {
        const auto first = static_cast<std::int64_t>(start * SampleRate);
        const auto count = static_cast<std::int64_t>(length * SampleRate);
        std::uint32_t state = seed;
        float low = 0, previous = 0;
        for (std::int64_t i = 0; i < count; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits are used: a float holds them exactly, and the low bits of such a
            // generator repeat soonest. The result runs from -1 to just below 1, and the same seed
            // gives the same burst.
            const float white = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) * 2 - 1;
            low += (white - low) * smoothing;   // one-pole low pass
            const float band = low - previous;  // and a little high pass: a knock rather than a hiss
            previous = low;
            const float t = static_cast<float>(i) / SampleRate;
            Add(first + i, amp * std::exp(-t / decay) * (band * 4 + low * 0.5f));
        }
    }

    // Scales the loudest sample to `peak`: a loudest of 1.6 with a peak of 0.8 halves everything.
    // Silence is left alone, which avoids dividing by zero. The buffer is moved out, so this must
    // be the last call on a track.
    std::vector<float> Finish(float peak) {
        float loudest = 0;
        for (float s : samples) loudest = std::max(loudest, std::abs(s));
        if (loudest > 0) {
            for (float& s : samples) s *= peak / loudest;
        }
        return std::move(samples);
    }
};

std::vector<float> PieceMove() {
    Track t(0.14f);
    t.Noise(0, 0.05f, 0.9f, 0.35f, 7, 0.012f);
    t.Note(0, 0.09f, 1250, 0.35f, Wave::Sine, 0.001f, 0.018f, 900);
    t.Note(0, 0.12f, 210, 0.45f, Wave::Sine, 0.002f, 0.03f, 160);
    return t.Finish(0.8f);
}

// Two hits 70 ms apart, the second with a longer low tone sliding from 140 to 60 Hz.
std::vector<float> PieceAttack() {
    Track t(0.36f);
    t.Noise(0, 0.06f, 1.0f, 0.3f, 11, 0.015f);
    t.Note(0, 0.1f, 1000, 0.3f, Wave::Sine, 0.001f, 0.02f, 700);
    t.Noise(0.07f, 0.06f, 0.9f, 0.25f, 23, 0.02f);
    t.Note(0.07f, 0.28f, 140, 0.8f, Wave::Sine, 0.002f, 0.08f, 60);
    return t.Finish(0.9f);
}

// A rising C major chord, one note every 90 ms. Each later note is shorter by its delay, so all
// four end together at 1.0 s.
std::vector<float> Start() {
    Track t(1.0f);
    const float notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
        t.Note(0.09f * static_cast<float>(i), 1.0f - 0.09f * static_cast<float>(i), Midi(notes[i]), 0.5f,
               Wave::Bell, 0.004f, 0.25f);
    return t.Finish(0.75f);
}

std::vector<float> Finish() {
    Track t(1.3f);
    const float notes[] = {79, 76, 72};
    for (int i = 0; i < 3; ++i)
        t.Note(0.13f * static_cast<float>(i), 0.5f, Midi(notes[i]), 0.5f, Wave::Bell, 0.004f, 0.18f);
    for (float n : {48.f, 55.f, 60.f, 64.f})
        t.Note(0.42f, 0.88f, Midi(n), 0.3f, Wave::Triangle, 0.01f, 0.35f);
    return t.Finish(0.75f);
}

std::vector<float> WolfFound() {
    Track t(1.1f);
    t.Note(0, 0.35f, Midi(45), 0.5f, Wave::SoftSquare, 0.01f, 0.25f);
    t.Note(0, 0.35f, Midi(46), 0.35f, Wave::SoftSquare, 0.01f, 0.25f);       // a dissonant second
    t.Note(0.2f, 0.55f, 330, 0.6f, Wave::Sine, 0.12f, 0.6f, 620, 0.012f);    // the howl rises...
    // Enters 30 ms before the rise ends, at the 620 Hz the rise is heading for, so the two join
    // up.
    t.Note(0.72f, 0.38f, 620, 0.5f, Wave::Sine, 0.01f, 0.25f, 440, 0.015f);  // ...and falls away
    return t.Finish(0.8f);
}

std::vector<float> Fanfare() {
    Track t(1.7f);
    struct N {
        float start, length, note;
    };
    const N line[] = {{0, 0.12f, 67},    {0.13f, 0.12f, 72}, {0.26f, 0.12f, 76},
                      {0.39f, 0.5f, 79}, {0.78f, 0.14f, 76}, {0.92f, 0.78f, 79}};
    // Each note is held 0.1 s beyond its written length, so that neighbours overlap.
    for (const N& n : line)
        t.Note(n.start, n.length + 0.1f, Midi(n.note), 0.45f, Wave::SoftSquare, 0.015f, 0.5f);
    for (float n : {60.f, 64.f, 67.f}) t.Note(0.92f, 0.78f, Midi(n), 0.22f, Wave::SoftSquare, 0.02f, 0.5f);
    t.Note(0.92f, 0.78f, Midi(48), 0.35f, Wave::Triangle, 0.01f, 0.4f);
    return t.Finish(0.8f);
}

// Two bell notes a fifth apart, the higher one 70 ms later; both end with the buffer at 0.45 s.
std::vector<float> TurnTick() {
    Track t(0.45f);
    t.Note(0, 0.45f, Midi(81), 0.5f, Wave::Bell, 0.002f, 0.12f);
    t.Note(0.07f, 0.38f, Midi(88), 0.35f, Wave::Bell, 0.002f, 0.1f);
    return t.Finish(0.6f);
}

std::vector<float> Searching() {
    Track t(0.9f);
    t.Note(0, 0.5f, 1320, 0.6f, Wave::Sine, 0.003f, 0.12f);
    t.Note(0.2f, 0.5f, 1320, 0.25f, Wave::Sine, 0.003f, 0.12f);  // the echo
    t.Note(0.4f, 0.5f, 1320, 0.1f, Wave::Sine, 0.003f, 0.12f);
    return t.Finish(0.55f);
}

std::vector<float> TimerTick() {
    Track t(0.07f);
    t.Note(0, 0.05f, 2400, 0.5f, Wave::Sine, 0.001f, 0.01f);
    t.Noise(0, 0.02f, 0.4f, 0.6f, 5, 0.004f);
    return t.Finish(0.6f);
}

// Times are in beats from the start of the loop and `note` is a number for Midi(); the music
// functions turn beats into seconds.
struct Step {
    float beat, beats, note;
};

std::vector<float> TitleMusic() {
    // Calm: D major pentatonic over D - Bm - G - A, 88 beats a minute, eight bars.
    const float beat = 60.f / 88.f;
    Track t(32 * beat, true);
    const Step melody[] = {{0, 1, 69},        {1, 1, 74},  {2, 1, 76},  {3, 1, 78},  {4, 2, 76},
                           {6, 1, 74},        {7, 1, 71},  {8, 1, 74},  {9, 1, 76},  {10, 1.5f, 81},
                           {11.5f, 0.5f, 78}, {12, 3, 76}, {16, 1, 78}, {17, 1, 81}, {18, 1, 83},
                           {19, 1, 81},       {20, 2, 78}, {22, 1, 76}, {23, 1, 74}, {24, 1, 71},
                           {25, 1, 74},       {26, 1, 76}, {27, 1, 78}, {28, 3, 74}};
    // The step {4, 2, 76} starts at 2.73 s and lasts 1.36 + 0.25 s; the extra lets it ring on
    // under the next.
    for (const Step& s : melody)
        t.Note(s.beat * beat, s.beats * beat + 0.25f, Midi(s.note), 0.32f, Wave::Triangle, 0.02f, 0.7f);
    const float chords[8][3] = {{62, 66, 69}, {59, 62, 66}, {55, 59, 62}, {57, 61, 64},
                                {62, 66, 69}, {59, 62, 66}, {55, 59, 62}, {57, 61, 64}};
    for (int bar = 0; bar < 8; ++bar) {
        const float start = static_cast<float>(bar) * 4 * beat;
        // The chord swells in over 0.4 s and lasts the whole bar, above a bass an octave below its
        // first note on beats one and three.
        for (float n : chords[bar]) t.Note(start, 4 * beat, Midi(n), 0.1f, Wave::Sine, 0.4f, 3.f);
        t.Note(start, 1.8f * beat, Midi(chords[bar][0] - 12), 0.28f, Wave::Triangle, 0.01f, 0.5f);
        t.Note(start + 2 * beat, 1.8f * beat, Midi(chords[bar][0] - 12), 0.22f, Wave::Triangle, 0.01f, 0.5f);
    }
    return t.Finish(0.5f);
}

std::vector<float> MainMusic() {
    // Lively: marimba arpeggios over C - Am - F - G, 112 beats a minute, eight bars, soft off-beat ticks.
    const float beat = 60.f / 112.f;
    Track t(32 * beat, true);
    const float chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int pattern[8] = {0, 1, 2, 3, 2, 1, 0, 1};  // 3 = the root an octave up
    for (int bar = 0; bar < 8; ++bar) {
        const float* chord = chords[bar % 4];
        const float start = static_cast<float>(bar) * 4 * beat;
        for (int e = 0; e < 8; ++e) {
            const float note = pattern[e] == 3 ? chord[0] + 12 : chord[pattern[e]];
            // The last note of the last bar starts at beat 31.5 and lasts 0.6 beats, so its final
            // tenth of a beat wraps to the start of the loop.
            t.Note(start + static_cast<float>(e) * 0.5f * beat, 0.6f * beat, Midi(note + 12), 0.22f,
                   Wave::Marimba, 0.002f, 0.16f);
        }
        t.Note(start, 1.5f * beat, Midi(chord[0] - 12), 0.35f, Wave::Triangle, 0.005f, 0.3f);
        t.Note(start + 2 * beat, 1.5f * beat, Midi(chord[2] - 12), 0.28f, Wave::Triangle, 0.005f, 0.3f);
        // Ticks fall halfway between beats. Each has its own seed, 100 to 131, so the noise
        // differs from tick to tick.
        for (int b = 0; b < 4; ++b) {
            t.Noise(start + (static_cast<float>(b) + 0.5f) * beat, 0.04f, 0.08f, 0.9f,
                    100u + static_cast<std::uint32_t>(bar * 4 + b), 0.01f);
        }
    }
    // A short lead phrase in the second half.
    const Step lead[] = {{16, 1, 76}, {17, 1, 79}, {18, 2, 84}, {20, 1, 81}, {21, 1, 79}, {22, 2, 76},
                         {24, 1, 77}, {25, 1, 76}, {26, 1, 74}, {27, 1, 72}, {28, 3, 74}};
    for (const Step& s : lead)
        t.Note(s.beat * beat, s.beats * beat + 0.1f, Midi(s.note), 0.2f, Wave::SoftSquare, 0.02f, 0.6f);
    return t.Finish(0.5f);
}

}  // namespace

// These names must match the ones Make() compares; a clip added in one place needs the other too.
const std::vector<std::string>& ClipNames() {
    static const std::vector<std::string> names = {
        "SE/Start",    "SE/Finish",    "SE/PieceAttack", "SE/PieceMove", "SE/WolfFound", "SE/Fanfare",
        "SE/TurnTick", "SE/Searching", "SE/TimerTick",   "BGM/Title",    "BGM/Main"};
    return names;
}

// Each call computes the clip anew, which takes time for the music. An unknown name gives an empty
// vector.
std::vector<float> Make(std::string_view name) {
    if (name == "SE/Start") return Start();
    if (name == "SE/Finish") return Finish();
    if (name == "SE/PieceAttack") return PieceAttack();
    if (name == "SE/PieceMove") return PieceMove();
    if (name == "SE/WolfFound") return WolfFound();
    if (name == "SE/Fanfare") return Fanfare();
    if (name == "SE/TurnTick") return TurnTick();
    if (name == "SE/Searching") return Searching();
    if (name == "SE/TimerTick") return TimerTick();
    if (name == "BGM/Title") return TitleMusic();
    if (name == "BGM/Main") return MainMusic();
    return {};
}

}  // namespace platform::synth
