#pragma once

// The top-level windows of the desktop's running applications, and bringing
// one to the front. Interfaces and plain records only; the Linux
// implementation reads EWMH (_NET_CLIENT_LIST, _NET_WM_PID, WM_CLASS,
// _NET_WM_NAME) and activates with a _NET_ACTIVE_WINDOW message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/platform/Workspace.h"

namespace quenby {

// One managed top-level window and the application it belongs to.
struct ApplicationWindow {
    uint32_t windowIdentifier = 0;
    std::optional<std::string> title;
    RunningApplication application;

    friend bool operator==(const ApplicationWindow&, const ApplicationWindow&) = default;
};

// Implementations are thread-safe. Every call may make a round trip to the
// display server, so none belongs on the main thread.
class ApplicationWindows {
public:
    virtual ~ApplicationWindows() = default;

    // The managed windows, in the order the desktop lists them.
    virtual std::vector<ApplicationWindow> windows() = 0;

    // Asks the window manager to raise and focus the window (restoring it when
    // minimized). False when the window is gone or the request could not be sent.
    virtual bool activateWindow(uint32_t windowIdentifier) = 0;

    // Brings the process's frontmost window to the front. False when it has no
    // managed window or the request could not be sent.
    virtual bool activateApplication(int32_t processIdentifier) = 0;
};

}  // namespace quenby
