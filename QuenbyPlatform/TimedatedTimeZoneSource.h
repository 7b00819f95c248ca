#pragma once

// The system's time zone as timedated (org.freedesktop.timedate1 on the system
// bus) announces it: its Timezone property is read once the source listens
// and again from every PropertiesChanged signal. Runs one bus connection on a
// thread of its own; the listener is called on that thread. Thread-safe.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "QuenbyCore/platform/TimeZoneSource.h"

namespace quenby::platform {

class TimedatedTimeZoneSource final : public TimeZoneSource {
public:
    TimedatedTimeZoneSource() = default;
    // Stops and joins the thread; no report follows.
    ~TimedatedTimeZoneSource() override;
    TimedatedTimeZoneSource(const TimedatedTimeZoneSource&) = delete;
    TimedatedTimeZoneSource& operator=(const TimedatedTimeZoneSource&) = delete;

    // Starts the thread and returns at once (the bus is reached there); true
    // unless already started. Without a system bus or timedated the thread
    // ends quietly and nothing is reported.
    bool start(Listener listener) override;

    // Blocks until the thread listens for changes or gave up; whether it listens.
    bool waitUntilListening() const;

private:
    void run(std::stop_token stop);
    void report(const std::string& zone);
    void finishSetup(bool listening);

    Listener listener_;
    mutable std::mutex mutex_;
    mutable std::condition_variable readyChanged_;
    bool ready_ = false;
    bool listening_ = false;
    std::jthread thread_;
};

}  // namespace quenby::platform
