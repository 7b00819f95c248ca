#include "QuenbyCore/foundation/Sleeper.h"

#include <chrono>
#include <condition_variable>

#include "QuenbyCore/foundation/Cancellation.h"

namespace quenby {

void SystemSleeper::sleep(double seconds, std::stop_token stop) {
    if (stop.stop_requested()) throw CancellationError();
    // steady_clock is the monotonic clock: a change of the wall clock neither
    // shortens nor stretches the pause.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_until(lock, stop, deadline, [] { return false; });
    if (stop.stop_requested()) throw CancellationError();
}

SystemSleeper& SystemSleeper::shared() {
    static SystemSleeper sleeper;
    return sleeper;
}

void ManualSleeper::sleep(double seconds, std::stop_token stop) {
    std::function<void(double)> hook;
    {
        std::lock_guard lock(mutex_);
        hook = hook_;
    }
    if (hook) hook(seconds);
    if (stop.stop_requested()) throw CancellationError();
    {
        std::lock_guard lock(mutex_);
        waits_.push_back(seconds);
    }
    clock_.advance(seconds);
}

void ManualSleeper::onSleep(std::function<void(double)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<double> ManualSleeper::waits() const {
    std::lock_guard lock(mutex_);
    return waits_;
}

}  // namespace quenby
