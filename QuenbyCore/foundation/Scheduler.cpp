#include "QuenbyCore/foundation/Scheduler.h"

#include <cmath>
#include <time.h>

namespace quenby {

// ---- ManualScheduler ----

TaskId ManualScheduler::post(std::function<void()> task) { return postAfter(0, std::move(task)); }

TaskId ManualScheduler::postAfter(double seconds, std::function<void()> task, TimerClock) {
    const int64_t due =
        clock_.now().microseconds() + static_cast<int64_t>(std::llround(std::max(0.0, seconds) * 1e6));
    std::lock_guard lock(mutex_);
    const TaskId id = nextId_++;
    tasks_.emplace(Key{due, id}, std::move(task));
    keys_.emplace(id, Key{due, id});
    return id;
}

void ManualScheduler::cancel(TaskId id) {
    std::lock_guard lock(mutex_);
    auto it = keys_.find(id);
    if (it == keys_.end()) return;
    tasks_.erase(it->second);
    keys_.erase(it);
}

bool ManualScheduler::runNextDueBy(int64_t limitMicros) {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return false;
        auto it = tasks_.begin();
        if (it->first.due > limitMicros) return false;
        if (it->first.due > clock_.now().microseconds()) clock_.set(Timestamp::fromMicroseconds(it->first.due));
        task = std::move(it->second);
        keys_.erase(it->first.id);
        tasks_.erase(it);
    }
    task();
    return true;
}

size_t ManualScheduler::runUntilIdle() {
    size_t count = 0;
    while (runNextDueBy(clock_.now().microseconds())) ++count;
    return count;
}

void ManualScheduler::advance(double seconds) {
    const Timestamp target = clock_.now().addingSeconds(seconds);
    while (runNextDueBy(target.microseconds())) {
    }
    // Uptime moves with wall time; set() alone would leave it behind.
    const double remaining = target.secondsSince(clock_.now());
    if (remaining > 0) clock_.advance(remaining);
}

size_t ManualScheduler::runAll(size_t maxTasks) {
    size_t count = 0;
    while (count < maxTasks && runNextDueBy(INT64_MAX)) ++count;
    return count;
}

size_t ManualScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::optional<Timestamp> ManualScheduler::nextDueTime() const {
    std::lock_guard lock(mutex_);
    if (tasks_.empty()) return std::nullopt;
    return Timestamp::fromMicroseconds(tasks_.begin()->first.due);
}

// ---- ThreadScheduler ----

namespace {
int64_t nowNanos(TimerClock clock) {
    timespec ts{};
    clock_gettime(clock == TimerClock::wall ? CLOCK_BOOTTIME : CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

ThreadScheduler::ThreadScheduler(const Clock& clock) : clock_(clock) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ThreadScheduler::~ThreadScheduler() {
    thread_.request_stop();
    wake_.notify_all();
}

TaskId ThreadScheduler::post(std::function<void()> task) { return postAfter(0, std::move(task)); }

TaskId ThreadScheduler::postAfter(double seconds, std::function<void()> task, TimerClock clock) {
    const int64_t due = nowNanos(clock) + static_cast<int64_t>(std::max(0.0, seconds) * 1e9);
    TaskId id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        tasks_.emplace(id, Entry{clock, due, std::move(task)});
        ++changes_;
    }
    wake_.notify_all();
    return id;
}

void ThreadScheduler::cancel(TaskId id) {
    std::lock_guard lock(mutex_);
    tasks_.erase(id);
}

void ThreadScheduler::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // Earliest due task; ties go to the lower id (posting order).
        auto best = tasks_.end();
        int64_t bestWait = INT64_MAX;
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            const int64_t wait = it->second.due - nowNanos(it->second.clock);
            if (wait < bestWait) {
                bestWait = wait;
                best = it;
            }
        }
        if (best == tasks_.end()) {
            wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
            continue;
        }
        if (bestWait > 0) {
            // Re-evaluated on every wake-up, so a suspend that moves one clock
            // and not the other is seen at the next check.
            const uint64_t seen = changes_;
            wake_.wait_for(lock, stop, std::chrono::nanoseconds(std::min<int64_t>(bestWait, 1'000'000'000)),
                           [&] { return changes_ != seen; });
            continue;
        }
        auto task = std::move(best->second.task);
        tasks_.erase(best);
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace quenby
