#include "QuenbyPlatform/X11ApplicationWindows.h"

#include <X11/Xlib.h>

#include <algorithm>

#include "QuenbyPlatform/X11Connection.h"

namespace quenby::platform {

ApplicationWindow describeWindow(const X11Connection& c, unsigned long window, const DesktopEntryIndex& index) {
    ApplicationWindow out;
    out.windowIdentifier = static_cast<uint32_t>(window);
    out.title = c.textProperty(window, "_NET_WM_NAME");
    if (!out.title) out.title = c.textProperty(window, "WM_NAME");
    const auto identity =
        identifyApplication(index, c.textProperty(window, "_GTK_APPLICATION_ID"), c.windowClass(window));
    out.application.bundleIdentifier = identity.bundleIdentifier;
    out.application.localizedName = identity.name;
    out.application.processIdentifier = static_cast<int32_t>(c.cardinalProperty(window, "_NET_WM_PID").value_or(0));
    return out;
}

std::unique_ptr<X11ApplicationWindows> X11ApplicationWindows::create(DesktopEntryIndex index) {
    return create([index = std::make_shared<const DesktopEntryIndex>(std::move(index))] { return index; });
}

std::unique_ptr<X11ApplicationWindows> X11ApplicationWindows::create(DesktopEntryCatalog& catalog) {
    return create([&catalog] { return catalog.current(); });
}

std::unique_ptr<X11ApplicationWindows> X11ApplicationWindows::create(Entries entries) {
    auto connection = X11Connection::open();
    if (!connection) return nullptr;
    return std::unique_ptr<X11ApplicationWindows>(new X11ApplicationWindows(std::move(connection), std::move(entries)));
}

X11ApplicationWindows::X11ApplicationWindows(std::unique_ptr<X11Connection> connection, Entries entries)
    : connection_(std::move(connection)), entries_(std::move(entries)) {}

X11ApplicationWindows::~X11ApplicationWindows() = default;

std::vector<ApplicationWindow> X11ApplicationWindows::windows() {
    const auto index = entries_();
    std::lock_guard lock(mutex_);
    std::vector<ApplicationWindow> out;
    for (XID w : connection_->windowListProperty(connection_->root(), "_NET_CLIENT_LIST"))
        out.push_back(describeWindow(*connection_, w, *index));
    return out;
}

bool X11ApplicationWindows::activateWindow(uint32_t windowIdentifier) {
    std::lock_guard lock(mutex_);
    const auto managed = connection_->windowListProperty(connection_->root(), "_NET_CLIENT_LIST");
    // Only managed windows: an identifier from elsewhere may name anything.
    if (std::find(managed.begin(), managed.end(), windowIdentifier) == managed.end()) return false;
    return activateLocked(windowIdentifier);
}

bool X11ApplicationWindows::activateApplication(int32_t processIdentifier) {
    std::lock_guard lock(mutex_);
    if (processIdentifier == 0) return false;
    const auto stacking = connection_->windowListProperty(connection_->root(), "_NET_CLIENT_LIST_STACKING");
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {  // top first
        if (connection_->cardinalProperty(*it, "_NET_WM_PID") == static_cast<uint32_t>(processIdentifier))
            return activateLocked(*it);
    }
    return false;
}

bool X11ApplicationWindows::activateLocked(unsigned long window) {
    Display* d = connection_->display();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes)) return false;  // gone meanwhile
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = connection_->atom("_NET_ACTIVE_WINDOW");
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // source: a pager, i.e. the user's request
    e.xclient.data.l[1] = CurrentTime;
    e.xclient.data.l[2] = 0;
    const Status sent = XSendEvent(d, connection_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    return sent != 0;
}

}  // namespace quenby::platform
