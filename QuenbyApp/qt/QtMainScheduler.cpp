#include "QuenbyApp/qt/QtMainScheduler.h"

#include <QMetaObject>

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
    // Hop to the scheduler's thread first, so a timer is started where it runs.
    QMetaObject::invokeMethod(
        this, [this, id, ms] { QTimer::singleShot(ms, this, [this, id] { run(id); }); }, Qt::QueuedConnection);
    return id;
}

void QtMainScheduler::cancel(TaskId id) {
    std::lock_guard lock(mutex_);
    tasks_.erase(id);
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
