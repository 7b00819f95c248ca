#pragma once

// Pauses of background work that a stop request ends at once: the system form
// waits on the monotonic clock; the manual form moves a ManualClock on by the
// pause at once and remembers every pause, so tests never wait.

#include <functional>
#include <mutex>
#include <stop_token>
#include <vector>

#include "QuenbyCore/foundation/Clock.h"

namespace quenby {

// Thread-safe.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Waits `seconds`. Throws CancellationError when `stop` is triggered
    // before or during the wait.
    virtual void sleep(double seconds, std::stop_token stop) = 0;
};

class SystemSleeper final : public Sleeper {
public:
    void sleep(double seconds, std::stop_token stop) override;
    // The process-wide instance.
    static SystemSleeper& shared();
};

class ManualSleeper final : public Sleeper {
public:
    // `clock` outlives the sleeper.
    explicit ManualSleeper(ManualClock& clock) : clock_(clock) {}

    // Runs the hook with the pause (a test may trigger the stop there), then
    // throws CancellationError when stopped, else records the pause and
    // advances the clock by it.
    void sleep(double seconds, std::stop_token stop) override;
    // Runs before every pause, on the sleeping thread.
    void onSleep(std::function<void(double seconds)> hook);
    // The pauses taken, in order.
    std::vector<double> waits() const;

private:
    ManualClock& clock_;
    mutable std::mutex mutex_;
    std::function<void(double)> hook_;
    std::vector<double> waits_;
};

}  // namespace quenby
