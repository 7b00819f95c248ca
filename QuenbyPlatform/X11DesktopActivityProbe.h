#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyCore/platform/DesktopActivityProbe.h"
#include "QuenbyCore/platform/Workspace.h"

namespace quenby::platform {

class X11Connection;
class X11Displays;

// The desktop activity from X11: idle time from the SYNC extension's IDLETIME
// counter, mirroring from XRandR, the frontmost application from the
// workspace. A thread of its own keeps the answers on a private connection and
// sleeps until the X server reports something: an alarm when the idle time
// reaches `refreshSeconds` after input (from then on the idle time is exact
// and grows by itself), an alarm at the first input after that, a change of
// the outputs or of the active window. So a desktop nobody touches wakes it
// only at the idle thresholds its observers asked for, and continuous typing
// does not wake it at all. While input goes on the idle time answered is 0
// (the truth is under `refreshSeconds`). Without the IDLETIME counter the
// thread reads the idle time every `refreshSeconds` instead.
// Activations the workspace reports replace the frontmost application at once.
// On a Wayland session, or without an X server, every answer is nullopt and
// nothing is opened. Thread-safe.
class X11DesktopActivityProbe final : public DesktopActivityProbe {
public:
    struct Options {
        double refreshSeconds = 1.0;
        // Whether the session's input and windows can be read through X11.
        bool x11Session = sessionUsesX11();
        // Without RandR events the outputs (for mirroring) are read again after this long.
        double displaysRefreshSeconds = 10.0;
        // Tests: read the idle time every `refreshSeconds` even when the
        // server has the IDLETIME counter.
        bool pollIdleTime = false;
    };

    // `workspace` must outlive the probe. The first answers are read before
    // the constructor returns.
    X11DesktopActivityProbe(Workspace& workspace, Options options);
    explicit X11DesktopActivityProbe(Workspace& workspace);
    // Stops and joins the reading thread.
    ~X11DesktopActivityProbe() override;
    X11DesktopActivityProbe(const X11DesktopActivityProbe&) = delete;
    X11DesktopActivityProbe& operator=(const X11DesktopActivityProbe&) = delete;

    std::optional<double> secondsSinceLastInput() const override;
    std::optional<bool> displayMirroring() const override;
    std::optional<std::string> frontmostBundleIdentifier() const override;
    IdleObserverToken addIdleObserver(double idleSeconds, IdleObserver observer) override;
    void removeIdleObserver(IdleObserverToken token) override;

    // The reading thread's name.
    static constexpr const char* threadName = "activity probe";

    // Whether the X server could be reached.
    bool isConnected() const { return displays_ != nullptr; }
    // Whether the idle time comes from server alarms (false: it is polled).
    bool followsIdleAlarms() const { return idleCounter_ != 0; }

    // False on a Wayland session (XDG_SESSION_TYPE "wayland" or WAYLAND_DISPLAY
    // set: an X server there sees only its own clients) and without DISPLAY.
    static bool sessionUsesX11(const char* display, const char* waylandDisplay, const char* sessionType);
    // The same, from this process's environment.
    static bool sessionUsesX11();

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    struct IdleWatch;

    // Sets up the alarms and event masks on the event connection; false
    // without the IDLETIME counter.
    bool followIdleAlarms();
    void run(std::stop_token stop);
    // Handles what the X server sent on the event connection.
    void drainEvents();
    // Reads the IDLETIME counter (a round trip on the event connection) and
    // takes it as exact when input stopped long enough ago; otherwise input
    // goes on and the settle alarm is armed.
    void settle();
    void armSettleAlarm();
    // Polling: the idle time from the XScreenSaver extension.
    void pollIdle();
    void readDisplays();
    void readFrontmost();
    // The idle time at `at`, from the last reading.
    std::optional<double> idleAt(SteadyTime at) const;
    // Tells observers whose state changed; returns milliseconds until the
    // next threshold is due (-1: none).
    int publish();

    Workspace& workspace_;
    Options options_;
    std::unique_ptr<X11Displays> displays_;
    std::unique_ptr<X11Connection> events_;  // the thread's own (set up before it starts)
    Workspace::ObserverToken activationToken_ = 0;
    unsigned long idleCounter_ = 0;  // XSyncCounter; 0 without one
    unsigned long settleAlarm_ = 0;  // idle time reached refreshSeconds
    unsigned long inputAlarm_ = 0;   // idle time fell below it: input
    int syncEventBase_ = 0;
    int randrEventBase_ = -1;
    unsigned long activeWindowAtom_ = 0;
    WakeFd wake_;  // new observers and the destructor wake the thread
    // Thread state.
    bool displaysDirty_ = false;
    bool frontmostDirty_ = false;
    std::optional<SteadyTime> displaysReadAt_;
    SteadyTime idlePolledAt_;

    mutable std::mutex mutex_;
    // The idle time read at `idleReadAt_`; while `inputGoesOn_` the answer is 0.
    std::optional<double> idle_;
    SteadyTime idleReadAt_;
    bool inputGoesOn_ = false;
    std::optional<bool> mirroring_;
    std::optional<std::string> frontmost_;

    std::mutex observerMutex_;
    std::mutex callMutex_;  // held while observers are called, so removal waits for a call under way
    IdleObserverToken nextObserver_ = 1;
    std::map<IdleObserverToken, std::shared_ptr<IdleWatch>> observers_;
    std::jthread reader_;
};

}  // namespace quenby::platform
