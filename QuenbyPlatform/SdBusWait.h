#pragma once

// Sleeps until an sd-bus connection has something to process, its next
// time-out is due or `wakeFd` (a WakeFd) is signalled.

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

namespace quenby::platform {

inline void waitForBus(sd_bus* bus, int wakeFd) {
    const int events = sd_bus_get_events(bus);
    if (events < 0) return;
    int timeoutMs = -1;
    uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const uint64_t nowUs =
            static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
        timeoutMs = until <= nowUs ? 0 : static_cast<int>(std::min<uint64_t>((until - nowUs + 999) / 1000, INT32_MAX));
    }
    pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(events), 0}, {wakeFd, POLLIN, 0}};
    ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
}

}  // namespace quenby::platform
