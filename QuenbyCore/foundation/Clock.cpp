#include "QuenbyCore/foundation/Clock.h"

#include <time.h>

namespace quenby {

namespace {
int64_t clockMicros(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}
}  // namespace

Timestamp SystemClock::now() const { return Timestamp::fromMicroseconds(clockMicros(CLOCK_REALTIME)); }

// CLOCK_MONOTONIC stops while the system is suspended, like the uptime the
// usage sampler compares wall time against.
double SystemClock::uptime() const { return static_cast<double>(clockMicros(CLOCK_MONOTONIC)) / 1e6; }

SystemClock& SystemClock::shared() {
    // Never destroyed: threads still running while the process exits (the
    // accessibility event thread) read it after static destruction began.
    static SystemClock* const clock = new SystemClock();
    return *clock;
}

Timestamp ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

double ManualClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

void ManualClock::set(Timestamp t) {
    std::lock_guard lock(mutex_);
    now_ = t;
}

void ManualClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    now_ = now_.addingSeconds(seconds);
    uptime_ += seconds;
}

void ManualClock::advanceWallOnly(double seconds) {
    std::lock_guard lock(mutex_);
    now_ = now_.addingSeconds(seconds);
}

}  // namespace quenby
