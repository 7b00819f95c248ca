#include "QuenbyCore/foundation/TaskSlot.h"

namespace quenby {

TaskSlot::~TaskSlot() {
    std::list<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& t : tasks) t.thread.request_stop();
    // jthread joins on destruction.
}

void TaskSlot::start(Work work, std::function<void()> onCancelled) {
    std::lock_guard lock(mutex_);
    reapFinishedLocked();
    if (!tasks_.empty()) tasks_.back().thread.request_stop();
    auto finished = std::make_shared<bool>(false);
    auto stateMutex = stateMutex_;
    latestFinished_ = finished;
    tasks_.push_back(Task{std::jthread([work = std::move(work), onCancelled = std::move(onCancelled), finished,
                                        stateMutex](std::stop_token stop) {
                              work(stop);
                              if (stop.stop_requested() && onCancelled) onCancelled();
                              std::lock_guard done(*stateMutex);
                              *finished = true;
                          }),
                          finished});
}

void TaskSlot::cancel() {
    std::lock_guard lock(mutex_);
    if (!tasks_.empty()) tasks_.back().thread.request_stop();
}

bool TaskSlot::isRunning() const {
    std::lock_guard lock(mutex_);
    if (!latestFinished_) return false;
    std::lock_guard state(*stateMutex_);
    return !*latestFinished_;
}

void TaskSlot::waitIdle() {
    std::list<Task> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& t : tasks)
        if (t.thread.joinable()) t.thread.join();
}

void TaskSlot::reapFinishedLocked() {
    std::lock_guard state(*stateMutex_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if (*it->finished && it->thread.joinable()) {
            it->thread.join();  // already done; returns at once
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quenby
