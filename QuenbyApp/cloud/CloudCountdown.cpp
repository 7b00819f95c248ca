#include "QuenbyApp/cloud/CloudCountdown.h"

#include <cmath>
#include <utility>

namespace quenby::app {

int cloudSecondsUntil(Timestamp until, Timestamp now) {
    const int64_t micros = until.microseconds() - now.microseconds();
    if (micros <= 0) return 0;
    // Whole microseconds rounded up to whole seconds, free of floating error.
    return static_cast<int>((micros + 999'999) / 1'000'000);
}

std::string cloudCodeButtonTitle(int seconds) {
    if (seconds < 1) return "获取验证码";
    return std::to_string(seconds) + " 秒后重发";
}

CloudCountdownTicker::CloudCountdownTicker(Scheduler& main, std::function<void()> tick)
    : main_(main), tick_(std::move(tick)) {}

CloudCountdownTicker::~CloudCountdownTicker() { stop(); }

void CloudCountdownTicker::start() {
    if (!task_) schedule();
}

void CloudCountdownTicker::stop() {
    if (task_) main_.cancel(*task_);
    task_.reset();
}

void CloudCountdownTicker::schedule() {
    // The task is cancelled before this object goes, so `this` is valid when it runs.
    task_ = main_.postAfter(kPeriodSeconds, [this] {
        task_.reset();
        schedule();
        if (tick_) tick_();
    });
}

}  // namespace quenby::app
