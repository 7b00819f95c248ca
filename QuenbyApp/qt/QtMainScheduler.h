#pragma once

// The main thread's executor over Qt's event loop: posted work runs on the
// thread of the QObject the scheduler lives on.

#include <QObject>
#include <QTimer>

#include <map>
#include <mutex>

#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

// Thread-safe. Create and destroy on the main thread.
class QtMainScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtMainScheduler(const Clock& clock = SystemClock::shared(), QObject* parent = nullptr);
    TaskId post(std::function<void()> task) override;
    TaskId postAfter(double seconds, std::function<void()> task, TimerClock clock = TimerClock::wall) override;
    void cancel(TaskId id) override;
    const Clock& clock() const override { return clock_; }
    // Once the event loop has ended: drops every queued task, and every task
    // posted from now on, without running it. A thread waiting for the result
    // of such a task is released (its promise breaks) instead of waiting for a
    // loop that will not run again.
    void close();

private:
    void run(TaskId id);
    // On the scheduler's thread: the timers of delayed tasks, so that a
    // cancelled one stops instead of waking the loop for nothing.
    void startTimerFor(TaskId id, int milliseconds);
    void stopTimerOf(TaskId id);
    const Clock& clock_;
    std::mutex mutex_;
    bool closed_ = false;
    TaskId nextId_ = 1;
    std::map<TaskId, std::function<void()>> tasks_;
    std::map<TaskId, QTimer*> timers_;  // the scheduler's thread only
};

}  // namespace quenby::app
