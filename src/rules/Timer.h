#pragma once

#include "base/Event.h"

// One player's game clock as a value set from outside: remaining main time while >= 0, then minus the
// count-down seconds used. It notices when the main time and when the count-down run out.
class Timer {
  public:
    Timer(float maxTime, float countDown);

    float time() const { return _time; }
    float maxTime() const { return _maxTime; }
    float countDownTime() const { return _countDownTime; }
    float interval() const { return _interval; }
    bool isCountDown() const { return _isCountDown; }
    float lastTime() const { return _lastTime; }

    // The only way the clock advances. The first value below 0 starts the count-down (and tests nothing
    // else); a later value below -countDownTime is the time-up, heard once by each listener.
    void SetTime(float time);
    void Reset();
    // Raises OnInterval each time the clock has fallen by `value` seconds since the last notification.
    void SetInterval(float value);

    base::Event<> OnTimeUp;
    base::Event<> OnCountDownStart;
    base::Event<> OnInterval;

  private:
    float _time;
    float _maxTime;
    float _countDownTime;
    float _interval = 0.0f;
    bool _isCountDown = false;
    float _lastTime = 0.0f;
};
