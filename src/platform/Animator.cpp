/*
 * Plays keyframed clips on a node and its descendants, as states linked by triggers and exits. The
 * Clip builders reduce to sorted keys and events, which Sample turns into a value for a given
 * time. Each Animator update takes at most one triggered transition, advances the clock, fires the
 * events passed, writes the sampled values to the nodes and then follows an exit if the clip has
 * ended. Enter is the one way into a state; it raises `generation_`, by which running code notices
 * that a callback has changed the state.
 */
#include "platform/Animator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/Group.h"
#include "platform/widgets/Image.h"

namespace platform {

float ApplyEase(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    // Sets how far the Back eases overshoot: at t = 0.5 InBack gives about -0.09 and OutBack about
    // 1.09, so results may leave the range 0 to 1.
    constexpr float back = 1.70158f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3.f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - 4 * std::pow(1 - t, 3.f);
        case Ease::InBack:
            return (back + 1) * t * t * t - back * t * t;
        case Ease::OutBack: {
            const float u = t - 1;
            return 1 + (back + 1) * u * u * u + back * u * u;
        }
        case Ease::OutElastic:
            // The formula ends at about 1.0005 for t = 1, so the ends are returned exactly.
            if (t <= 0 || t >= 1) return t;
            return std::pow(2.f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * std::numbers::pi_v<float> / 3)) +
                   1;
    }
    return t;
}

// ---- Clip -------------------------------------------------------------------------------------------------

Clip& Clip::SetLength(float seconds) {
    length_ = seconds;
    return *this;
}

Clip& Clip::SetLoop(bool loop) {
    loop_ = loop;
    return *this;
}

float Clip::Length() const {
    // A length of zero or more is taken as given, even if keys lie beyond it; a negative one means
    // the time of the last key or event.
    if (length_ >= 0) return length_;
    float end = 0;
    for (const Track& t : tracks_) {
        if (!t.keys.empty()) end = std::max(end, t.keys.back().time);
    }
    for (const TimedEvent& e : events_) end = std::max(end, e.time);
    return end;
}

Clip& Clip::AddKey(std::string_view path, Property property, float time, Value value, Ease ease) {
    // A path and property pair has one track, so repeated calls for the same pair extend it
    // instead of competing.
    auto it = std::find_if(tracks_.begin(), tracks_.end(),
                           [&](const Track& t) { return t.path == path && t.property == property; });
    if (it == tracks_.end()) {
        tracks_.push_back({std::string(path), property, {}});
        it = tracks_.end() - 1;
    }
    auto& keys = it->keys;
    // A key goes after those of equal time, which makes a jump possible: with values 1 and then 5
    // both at time 1, between other keys, Sample approaches 1 and returns 5 from time 1 on.
    const auto at =
        std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Key& k) { return t < k.time; });
    keys.insert(at, Key{time, value, ease});
    return *this;
}

Clip& Clip::Tween(std::string_view path, Property property, Value from, Value to, float start, float duration,
                  Ease ease) {
    // The ease goes with the end key only, because Sample shapes a segment by the key that closes
    // it.
    AddKey(path, property, start, from);
    return AddKey(path, property, start + duration, to, ease);
}

Clip& Clip::Move(std::string_view path, Vec2 from, Vec2 to, float start, float duration, Ease ease) {
    return Tween(path, Property::Position, from, to, start, duration, ease);
}

Clip& Clip::Scale(std::string_view path, float from, float to, float start, float duration, Ease ease) {
    return Scale(path, Vec2{from, from}, Vec2{to, to}, start, duration, ease);
}

Clip& Clip::Scale(std::string_view path, Vec2 from, Vec2 to, float start, float duration, Ease ease) {
    return Tween(path, Property::Scale, from, to, start, duration, ease);
}

Clip& Clip::Rotate(std::string_view path, float from, float to, float start, float duration, Ease ease) {
    return Tween(path, Property::Rotation, from, to, start, duration, ease);
}

Clip& Clip::Tint(std::string_view path, Color from, Color to, float start, float duration, Ease ease) {
    return Tween(path, Property::Color, from, to, start, duration, ease);
}

Clip& Clip::Fade(std::string_view path, float from, float to, float start, float duration, Ease ease) {
    return Tween(path, Property::Opacity, from, to, start, duration, ease);
}

Clip& Clip::Fill(std::string_view path, float from, float to, float start, float duration, Ease ease) {
    return Tween(path, Property::Fill, from, to, start, duration, ease);
}

Clip& Clip::SetActive(std::string_view path, bool active, float time) {
    return AddKey(path, Property::Active, time, active ? 1.f : 0.f);
}

Clip& Clip::AddEvent(float time, std::function<void()> callback) {
    // Events of equal time keep the order in which they were added, and fire in it.
    const auto at = std::upper_bound(events_.begin(), events_.end(), time,
                                     [](float t, const TimedEvent& e) { return t < e.time; });
    events_.insert(at, TimedEvent{time, std::move(callback)});
    return *this;
}

