#pragma once

// The frontmost application and its switches. Interfaces and plain records
// only; the Linux implementation reads EWMH (_NET_ACTIVE_WINDOW, _NET_WM_PID,
// WM_CLASS, _GTK_APPLICATION_ID).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenby {

// A running application as the desktop sees it.
struct RunningApplication {
    std::optional<std::string> localizedName;
    int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;  // the desktop-file id, case preserved

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// Implementations are thread-safe. Observers may be called on any thread, one
// activation at a time in the order they happened; a listener that needs the
// main thread moves there itself.
class Workspace {
public:
    using ObserverToken = uint64_t;
    using ActivationObserver = std::function<void(const RunningApplication&)>;

    virtual ~Workspace() = default;

    // The frontmost application now; nullopt when there is none.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // True when no window is active and the desktop itself is in front (an
    // empty desktop): the user is at the computer, with no application to
    // observe. False where that cannot be told.
    virtual bool desktopInFront() const { return false; }

    // Called with the newly activated application until removeActivationObserver(token).
    virtual ObserverToken addActivationObserver(ActivationObserver observer) = 0;
    // Unknown tokens are ignored. After it returns the observer is not called again.
    virtual void removeActivationObserver(ObserverToken token) = 0;
};

}  // namespace quenby
