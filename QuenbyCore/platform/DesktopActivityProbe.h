#pragma once

// What the delivery side asks of the desktop before a card may interrupt the
// user: how long ago the last keyboard or pointer input happened, whether a
// display is mirrored (a presentation may be running), and which application
// is in front. Interface only; the Linux implementation sits on X11.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quenby {

// Implementations are thread-safe and answer from state kept up to date off
// the calling thread: no call waits for the desktop, so the main thread may
// ask as often as it likes. Every answer is nullopt when the desktop cannot
// tell (no X server, a Wayland session, a failed query).
class DesktopActivityProbe {
public:
    using IdleObserverToken = uint64_t;
    // true: the idle time reached the observer's threshold; false: input came
    // back after that.
    using IdleObserver = std::function<void(bool idle)>;

    virtual ~DesktopActivityProbe() = default;

    // Seconds since the last keyboard or pointer input of the session.
    virtual std::optional<double> secondsSinceLastInput() const = 0;
    // True when a display shows the same picture as another.
    virtual std::optional<bool> displayMirroring() const = 0;
    // The bundle identifier (desktop-file id) of the frontmost application.
    virtual std::optional<std::string> frontmostBundleIdentifier() const = 0;

    // Tells `observer` when the idle time reaches `idleSeconds` and when input
    // comes back after that, so that a caller waiting for either needs no
    // timer of its own. Called on a thread of the probe, so an observer only
    // hands the news on (posts it to its own thread); it neither adds nor
    // removes observers. Once removal returns the observer is not called any
    // more. An unknown idle time counts as not idle.
    virtual IdleObserverToken addIdleObserver(double idleSeconds, IdleObserver observer) = 0;
    virtual void removeIdleObserver(IdleObserverToken token) = 0;
};

}  // namespace quenby
