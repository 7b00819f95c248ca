#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
typedef unsigned long XID;

namespace quenby::platform {

// One private Xlib connection. Errors of requests on windows that vanished
// meanwhile are ignored instead of ending the process, and so is the loss of
// the server: Xlib would otherwise call exit() on whichever thread met the
// broken connection. Not thread-safe: each thread keeps its own connection.
class X11Connection {
public:
    // nullptr when no X server is reachable ($DISPLAY unset, Wayland-only session).
    static std::unique_ptr<X11Connection> open(const char* displayName = nullptr);

    // Called on the thread that met a broken connection, once per
    // connection, when the X server has gone away. Replaces an earlier handler; empty removes it. Thread-safe.
    static void setServerLossHandler(std::function<void()> handler);
    // A display this program did not open (the toolkit's): its loss calls the
    // same handler, once, instead of Xlib's exit(), which would run static
    // destructors beside live threads. The display stays the opener's.
    static void reportLossOf(Display* display);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return display_; }
    // The server went away under this connection: every request fails at once
    // from now on, and its descriptor stays readable; loops waiting on it stop.
    bool lost() const { return lost_.load(); }
    XID root() const;
    int fd() const;
    unsigned long atom(const char* name) const;

    // Typed property reads; nullopt when absent or of another type.
    std::optional<XID> windowProperty(XID window, const char* name) const;
    // A list of windows (_NET_CLIENT_LIST); empty when absent.
    std::vector<XID> windowListProperty(XID window, const char* name) const;
    std::optional<uint32_t> cardinalProperty(XID window, const char* name) const;
    // UTF8_STRING, or STRING for the legacy names.
    std::optional<std::string> textProperty(XID window, const char* name) const;
    // WM_CLASS as (instance, class).
    std::optional<std::pair<std::string, std::string>> windowClass(XID window) const;

private:
    explicit X11Connection(Display* d) : display_(d) {}
    Display* display_;
    std::atomic<bool> lost_{false};
};

}  // namespace quenby::platform
