#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "QuenbyCore/platform/DesktopSession.h"

namespace quenby::platform {

class X11Connection;

// Displays from XRandR (connected outputs driving a CRTC) with their DPMS
// power state, mirroring, and the input idle time from the XScreenSaver
// extension. Thread-safe (one private connection behind a mutex).
class X11Displays {
public:
    // nullptr when no X server is reachable.
    static std::unique_ptr<X11Displays> open();
    ~X11Displays();

    // The online displays; nullopt when XRandR cannot be queried.
    std::optional<std::vector<DisplayState>> onlineDisplays() const;
    // True when the displays are powered down (DPMS standby, suspend or off).
    bool displaysAsleep() const;
    // True when two online outputs show the same picture (same CRTC or same origin).
    bool hasMirroredDisplays() const;

    // Like the display list the delivery side was built around, mirroring looks
    // at the first 16 active outputs only.
    static constexpr std::size_t kMaxInspectedDisplays = 16;
    struct OutputPlacement {
        unsigned long crtc = 0;
        int x = 0;
        int y = 0;
    };
    // True when two of the first kMaxInspectedDisplays outputs share a CRTC or an origin.
    static bool anyMirrored(const std::vector<OutputPlacement>& outputs);
    // Seconds since the last keyboard or pointer input of the X session.
    std::optional<double> secondsSinceLastInput() const;

private:
    explicit X11Displays(std::unique_ptr<X11Connection> c);
    mutable std::mutex mutex_;
    std::unique_ptr<X11Connection> connection_;
};

}  // namespace quenby::platform
