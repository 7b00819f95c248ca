#pragma once

// The managed windows of the X11 desktop from EWMH: _NET_CLIENT_LIST on the
// root window, each window's _NET_WM_PID, WM_CLASS, _GTK_APPLICATION_ID and
// title, the application id following identifyApplication(). Activation is
// the EWMH _NET_ACTIVE_WINDOW client message, sent as a pager would so that
// the window manager honours it. One private connection under a mutex:
// thread-safe, and every call is a round trip, never for the main thread.

#include <functional>
#include <memory>
#include <mutex>

#include "QuenbyCore/platform/ApplicationWindows.h"
#include "QuenbyPlatform/DesktopEntryCatalog.h"
#include "QuenbyPlatform/DesktopEntryIndex.h"

namespace quenby::platform {

class X11Connection;

// The window's title (_NET_WM_NAME, else WM_NAME) and application.
ApplicationWindow describeWindow(const X11Connection& c, unsigned long window, const DesktopEntryIndex& index);

class X11ApplicationWindows final : public ApplicationWindows {
public:
    // The installed entries that name each window's application, as of each call.
    using Entries = std::function<std::shared_ptr<const DesktopEntryIndex>()>;

    // nullptr when no X server is reachable. The first form keeps `index`; the
    // second asks the catalog (which must outlive the object) at each listing.
    static std::unique_ptr<X11ApplicationWindows> create(DesktopEntryIndex index);
    static std::unique_ptr<X11ApplicationWindows> create(DesktopEntryCatalog& catalog);
    ~X11ApplicationWindows() override;
    X11ApplicationWindows(const X11ApplicationWindows&) = delete;
    X11ApplicationWindows& operator=(const X11ApplicationWindows&) = delete;

    std::vector<ApplicationWindow> windows() override;
    bool activateWindow(uint32_t windowIdentifier) override;
    // The process's window highest in _NET_CLIENT_LIST_STACKING.
    bool activateApplication(int32_t processIdentifier) override;

private:
    static std::unique_ptr<X11ApplicationWindows> create(Entries entries);
    X11ApplicationWindows(std::unique_ptr<X11Connection> connection, Entries entries);
    bool activateLocked(unsigned long window);

    std::mutex mutex_;
    std::unique_ptr<X11Connection> connection_;
    Entries entries_;
};

}  // namespace quenby::platform
