// The game clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Diagnostics.h"
#include "rules/Timer.h"

namespace {

struct Heard {
    int countDown = 0;
    int timeUp = 0;
};

// The lambdas refer to the caller's Heard rather than copying it, so it has to stay alive for as
// long as timer may still notify.
Heard& Listen(Timer& timer, Heard& heard) {
    timer.OnCountDownStart.Add([&] { ++heard.countDown; });
    timer.OnTimeUp.Add([&] { ++heard.timeUp; });
    return heard;
}

TEST(Timer, StartsWithItsMainTime) {
    Timer timer(120, 10);
    EXPECT_EQ(timer.time(), 120.0f);
    EXPECT_EQ(timer.maxTime(), 120.0f);
    EXPECT_EQ(timer.countDownTime(), 10.0f);
    EXPECT_FALSE(timer.isCountDown());
    EXPECT_EQ(timer.interval(), 0.0f);
    EXPECT_EQ(timer.lastTime(), 0.0f);
}

TEST(Timer, CountDownThenTimeUpHeardOnce) {
    std::vector<std::string> lines;
    // The sink writes into a local vector, so it is replaced at the end of the test, before lines
    // goes out of scope.
    Diagnostics::SetSink([&](std::string_view line) { lines.emplace_back(line); });
    Timer timer(120, 10);
    Heard heard;
    Listen(timer, heard);

    timer.SetTime(0.0f);  // still main time
    EXPECT_EQ(heard.countDown, 0);
    timer.SetTime(-0.5f);
    EXPECT_EQ(heard.countDown, 1);
    EXPECT_TRUE(timer.isCountDown());
    timer.SetTime(-10.0f);  // exactly the count-down: not yet
    EXPECT_EQ(heard.timeUp, 0);
    timer.SetTime(-10.5f);
    EXPECT_EQ(heard.timeUp, 1);
    EXPECT_EQ(timer.time(), -10.5f);
    timer.SetTime(-11.0f);  // the listeners are gone
    EXPECT_EQ(heard.timeUp, 1);
    EXPECT_EQ(heard.countDown, 1);
    // The line is written for every value past the count-down; only the listeners hear it once.
    EXPECT_EQ(lines, (std::vector<std::string>{"time up!", "time up!"}));
    Diagnostics::SetSink({});
}

// One SetTime call makes at most one transition here: the first -12 starts the count-down although
// it is already past -10, and the second -12 brings the time up.
TEST(Timer, FirstValueBelowZeroTestsNothingElse) {
    Timer timer(120, 10);
    Heard heard;
    Listen(timer, heard);
    timer.SetTime(-12.0f);
    EXPECT_EQ(heard.countDown, 1);
    EXPECT_EQ(heard.timeUp, 0);
    timer.SetTime(-12.0f);
    EXPECT_EQ(heard.timeUp, 1);
}

// Reset restores the time and the main-time state but brings no listener back. The count-down
// listener is heard in both runs, giving 2; the time-up listener was dropped when it fired and
// stays at 1.
TEST(Timer, ResetReturnsToMainTimeButNotToRemovedListeners) {
    Timer timer(120, 10);
    Heard heard;
    Listen(timer, heard);
    timer.SetTime(-1.0f);
    timer.SetTime(-11.0f);
    timer.Reset();
    EXPECT_EQ(timer.time(), 120.0f);
    EXPECT_FALSE(timer.isCountDown());
    timer.SetTime(-1.0f);
    timer.SetTime(-11.0f);
    EXPECT_EQ(heard.countDown, 2);
    EXPECT_EQ(heard.timeUp, 1);
}

TEST(Timer, IntervalNotifiesEachTimeTheClockFallsByTheInterval) {
    Timer timer(120, 10);
    int beats = 0;
    timer.OnInterval.Add([&] { ++beats; });
    timer.SetInterval(30);
    // SetInterval takes the current time, 120, as its mark. 100 is a fall of 20 and gives no beat,
    // 90 is a fall of 30 and does; measured from 90, 61 is one short and 60 beats again.
    EXPECT_EQ(timer.lastTime(), 120.0f);
    timer.SetTime(100);
    EXPECT_EQ(beats, 0);
    timer.SetTime(90);
    EXPECT_EQ(beats, 1);
    timer.SetTime(61);
    EXPECT_EQ(beats, 1);
    timer.SetTime(60);
    EXPECT_EQ(beats, 2);
}

}  // namespace
