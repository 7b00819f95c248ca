#pragma once

// When to try a bus again that keeps failing: the first retry a second after
// the first failure, each wait twice the one before up to a minute, and the
// first wait again once a connection is up. A run of failures is logged once
// when it begins and once when it ends, never per try. Plain C++: the timer
// is the caller's (GLib's on the AT-SPI thread, virtual time in tests). Not
// thread-safe: one thread drives it.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quenby::platform::atspi {

class BusReconnectBackoff {
public:
    static constexpr std::chrono::milliseconds kFirstWait{1'000};
    static constexpr std::chrono::milliseconds kLongestWait{60'000};

    // Runs `task` once after `wait`.
    using Schedule = std::function<void(std::chrono::milliseconds wait, std::function<void()> task)>;

    // `what` names the bus in the log; `retry` is the next try, run through `schedule`.
    BusReconnectBackoff(std::string what, Schedule schedule, std::function<void()> retry);
    BusReconnectBackoff(const BusReconnectBackoff&) = delete;
    BusReconnectBackoff& operator=(const BusReconnectBackoff&) = delete;

    // A try failed (`reason` is logged with the first failure of a run): the
    // next one is scheduled after the current wait, which then doubles. While
    // a try is scheduled already, nothing more is.
    void failed(std::string_view reason);
    // A connection is up: waits start again from the first.
    void succeeded();

    bool retryScheduled() const { return scheduled_; }
    std::chrono::milliseconds nextWait() const { return wait_; }

private:
    std::string what_;
    Schedule schedule_;
    std::function<void()> retry_;
    std::chrono::milliseconds wait_ = kFirstWait;
    bool failing_ = false;
    bool scheduled_ = false;
};

}  // namespace quenby::platform::atspi
