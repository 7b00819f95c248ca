#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace quenby {

// A named queue that runs its work items one at a time, in order, on a thread
// of its own. Thread-safe.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();  // finishes queued work, then stops the thread
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return name_; }
    void async(std::function<void()> work);

    // Runs `work` on the queue and returns its result (exceptions propagate).
    // Must not be called from the queue itself.
    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        std::packaged_task<R()> task(std::forward<F>(work));
        auto future = task.get_future();
        async([&task] { task(); });
        return future.get();
    }

    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run(std::stop_token stop);

    std::string name_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> items_;
    std::jthread thread_;
};

}  // namespace quenby
