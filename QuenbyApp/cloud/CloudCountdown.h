#pragma once

// The resend wait of a sign-in or security code, in whole seconds, its button
// title, and the one-second tick that redraws it while it is on screen. The
// tick runs on the main scheduler, so tests drive it on virtual time.

#include <functional>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby::app {

// Seconds from `now` until `until`, rounded up, never below 0 (59.2 gives 60,
// 0.4 gives 1, a moment at or after `until` gives 0).
int cloudSecondsUntil(Timestamp until, Timestamp now);

// "获取验证码" when `seconds` is below 1, else the number and " 秒后重发".
std::string cloudCodeButtonTitle(int seconds);

// Calls `tick` every second on `main` from start() until stop() or its
// destruction. Main-thread object; `main` must outlive it.
class CloudCountdownTicker {
public:
    static constexpr double kPeriodSeconds = 1;

    CloudCountdownTicker(Scheduler& main, std::function<void()> tick);
    ~CloudCountdownTicker();
    CloudCountdownTicker(const CloudCountdownTicker&) = delete;
    CloudCountdownTicker& operator=(const CloudCountdownTicker&) = delete;

    // Starts ticking (a running ticker keeps its phase).
    void start();
    void stop();
    bool isRunning() const { return task_.has_value(); }

private:
    void schedule();

    Scheduler& main_;
    std::function<void()> tick_;
    std::optional<TaskId> task_;
};

}  // namespace quenby::app