Clip::Value Clip::Sample(const Track& track, float t) {
    const auto& keys = track.keys;
    if (keys.empty()) return {};
    // Outside the keys the nearest value holds. A track with a single key therefore applies its
    // value from time 0, even if the key is set later; a change at that time needs an earlier key
    // as well.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Finds the first key after t, so a.time <= t < b.time. The checks above guarantee that both
    // neighbours exist.
    const auto next =
        std::upper_bound(keys.begin(), keys.end(), t, [](float x, const Key& k) { return x < k.time; });
    const Key& b = *next;
    const Key& a = *(next - 1);
    // On and off cannot be blended: the earlier key's value holds until the next key's time.
    if (track.property == Property::Active) return a.value;
    const float span = b.time - a.time;
    // With linear keys of value 0 at time 1 and 10 at time 3, t = 2 gives u = 0.5 and a result of
    // 5.
    const float u = span <= 0 ? 1 : ApplyEase(b.ease, (t - a.time) / span);
    Value out;
    for (int i = 0; i < 4; ++i) out.v[i] = Lerp(a.value.v[i], b.value.v[i], u);
    return out;
}

// ---- Animator ---------------------------------------------------------------------------------------------

Animator& Animator::AddState(std::string name, Clip clip) {
    states_.push_back({std::move(name), std::move(clip), {}});
    // The first state added is the default. It is entered here only if the animator is already
    // running outside a scene build; otherwise OnActivated enters it.
    if (current_.empty() && IsActiveAndEnabled() && !GetScene().IsBuilding() && states_.size() == 1) {
        Enter(states_.front().name);
    }
    return *this;
}

Animator& Animator::AddTransition(std::string from, std::string trigger, std::string to) {
    transitions_.push_back({std::move(from), std::move(trigger), std::move(to)});
    return *this;
}

Animator& Animator::AddExit(std::string from, std::string to) {
    // An exit has no trigger and is kept apart from `transitions_`; it is followed only when its
    // state's clip finishes.
    exits_.push_back({std::move(from), {}, std::move(to)});
    return *this;
}

void Animator::SetTrigger(std::string_view trigger) {
    // A trigger is held once however often it is set, and stays set until a transition uses it,
    // ResetTrigger removes it or the animator is activated again.
    if (!IsTriggerSet(trigger)) triggers_.emplace_back(trigger);
    UpdateAwake();
}

void Animator::ResetTrigger(std::string_view trigger) {
    std::erase_if(triggers_, [&](const std::string& t) { return t == trigger; });
    UpdateAwake();
}

bool Animator::IsTriggerSet(std::string_view trigger) const {
    return std::find(triggers_.begin(), triggers_.end(), trigger) != triggers_.end();
}

// Switches at once, without a transition, and restarts the state if it is already current. An
// unknown name changes nothing.
void Animator::Play(std::string_view state) {
    Enter(state);
}

bool Animator::IsPlaying() const {
    return !current_.empty() && !finished_;
}

Animator::State* Animator::Find(std::string_view name) {
    auto it = std::find_if(states_.begin(), states_.end(), [&](const State& s) { return s.name == name; });
    return it == states_.end() ? nullptr : &*it;
}

void Animator::Enter(std::string_view name) {
    State* state = Find(name);
    if (!state) return;
    // Raised on every entry, even into the same state, so comparing it also detects a restart,
    // which comparing names would miss.
    ++generation_;
    current_ = state->name;
    time_ = 0;
    // Lies below time 0, so that the first update's range takes in events at 0.
    eventCursor_ = -1;
    finished_ = false;
    // Targets are looked up once per entry and match the tracks by index. A node added under a
    // path later is found only at the next entry.
    state->targets.clear();
    for (const Clip::Track& track : state->clip.Tracks()) {
        state->targets.emplace_back(track.path.empty() ? &GetNode() : GetNode().Find(track.path));
    }
    // Shows the first pose immediately instead of leaving the previous state's until the next
    // update.
    Apply(*state, 0);
    UpdateAwake();
    // Comes last, so a listener sees the finished setup and may itself switch states.
    onStateEntered.Invoke(current_);
}

