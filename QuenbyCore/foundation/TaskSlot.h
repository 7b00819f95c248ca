#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quenby {

// "Each purpose keeps one running task": starting a task cancels (requests
// stop on) the previous one of the same slot. Tasks run on threads of their
// own and must watch their stop token. Thread-safe.
class TaskSlot {
public:
    using Work = std::function<void(std::stop_token)>;
    TaskSlot() = default;
    ~TaskSlot();  // cancels and joins every task still running
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    // Cancels the current task and starts `work`. `onCancelled`, when given,
    // runs on the task's thread after `work` returns, if the task was cancelled.
    void start(Work work, std::function<void()> onCancelled = {});
    // Requests stop of the current task; does not wait.
    void cancel();
    // True while the latest task has not finished.
    bool isRunning() const;
    // Blocks until every task started so far has finished.
    void waitIdle();

private:
    struct Task {
        std::jthread thread;
        std::shared_ptr<bool> finished;
    };
    void reapFinishedLocked();

    mutable std::mutex mutex_;
    std::list<Task> tasks_;
    std::shared_ptr<bool> latestFinished_;
    std::shared_ptr<std::mutex> stateMutex_ = std::make_shared<std::mutex>();
};

}  // namespace quenby
