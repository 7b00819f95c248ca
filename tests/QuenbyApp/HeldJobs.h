#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app::model_testing {

// Holds the model's jobs until the test runs them, in any order.
struct HeldJobs final : Scheduler {
    explicit HeldJobs(const Clock& clock) : clock_(clock) {}
    TaskId post(std::function<void()> task) override {
        tasks.emplace_back(next, std::move(task));
        return next++;
    }
    TaskId postAfter(double, std::function<void()> task, TimerClock) override { return post(std::move(task)); }
    void cancel(TaskId id) override {
        std::erase_if(tasks, [id](const auto& entry) { return entry.first == id; });
    }
    const Clock& clock() const override { return clock_; }
    size_t count() const { return tasks.size(); }
    // Runs the job queued at `index`, the oldest being 0.
    void runAt(size_t index) {
        auto task = std::move(tasks.at(index).second);
        tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(index));
        task();
    }
    void runAll() {
        while (!tasks.empty()) runAt(0);
    }

    const Clock& clock_;
    TaskId next = 1;
    std::vector<std::pair<TaskId, std::function<void()>>> tasks;
};

}  // namespace quenby::app::model_testing
