#include "QuenbyCore/foundation/SerialQueue.h"

#ifdef __linux__
#include <pthread.h>
#endif

namespace quenby {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

SerialQueue::~SerialQueue() {
    thread_.request_stop();
    wake_.notify_all();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::run(std::stop_token stop) {
#ifdef __linux__
    // The label's last part names the thread in top and profiles (15 bytes at most).
    const auto dot = name_.rfind('.');
    pthread_setname_np(pthread_self(), name_.substr(dot == std::string::npos ? 0 : dot + 1, 15).c_str());
#endif
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, stop, [this] { return !items_.empty(); });
        // Work queued before the stop still runs, so callers waiting in sync() return.
        if (items_.empty()) return;
        auto work = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace quenby
