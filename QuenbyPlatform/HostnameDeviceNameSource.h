#pragma once

// The device name the user gave this computer: hostnamed's PrettyHostname
// (org.freedesktop.hostname1 on the system bus), else the kernel's host name.
// Each call opens its own short bus connection; thread-safe.

#include <optional>
#include <string>

#include "QuenbyCore/platform/DeviceNameSource.h"

namespace quenby::platform {

class HostnameDeviceNameSource final : public DeviceNameSource {
public:
    std::optional<std::string> deviceName() override;

    // PrettyHostname alone; none without a bus, without hostnamed, or when it is empty.
    static std::optional<std::string> prettyHostname();
    // gethostname(); none when it fails or is empty.
    static std::optional<std::string> hostName();
};

}  // namespace quenby::platform
