/*
 * Turns the clock values handed to SetTime into events by comparing them with zero, the count-down
 * length and the last interval mark.
 */
#include "rules/Timer.h"

#include "base/Diagnostics.h"

Timer::Timer(float maxTime, float countDown) : _time(maxTime), _maxTime(maxTime), _countDownTime(countDown) {}

void Timer::SetTime(float time) {
    _time = time;
    if (time < 0.0f) {
        if (!_isCountDown) {
            OnCountDownStart.Invoke();
            _isCountDown = true;
            return;
        }
        if (time < -_countDownTime) {
            Diagnostics::Write("time up!");
            OnTimeUp.Invoke();
            OnTimeUp.Clear();
        }
    }
    // With an interval of 5 and _lastTime 60, a value of 55 raises the event and becomes the next
    // mark.
    if (_interval > 0.0f && _lastTime - time >= _interval) {
        _lastTime = time;
        OnInterval.Invoke();
    }
}

void Timer::Reset() {
    _isCountDown = false;
    _time = _maxTime;
}

void Timer::SetInterval(float value) {
    _interval = value;
    _lastTime = _time;
}
