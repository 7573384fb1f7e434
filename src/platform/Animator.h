#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Event.h"
#include "platform/Component.h"
#include "platform/Math.h"

namespace platform {

class Node;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    OutElastic
};

// The eased share of the way (0..1 in, mostly 0..1 out; the back and elastic curves overshoot).
float ApplyEase(Ease ease, float t);

// An animation defined in code: keyframed properties of nodes in the animator's subtree (addressed by path
// from the animator's node; "" is the node itself) and timed events that call back.
//
//   Clip open(0.25f);
//   open.Scale("Panel", 0.8f, 1.f, 0, 0.25f, Ease::OutBack).Fade("", 0, 1, 0, 0.15f).AddEvent(0.25f, [relay]
//   { relay->EventCall(); });
class Clip {
  public:
    enum class Property {
        Position,  // the node's position
        Scale,     // the node's scale (x, y)
        Rotation,  // degrees
        Color,     // the colour of the node's first graphic
        Opacity,   // the alpha of the node's group, or else of its first graphic
        Fill,      // the fill amount of the node's image
        Active,    // the node's active flag (stepped: on from a key > 0.5)
    };

    // Up to four numbers, enough for any property.
    struct Value {
        float v[4] = {0, 0, 0, 0};
        Value() = default;
        Value(float x) : v{x, 0, 0, 0} {}
        Value(Vec2 p) : v{p.x, p.y, 0, 0} {}
        Value(platform::Color c) : v{c.r, c.g, c.b, c.a} {}
    };

    struct Key {
        float time;
        Value value;
        Ease ease;  // the curve from the previous key to this one
    };

    struct Track {
        std::string path;
        Property property;
        std::vector<Key> keys;  // by time
    };

    struct TimedEvent {
        float time;
        std::function<void()> callback;
    };

    Clip() = default;
    // A clip of a fixed length; without one, the clip lasts until its last key or event.
    explicit Clip(float length) : length_(length) {}

    Clip& SetLength(float seconds);
    Clip& SetLoop(bool loop = true);
    float Length() const;
    bool Loops() const { return loop_; }

    Clip& AddKey(std::string_view path, Property property, float time, Value value, Ease ease = Ease::Linear);
    // Tweens: `from` at `start`, `to` at `start + duration`.
    Clip& Move(std::string_view path, Vec2 from, Vec2 to, float start, float duration,
               Ease ease = Ease::OutCubic);
    Clip& Scale(std::string_view path, float from, float to, float start, float duration,
                Ease ease = Ease::OutCubic);
    Clip& Scale(std::string_view path, Vec2 from, Vec2 to, float start, float duration,
                Ease ease = Ease::OutCubic);
    Clip& Rotate(std::string_view path, float from, float to, float start, float duration,
                 Ease ease = Ease::InOutQuad);
    Clip& Tint(std::string_view path, Color from, Color to, float start, float duration,
               Ease ease = Ease::Linear);
    Clip& Fade(std::string_view path, float from, float to, float start, float duration,
               Ease ease = Ease::Linear);
    Clip& Fill(std::string_view path, float from, float to, float start, float duration,
               Ease ease = Ease::InOutQuad);
    Clip& SetActive(std::string_view path, bool active, float time);
    // Calls `callback` when playback passes `time` (an event at the clip's end runs when the clip ends).
    Clip& AddEvent(float time, std::function<void()> callback);

    const std::vector<Track>& Tracks() const { return tracks_; }
    const std::vector<TimedEvent>& Events() const { return events_; }
    // A track's value at time t.
    static Value Sample(const Track& track, float t);

  private:
    // Two keys of one property: `from` at `start`, `to` at `start + duration`.
    Clip& Tween(std::string_view path, Property property, Value from, Value to, float start, float duration,
                Ease ease);

    float length_ = -1;
    bool loop_ = false;
    std::vector<Track> tracks_;
    std::vector<TimedEvent> events_;
};

// Plays clips as the states of a small state machine. The first state added is the default: it starts when
// the animator becomes active (its first pose shows at once, so nothing flashes). Triggers move between
// states along transitions; a trigger stays set until a transition uses it. A state whose clip ends stays at
// its last pose, or moves on along its exit.
class Animator : public Component {
  public:
    // Transitions from this state name apply in every state.
    static constexpr std::string_view AnyState = "*";

    Event<const std::string&> onStateEntered;

    Animator& AddState(std::string name, Clip clip);
    Animator& AddTransition(std::string from, std::string trigger, std::string to);
    // Moves to `to` when the clip of `from` ends.
    Animator& AddExit(std::string from, std::string to);

    void SetTrigger(std::string_view trigger);
    void ResetTrigger(std::string_view trigger);
    bool IsTriggerSet(std::string_view trigger) const;
    // Jumps to a state and plays it from its start.
    void Play(std::string_view state);

    const std::string& CurrentState() const { return current_; }
    float StateTime() const { return time_; }
    // True while the current clip has not reached its end (always for a looping clip).
    bool IsPlaying() const;
    float Speed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }

  protected:
    void OnActivated() override;
    void OnUpdate(float dt) override;

  private:
    struct State {
        std::string name;
        Clip clip;
        std::vector<Ref<Node>> targets;  // per track, resolved on entry
    };
    struct Transition {
        std::string from;
        std::string trigger;
        std::string to;
    };

    State* Find(std::string_view name);
    void Enter(std::string_view name);
    void Apply(State& state, float t);
    void FireEvents(State& state, float from, float to);
    void UpdateAwake();

    std::vector<State> states_;
    std::vector<Transition> transitions_;
    std::vector<Transition> exits_;
    std::vector<std::string> triggers_;
    std::string current_;
    float time_ = 0;
    float eventCursor_ = -1;  // events up to this time have run; -1: not even those at 0
    float speed_ = 1;
    bool finished_ = false;
    unsigned generation_ = 0;
};

}  // namespace platform
