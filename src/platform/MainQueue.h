#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace platform {

// Hands work from other threads (network, HTTP) to the frame thread: Post from any thread; the frame loop
// drains the queue once per frame, in arrival order, and wakes up for it.
class MainQueue {
  public:
    void Post(std::function<void()> work);
    // Runs what has arrived so far (work posted meanwhile waits for the next frame); returns how much ran.
    std::size_t Drain();
    bool Empty() const;
    // Called (from the posting thread) after each Post; the runtime uses it to wake the frame loop.
    void SetWakeUp(std::function<void()> wake);

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> work_;
    std::function<void()> wake_;
};

}  // namespace platform
