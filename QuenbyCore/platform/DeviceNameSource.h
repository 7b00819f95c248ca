#pragma once

// The computer's user-visible name, sent at sign-in to name this device in the
// account's device list. Interface only; the Linux implementation asks the
// hostname service on the system bus.

#include <optional>
#include <string>

namespace quenby {

class DeviceNameSource {
public:
    virtual ~DeviceNameSource() = default;
    // The name as the system reports it now; none when it reports none.
    // Blocking (it may ask a system service): call off the main thread.
    virtual std::optional<std::string> deviceName() = 0;
};

}  // namespace quenby