void Animator::Apply(State& state, float t) {
    const auto& tracks = state.clip.Tracks();
    for (std::size_t i = 0; i < tracks.size() && i < state.targets.size(); ++i) {
        Node* node = state.targets[i].Get();
        // A missing target skips its own track only; the rest of the clip still plays.
        if (!node) continue;
        const Clip::Value v = Clip::Sample(tracks[i], t);
        switch (tracks[i].property) {
            case Clip::Property::Position:
                node->SetPosition({v.v[0], v.v[1]});
                break;
            case Clip::Property::Scale:
                node->SetScale(Vec2{v.v[0], v.v[1]});
                break;
            case Clip::Property::Rotation:
                node->SetRotation(v.v[0]);
                break;
            case Clip::Property::Color:
                if (auto* g = node->GetComponent<Graphic>()) g->SetColor({v.v[0], v.v[1], v.v[2], v.v[3]});
                break;
            case Clip::Property::Opacity:
                // A Group takes the opacity ahead of a Graphic on the same node.
                if (auto* group = node->GetComponent<Group>()) {
                    group->SetAlpha(v.v[0]);
                } else if (auto* g = node->GetComponent<Graphic>()) {
                    g->SetAlpha(v.v[0]);
                }
                break;
            case Clip::Property::Fill:
                if (auto* image = node->GetComponent<Image>()) image->SetFillAmount(v.v[0]);
                break;
            case Clip::Property::Active:
                node->SetActive(v.v[0] > 0.5f);
                break;
        }
    }
}

void Animator::FireEvents(State& state, float from, float to) {
    // Events in (from, to]; an event at time 0 runs when the state is entered (from < 0).
    const unsigned generation = generation_;
    for (const Clip::TimedEvent& e : state.clip.Events()) {
        // The half-open range keeps an event from firing twice: updates covering (0.2, 0.4] and
        // (0.4, 0.6] run an event at 0.4 in the first only.
        if (e.time > from && e.time <= to && e.callback) {
            e.callback();
            if (generation != generation_ || !IsActiveAndEnabled()) return;  // the callback moved on
        }
    }
}

void Animator::OnActivated() {
    // Every activation starts afresh from the default state.
    triggers_.clear();
    if (!states_.empty()) Enter(states_.front().name);
}

void Animator::OnUpdate(float dt) {
    if (current_.empty()) return;
    // 1. One transition per frame, by the first set trigger that leads out of the current state.
    for (const Transition& t : transitions_) {
        // A transition from AnyState does not lead into the state already playing, so its trigger
        // cannot restart that state.
        const bool fromHere = t.from == current_ || (t.from == AnyState && t.to != current_);
        if (fromHere && IsTriggerSet(t.trigger)) {
            // The trigger is used up before entering, so it cannot cause a second transition on
            // the next frame.
            ResetTrigger(t.trigger);
            // Copied so that the name does not depend on `transitions_` while Enter runs its
            // listeners.
            const std::string to = t.to;
            Enter(to);
            break;
        }
    }
    State* state = Find(current_);
    // A finished state stops here, but only after the transitions above, so a trigger can still
    // lead out of it.
    if (!state || finished_) {
        UpdateAwake();
        return;
    }

    // 2. Advance, firing the events passed.
    const float length = state->clip.Length();
    const unsigned generation = generation_;
    time_ += dt * speed_;
    if (state->clip.Loops() && length > 0) {
        // With length 1, a step from 0.9 to 1.2 fires (0.9, 1], then carries on from 0.2 with the
        // cursor back at -1, so events at 0 run again on each lap. After eight laps in one update,
        // fmod drops the remaining ones without firing their events.
        for (int wraps = 0; time_ >= length && wraps < 8; ++wraps) {
            FireEvents(*state, eventCursor_, length);
            if (generation != generation_) return;
            time_ -= length;
            eventCursor_ = -1;
        }
        time_ = std::fmod(time_, length);
    } else if (time_ >= length) {
        // Clamping makes the last pose exact. A looping clip of length 0 also ends here, as it has
        // no lap to repeat.
        time_ = length;
        finished_ = true;
    }
    FireEvents(*state, eventCursor_, time_);
    // If a callback entered another state, Enter has already applied its pose; going on would
    // overwrite that with the old clip's and spoil the new cursor.
    if (generation != generation_ || !IsActiveAndEnabled()) return;
    eventCursor_ = time_;
    Apply(*state, time_);

    // 3. A finished clip moves on along its exit.
    if (finished_) {
        // The first exit added for this state wins. The new state starts at 0 and time past the
        // old clip's end is not carried over.
        for (const Transition& exit : exits_) {
            if (exit.from == current_) {
                const std::string to = exit.to;
                Enter(to);
                break;
            }
        }
    }
    UpdateAwake();
}

void Animator::UpdateAwake() {
    // Awake while a clip runs, or while a set trigger waits for the next frame to be looked at.
    bool pendingTransition = false;
    for (const Transition& t : transitions_) {
        // Only a trigger that leads out of the current state counts. Others stay set without
        // keeping the animator awake, and are considered again after the next entry.
        if ((t.from == current_ || (t.from == AnyState && t.to != current_)) && IsTriggerSet(t.trigger)) {
            pendingTransition = true;
        }
    }
    KeepAwake(IsPlaying() || pendingTransition);
}

}  // namespace platform
