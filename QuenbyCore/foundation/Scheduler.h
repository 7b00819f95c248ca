#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "QuenbyCore/foundation/Clock.h"

namespace quenby {

using TaskId = uint64_t;

// Which clock a delay is measured on: wall time keeps counting through a
// system suspend, uptime does not.
enum class TimerClock { wall, uptime };

// An executor with delayed work: the main-thread executor of the application
// (Qt's event loop), a worker thread of its own, or virtual time in tests.
// All functions are thread-safe. Tasks run one at a time, in order of their
// due time and, for equal due times, of posting.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual TaskId post(std::function<void()> task) = 0;
    virtual TaskId postAfter(double seconds, std::function<void()> task, TimerClock clock = TimerClock::wall) = 0;
    // For work whose time is loose (a periodic sample): it may run up to
    // `leeway` seconds before or after its time, so that it shares a wake-up
    // with other work. An executor with no wake-ups to save runs it on time.
    virtual TaskId postAfterWithLeeway(double seconds, double leeway, std::function<void()> task,
                                       TimerClock clock = TimerClock::wall) {
        (void)leeway;
        return postAfter(seconds, std::move(task), clock);
    }
    // Cancels a task that has not started; unknown or finished ids are ignored.
    virtual void cancel(TaskId id) = 0;
    virtual const Clock& clock() const = 0;
};

// Runs virtual time: nothing happens until the test calls runUntilIdle() or
// advance(). Drives its ManualClock.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}
    TaskId post(std::function<void()> task) override;
    TaskId postAfter(double seconds, std::function<void()> task, TimerClock clock = TimerClock::wall) override;
    void cancel(TaskId id) override;
    const Clock& clock() const override { return clock_; }

    // Runs every task due now, including those they post for now. Returns how many ran.
    size_t runUntilIdle();
    // Moves time forward by `seconds`, running each task at its due time.
    void advance(double seconds);
    // Runs tasks in due order until none is left, moving time as needed;
    // stops after `maxTasks` to catch endless timers.
    size_t runAll(size_t maxTasks = 100000);
    size_t pendingCount() const;
    // Due time of the next task, if any.
    std::optional<Timestamp> nextDueTime() const;

private:
    struct Key {
        int64_t due;
        TaskId id;
        auto operator<=>(const Key&) const = default;
    };
    bool runNextDueBy(int64_t limitMicros);

    ManualClock& clock_;
    mutable std::mutex mutex_;
    TaskId nextId_ = 1;
    std::map<Key, std::function<void()>> tasks_;
    std::map<TaskId, Key> keys_;
};

// A scheduler with a thread of its own. Wall delays are measured on
// CLOCK_BOOTTIME and uptime delays on CLOCK_MONOTONIC.
class ThreadScheduler final : public Scheduler {
public:
    explicit ThreadScheduler(const Clock& clock = SystemClock::shared());
    ~ThreadScheduler() override;  // stops the thread; pending tasks are dropped
    ThreadScheduler(const ThreadScheduler&) = delete;
    ThreadScheduler& operator=(const ThreadScheduler&) = delete;

    TaskId post(std::function<void()> task) override;
    TaskId postAfter(double seconds, std::function<void()> task, TimerClock clock = TimerClock::wall) override;
    void cancel(TaskId id) override;
    const Clock& clock() const override { return clock_; }
    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Entry {
        TimerClock clock;
        int64_t due;  // nanoseconds on that clock
        std::function<void()> task;
    };
    void run(std::stop_token stop);

    const Clock& clock_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    TaskId nextId_ = 1;
    uint64_t changes_ = 0;
    std::map<TaskId, Entry> tasks_;
    std::jthread thread_;
};

}  // namespace quenby
