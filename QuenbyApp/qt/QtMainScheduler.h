#pragma once

// The main thread's executor over Qt's event loop: posted work runs on the
// thread of the QObject the scheduler lives on. Delayed work shares one
// precise timer, armed for the next wake-up; work due together runs in one.

#include <QBasicTimer>
#include <QObject>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

// Thread-safe. Create and destroy on the main thread.
class QtMainScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtMainScheduler(const Clock& clock = SystemClock::shared(), QObject* parent = nullptr);
    TaskId post(std::function<void()> task) override;
    TaskId postAfter(double seconds, std::function<void()> task, TimerClock clock = TimerClock::wall) override;
    // Runs with a delayed task due within `leeway` of its time when there is
    // one, else on time.
    TaskId postAfterWithLeeway(double seconds, double leeway, std::function<void()> task,
                               TimerClock clock = TimerClock::wall) override;
    void cancel(TaskId id) override;
    const Clock& clock() const override { return clock_; }
    // Once the event loop has ended: drops every queued task, and every task
    // posted from now on, without running it. A thread waiting for the result
    // of such a task is released (its promise breaks) instead of waiting for a
    // loop that will not run again.
    void close();
    // Seconds until the loop wakes for delayed work; none when nothing waits.
    std::optional<double> secondsToNextWake() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    using Instant = std::chrono::steady_clock::time_point;
    struct Delayed {
        Instant due;
        std::chrono::nanoseconds leeway;
    };
    TaskId add(double seconds, double leeway, std::function<void()> task);
    void run(TaskId id);
    std::optional<Instant> nextWakeLocked() const;
    // On the scheduler's thread: the timer follows the next wake-up, so that
    // a cancelled task stops instead of waking the loop for nothing.
    void rearm();

    const Clock& clock_;
    mutable std::mutex mutex_;
    bool closed_ = false;
    TaskId nextId_ = 1;
    std::map<TaskId, std::function<void()>> tasks_;
    std::map<TaskId, Delayed> delayed_;
    std::atomic<bool> rearmPosted_{false};
    QBasicTimer timer_;  // the scheduler's thread only, like armedFor_
    std::optional<Instant> armedFor_;
};

}  // namespace quenby::app
