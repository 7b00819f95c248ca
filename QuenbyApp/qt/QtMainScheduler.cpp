#include "QuenbyApp/qt/QtMainScheduler.h"

#include <QMetaObject>
#include <QThread>

#include <cmath>

namespace quenby::app {

QtMainScheduler::QtMainScheduler(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

TaskId QtMainScheduler::post(std::function<void()> task) { return postAfter(0, std::move(task)); }

TaskId QtMainScheduler::postAfter(double seconds, std::function<void()> task, TimerClock) {
    TaskId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        if (closed_) return id;  // `task` is destroyed on return, outside the lock
        tasks_[id] = std::move(task);
    }
    const int ms = seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000));
    if (ms == 0) {
        QMetaObject::invokeMethod(this, [this, id] { run(id); }, Qt::QueuedConnection);
    } else if (QThread::currentThread() == thread()) {
        startTimerFor(id, ms);
    } else {
        // A timer starts on the thread where it runs.
        QMetaObject::invokeMethod(this, [this, id, ms] { startTimerFor(id, ms); }, Qt::QueuedConnection);
    }
    return id;
}

void QtMainScheduler::startTimerFor(TaskId id, int milliseconds) {
    {
        std::lock_guard lock(mutex_);
        if (!tasks_.contains(id)) return;  // cancelled on the way here
    }
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A coarse timer fires up to 5% before its time; a task that finds
    // itself early arms again, a second wake for one task.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id] { run(id); });
    timers_[id] = timer;
    timer->start(milliseconds);
}

void QtMainScheduler::stopTimerOf(TaskId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();  // may be the timer whose signal runs now
    timers_.erase(it);
}

void QtMainScheduler::cancel(TaskId id) {
    {
        std::lock_guard lock(mutex_);
        tasks_.erase(id);
    }
    // From another thread the timer fires once and finds nothing to run.
    if (QThread::currentThread() == thread()) stopTimerOf(id);
}

void QtMainScheduler::close() {
    std::map<TaskId, std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
    }
    // Destroyed here, outside the lock: a task's captures may post again.
}

void QtMainScheduler::run(TaskId id) {
    stopTimerOf(id);
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        auto it = tasks_.find(id);
        if (it == tasks_.end()) return;
        task = std::move(it->second);
        tasks_.erase(it);
    }
    task();
}

}  // namespace quenby::app
