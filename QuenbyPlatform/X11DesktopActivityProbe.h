#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "QuenbyCore/platform/DesktopActivityProbe.h"
#include "QuenbyCore/platform/Workspace.h"

namespace quenby::platform {

class X11Displays;

// The desktop activity from X11: idle time from the XScreenSaver extension,
// mirroring from XRandR, the frontmost application from the workspace. A
// thread of its own reads the X server every `refreshSeconds` on a private
// connection and keeps the answers; the queries read them without a round
// trip (the idle time grows with the time since it was read). Activations the
// workspace reports replace the frontmost application at once.
// On a Wayland session, or without an X server, every answer is nullopt and
// nothing is opened. Thread-safe.
class X11DesktopActivityProbe final : public DesktopActivityProbe {
public:
    struct Options {
        double refreshSeconds = 1.0;
        // Whether the session's input and windows can be read through X11.
        bool x11Session = sessionUsesX11();
        // The outputs (for mirroring) change rarely and take several round
        // trips to read: they are read again after this long.
        double displaysRefreshSeconds = 10.0;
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

    // Reads the X server now, on the calling thread. For callers off the main
    // thread that need a fresh answer.
    void refresh();
    // Whether the X server could be reached.
    bool isConnected() const { return displays_ != nullptr; }

    // False on a Wayland session (XDG_SESSION_TYPE "wayland" or WAYLAND_DISPLAY
    // set: an X server there sees only its own clients) and without DISPLAY.
    static bool sessionUsesX11(const char* display, const char* waylandDisplay, const char* sessionType);
    // The same, from this process's environment.
    static bool sessionUsesX11();

private:
    // Reads the idle time and the frontmost application, and the outputs
    // when `displaysToo` or when they were read too long ago.
    void read(bool displaysToo);
    void run(std::stop_token stop);

    Workspace& workspace_;
    Options options_;
    std::unique_ptr<X11Displays> displays_;
    Workspace::ObserverToken activationToken_ = 0;

    mutable std::mutex mutex_;
    std::optional<double> idle_;
    std::chrono::steady_clock::time_point idleReadAt_;
    std::optional<bool> mirroring_;
    std::optional<std::chrono::steady_clock::time_point> displaysReadAt_;  // under readMutex_
    std::optional<std::string> frontmost_;

    std::mutex readMutex_;  // one read of the X server at a time
    std::condition_variable_any stopWait_;
    std::jthread reader_;
};

}  // namespace quenby::platform
