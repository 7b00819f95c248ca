#include "QuenbyPlatform/X11Workspace.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <vector>

#include "QuenbyCore/foundation/WakeFd.h"
#include "QuenbyPlatform/X11ApplicationWindows.h"
#include "QuenbyPlatform/X11Connection.h"

namespace quenby::platform {

std::unique_ptr<X11Workspace> X11Workspace::create(DesktopEntryIndex index, std::optional<OwnApplication> own) {
    auto query = X11Connection::open();
    auto watch = X11Connection::open();
    if (!query || !watch) return nullptr;
    return std::unique_ptr<X11Workspace>(new X11Workspace(std::move(query), std::move(watch), std::move(index), std::move(own)));
}

X11Workspace::X11Workspace(std::unique_ptr<X11Connection> query, std::unique_ptr<X11Connection> watch,
                           DesktopEntryIndex index, std::optional<OwnApplication> own)
    : query_(std::move(query)), watch_(std::move(watch)), index_(std::move(index)), own_(std::move(own)) {
    activeAtom_ = watch_->atom("_NET_ACTIVE_WINDOW");
    ewmh_ = watch_->windowProperty(watch_->root(), "_NET_SUPPORTING_WM_CHECK").has_value();
    XSelectInput(watch_->display(), watch_->root(), PropertyChangeMask);
    XFlush(watch_->display());
    XSelectInput(query_->display(), query_->root(), PropertyChangeMask);
    XFlush(query_->display());
    // The application active now is read before the thread starts, so a switch
    // made right after construction is reported as a change.
    std::optional<RunningApplication> initial;
    if (auto w = readActiveWindow(*watch_)) initial = w->application;
    thread_ = std::jthread([this, initial](std::stop_token stop) { this->watch(stop, initial); });
}

X11Workspace::~X11Workspace() {
    thread_.request_stop();  // wakes the thread's poll
    if (thread_.joinable()) thread_.join();
}

bool X11Workspace::drainActiveWindowChanges(const X11Connection& c) const {
    Display* d = c.display();
    bool changed = false;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == PropertyNotify && e.xproperty.atom == activeAtom_) changed = true;
    }
    return changed;
}

std::optional<X11Workspace::ActiveWindow> X11Workspace::readActiveWindow(const X11Connection& c) const {
    Display* d = c.display();
    std::optional<XID> window = c.windowProperty(c.root(), "_NET_ACTIVE_WINDOW");
    if (!window) {
        // No EWMH window manager: walk up from the focus to a window with a class.
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        while (focus != 0 && focus != PointerRoot && focus != c.root()) {
            if (c.windowClass(focus)) {
                window = focus;
                break;
            }
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(d, focus, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            focus = parent;
        }
    }
    if (!window) return std::nullopt;
    ActiveWindow out = describeWindow(c, *window, index_);
    if (own_ && out.application.processIdentifier == own_->processIdentifier) {
        out.application.bundleIdentifier = own_->bundleIdentifier;
        out.application.localizedName = own_->name;
    }
    if (!out.application.bundleIdentifier && out.application.processIdentifier == 0) return std::nullopt;
    return out;
}

std::optional<X11Workspace::ActiveWindow> X11Workspace::activeWindow() const {
    std::lock_guard lock(queryMutex_);
    return readActiveWindow(*query_);
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    std::lock_guard lock(queryMutex_);
    // Asked every second by the main thread: re-read only when the active
    // window changed (or, without a window manager, always).
    if (drainActiveWindowChanges(*query_) || !ewmh_) frontmost_.reset();
    if (frontmost_) return *frontmost_;
    auto w = readActiveWindow(*query_);
    if (!w) return std::nullopt;  // read again next time: a new window may not be described yet
    frontmost_ = w->application;
    return *frontmost_;
}

bool X11Workspace::desktopInFront() const {
    // Without a window manager nothing says whether a window is in front.
    if (!ewmh_) return false;
    std::lock_guard lock(queryMutex_);
    if (drainActiveWindowChanges(*query_)) frontmost_.reset();
    if (frontmost_) return false;
    // None, never set, or a window the manager no longer manages (some keep
    // naming the closed window last focused): no window is active.
    const auto active = query_->windowListProperty(query_->root(), "_NET_ACTIVE_WINDOW");
    if (active.empty() || active.front() == 0) return true;
    const auto clients = query_->windowListProperty(query_->root(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), active.front()) == clients.end();
}

Workspace::ObserverToken X11Workspace::addActivationObserver(ActivationObserver observer) {
    std::lock_guard lock(observerMutex_);
    const auto token = nextToken_++;
    observers_.emplace(token, std::make_shared<ActivationObserver>(std::move(observer)));
    return token;
}

void X11Workspace::removeActivationObserver(ObserverToken token) {
    std::lock_guard lock(observerMutex_);
    observers_.erase(token);
}

void X11Workspace::watch(std::stop_token stop, std::optional<RunningApplication> last) {
    // Without an EWMH window manager there is no property to watch; the focus
    // is re-read every second instead. With one, the thread sleeps until the
    // server sends something or the destructor wakes it.
    const WakeFd wake(stop);
    while (!stop.stop_requested()) {
        bool changed = drainActiveWindowChanges(*watch_);
        // The server went away: its descriptor would wake this loop for ever.
        if (watch_->lost()) break;
        if (!changed) {
            pollfd fds[2] = {{watch_->fd(), POLLIN, 0}, {wake.fd(), POLLIN, 0}};
            ::poll(fds, wake.fd() >= 0 ? 2 : 1, ewmh_ && wake.fd() >= 0 ? -1 : 1000);
            if (stop.stop_requested()) break;
            changed = drainActiveWindowChanges(*watch_) || !ewmh_;
        }
        if (!changed) continue;
        std::optional<RunningApplication> now;
        if (auto w = readActiveWindow(*watch_)) now = w->application;
        if (now == last) continue;
        // Nothing active is remembered too, so coming back to the same
        // application (after a minimize, or a click on the bare desktop) counts.
        last = now;
        if (!now) continue;
        std::vector<std::shared_ptr<ActivationObserver>> observers;
        {
            std::lock_guard lock(observerMutex_);
            for (const auto& [t, o] : observers_) observers.push_back(o);
        }
        for (const auto& o : observers) (*o)(*now);
    }
}

}  // namespace quenby::platform
