#pragma once

// The test's thread playing the main thread: tasks posted from any thread wait
// here until the test runs them. Delays are not kept (a delayed task is queued
// like any other) and cancelling does nothing; for code that only hops to the
// main thread. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::testing {

class MainThreadQueue final : public Scheduler {
public:
    TaskId post(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        posted_.notify_all();
        return ++lastId_;
    }
    TaskId postAfter(double, std::function<void()> task, TimerClock) override { return post(std::move(task)); }
    void cancel(TaskId) override {}
    const Clock& clock() const override { return SystemClock::shared(); }

    // Runs posted tasks on this thread until `done` holds or `seconds` pass
    // without it; answers `done`.
    bool runUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                if (!posted_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return done();
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
        return true;
    }
    // Runs what is queued now.
    void runPending() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex_);
            now.swap(tasks_);
        }
        for (auto& task : now) task();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    TaskId lastId_ = 0;
};

}  // namespace quenby::testing
