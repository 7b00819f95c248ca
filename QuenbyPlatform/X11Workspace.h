#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "QuenbyCore/platform/ApplicationWindows.h"
#include "QuenbyCore/platform/Workspace.h"
#include "QuenbyPlatform/DesktopEntryIndex.h"

namespace quenby::platform {

class X11Connection;

// The frontmost application from EWMH: _NET_ACTIVE_WINDOW on the root window,
// falling back to the input focus when no EWMH window manager runs. The
// application id follows identifyApplication(). Activations are watched on a
// thread of its own, which sleeps until the property changes, and reported
// when the active application changes. frontmostApplication() answers from
// what was read last unless the property changed since (no round trip to the
// X server while the same window stays active). Thread-safe.
class X11Workspace final : public Workspace {
public:
    // This program's own identity: its windows are reported as this
    // application whatever their class says, so its privacy rules apply to it.
    struct OwnApplication {
        int32_t processIdentifier = 0;
        std::string bundleIdentifier;
        std::string name;
    };

    using ActiveWindow = ApplicationWindow;

    // nullptr when no X server is reachable.
    static std::unique_ptr<X11Workspace> create(DesktopEntryIndex index = DesktopEntryIndex::loadFromSystem(),
                                                std::optional<OwnApplication> own = std::nullopt);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() const override;
    // The window manager runs and no window it manages is active.
    bool desktopInFront() const override;
    ObserverToken addActivationObserver(ActivationObserver observer) override;
    void removeActivationObserver(ObserverToken token) override;

    // The active top-level window with its title (_NET_WM_NAME, else WM_NAME).
    std::optional<ActiveWindow> activeWindow() const;

private:
    X11Workspace(std::unique_ptr<X11Connection> query, std::unique_ptr<X11Connection> watch, DesktopEntryIndex index,
                 std::optional<OwnApplication> own);
    std::optional<ActiveWindow> readActiveWindow(const X11Connection& c) const;
    void watch(std::stop_token stop, std::optional<RunningApplication> last);
    // Whether a PropertyNotify of the active window arrived on `c` (reads only
    // what is already there, never waits).
    bool drainActiveWindowChanges(const X11Connection& c) const;

    mutable std::mutex queryMutex_;
    std::unique_ptr<X11Connection> query_;
    unsigned long activeAtom_ = 0;
    bool ewmh_ = false;
    // What the query connection read last; valid while no change was seen.
    mutable std::optional<RunningApplication> frontmost_;
    std::unique_ptr<X11Connection> watch_;
    DesktopEntryIndex index_;
    std::optional<OwnApplication> own_;

    std::mutex observerMutex_;
    ObserverToken nextToken_ = 1;
    std::map<ObserverToken, std::shared_ptr<ActivationObserver>> observers_;
    std::jthread thread_;
};

}  // namespace quenby::platform
