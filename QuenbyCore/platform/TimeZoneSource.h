#pragma once

// Tells the program when the system's time zone changes, so that local-day
// rules follow the user while the program runs. Interface only; the Linux
// implementation listens to timedated on the system bus.

#include <functional>
#include <string>

namespace quenby {

class TimeZoneSource {
public:
    // Receives the new zone's identifier, on the source's own thread.
    using Listener = std::function<void(const std::string& identifier)>;

    virtual ~TimeZoneSource() = default;
    // Begins listening; reports every later change to `listener`. False when
    // there is nothing to listen to (no bus, no timedated); nothing is
    // reported then. Does nothing when already started.
    virtual bool start(Listener listener) = 0;
};

}  // namespace quenby
