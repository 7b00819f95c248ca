#pragma once

#include <atomic>
#include <mutex>

#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

// Where time comes from. Thread-safe.
class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time.
    virtual Timestamp now() const = 0;
    // Seconds since boot that do not advance while the system sleeps.
    virtual double uptime() const = 0;
};

class SystemClock final : public Clock {
public:
    Timestamp now() const override;
    double uptime() const override;
    // The process-wide instance.
    static SystemClock& shared();
};

// A clock that only moves when told to; tests use it with ManualScheduler.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Timestamp start = Timestamp::fromWholeUnixSeconds(1'741'080'000), double uptime = 1000.0)
        : now_(start), uptime_(uptime) {}
    Timestamp now() const override;
    double uptime() const override;
    void set(Timestamp t);
    // Moves both wall time and uptime forward.
    void advance(double seconds);
    // Moves only wall time, as a system sleep does.
    void advanceWallOnly(double seconds);

private:
    mutable std::mutex mutex_;
    Timestamp now_;
    double uptime_;
};

}  // namespace quenby
