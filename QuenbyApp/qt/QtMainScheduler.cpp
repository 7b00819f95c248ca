#include "QuenbyApp/qt/QtMainScheduler.h"

#include <QMetaObject>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quenby::app {

namespace {

std::chrono::nanoseconds nanoseconds(double seconds) {
    return std::chrono::nanoseconds(seconds <= 0 ? 0 : static_cast<int64_t>(std::ceil(seconds * 1e9)));
}

}  // namespace

QtMainScheduler::QtMainScheduler(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

TaskId QtMainScheduler::post(std::function<void()> task) { return postAfter(0, std::move(task)); }

TaskId QtMainScheduler::postAfter(double seconds, std::function<void()> task, TimerClock) {
    return add(seconds, 0, std::move(task));
}

TaskId QtMainScheduler::postAfterWithLeeway(double seconds, double leeway, std::function<void()> task, TimerClock) {
    return add(seconds, leeway, std::move(task));
}

TaskId QtMainScheduler::add(double seconds, double leeway, std::function<void()> task) {
    const auto delay = nanoseconds(seconds);
    TaskId id = 0;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        if (closed_) return id;  // `task` is destroyed on return, outside the lock
        tasks_[id] = std::move(task);
        if (delay.count() > 0) delayed_[id] = {std::chrono::steady_clock::now() + delay, nanoseconds(leeway)};
    }
    if (delay.count() == 0) {
        QMetaObject::invokeMethod(this, [this, id] { run(id); }, Qt::QueuedConnection);
    } else if (QThread::currentThread() == thread()) {
        rearm();
    } else if (!rearmPosted_.exchange(true)) {
        // A timer starts on the thread where it runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                rearmPosted_ = false;
                rearm();
            },
            Qt::QueuedConnection);
    }
    return id;
}

std::optional<QtMainScheduler::Instant> QtMainScheduler::nextWakeLocked() const {
    std::vector<Instant> firm;
    for (const auto& [id, delayed] : delayed_)
        if (delayed.leeway.count() == 0) firm.push_back(delayed.due);
    std::sort(firm.begin(), firm.end());
    std::optional<Instant> wake;
    if (!firm.empty()) wake = firm.front();
    for (const auto& [id, delayed] : delayed_) {
        if (delayed.leeway.count() == 0) continue;
        // A firm task due within the leeway takes this one along.
        auto it = std::lower_bound(firm.begin(), firm.end(), delayed.due - delayed.leeway);
        if (it != firm.end() && *it <= delayed.due + delayed.leeway) continue;
        if (!wake || delayed.due < *wake) wake = delayed.due;
    }
    return wake;
}

std::optional<double> QtMainScheduler::secondsToNextWake() const {
    std::lock_guard lock(mutex_);
    const auto wake = nextWakeLocked();
    if (!wake) return std::nullopt;
    return std::chrono::duration<double>(*wake - std::chrono::steady_clock::now()).count();
}

void QtMainScheduler::rearm() {
    std::optional<Instant> wake;
    {
        std::lock_guard lock(mutex_);
        wake = nextWakeLocked();
    }
    if (!wake) {
        timer_.stop();
        armedFor_.reset();
        return;
    }
    if (timer_.isActive() && armedFor_ == wake) return;
    // Rounded up: a precise timer never fires before its time, so neither
    // does a task.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*wake - std::chrono::steady_clock::now());
    timer_.start(static_cast<int>(std::max<int64_t>(0, rest.count())), Qt::PreciseTimer, this);
    armedFor_ = wake;
}

void QtMainScheduler::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    timer_.stop();
    armedFor_.reset();
    const auto now = std::chrono::steady_clock::now();
    // Taken out of the waiting ones first: the timer then follows only what
    // is left, also while a task runs a nested event loop (a dialog).
    std::vector<std::pair<Instant, TaskId>> due;
    {
        std::lock_guard lock(mutex_);
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            if (it->second.due - it->second.leeway <= now) {
                due.emplace_back(it->second.due, it->first);
                it = delayed_.erase(it);
            } else {
                ++it;
            }
        }
    }
    rearm();
    std::sort(due.begin(), due.end());
    for (const auto& [at, id] : due) run(id);
}

void QtMainScheduler::cancel(TaskId id) {
    {
        std::lock_guard lock(mutex_);
        tasks_.erase(id);
        delayed_.erase(id);
    }
    // From another thread the timer may fire once and find nothing to run.
    if (QThread::currentThread() == thread()) rearm();
}

void QtMainScheduler::close() {
    std::map<TaskId, std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(tasks_);
        delayed_.clear();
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
