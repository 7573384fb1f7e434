/*
 * Guards the work list and wake-up function with one mutex, and runs both outside the lock so that
 * work may itself call Post.
 */
#include "platform/MainQueue.h"

namespace platform {

void MainQueue::Post(std::function<void()> work) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        wake = wake_;
    }
    if (wake) wake();
}

std::size_t MainQueue::Drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // The swap leaves work_ empty, so anything posted during the batch waits for the next
        // Drain.
        batch.swap(work_);
    }
    for (auto& work : batch) {
        if (work) work();
    }
    return batch.size();
}

bool MainQueue::Empty() const {
    std::lock_guard lock(mutex_);
    return work_.empty();
}

void MainQueue::SetWakeUp(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

}  // namespace platform
