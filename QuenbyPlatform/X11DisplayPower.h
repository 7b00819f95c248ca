#pragma once

#include <memory>

namespace quenby::platform {

class X11Connection;

// What the desktop session's thread watches of the displays, on an X
// connection of its own: the DPMS power level, which the X server announces
// by no event (a level forced by a client or reached by the server's own
// time-outs is seen only when read), and XRandR's events for output and CRTC
// changes, so the outputs need reading only when one arrives. Not
// thread-safe: one thread uses it.
class X11DisplayPower {
public:
    // nullptr when no X server is reachable.
    static std::unique_ptr<X11DisplayPower> open();
    ~X11DisplayPower();
    X11DisplayPower(const X11DisplayPower&) = delete;
    X11DisplayPower& operator=(const X11DisplayPower&) = delete;

    // Whether the server can power its displays down (DPMS present and
    // capable); asked once when opened. Without it the displays never sleep.
    bool hasPowerLevels() const { return dpms_; }
    // True when the displays are in DPMS standby, suspend or off; one round
    // trip. False without power levels or with DPMS disabled.
    bool displaysAsleep() const;

    // Whether output changes arrive as events (XRandR present).
    bool followsOutputChanges() const { return randrEventBase_ >= 0; }
    // The connection's descriptor, readable when the server sent something.
    int fd() const;
    // Takes what the server sent, queued or waiting on the descriptor, without
    // blocking; true when an output, CRTC or screen change was among it.
    bool takeOutputChanges();
    // The server went away under the connection: nothing more will arrive.
    bool lost() const;

private:
    explicit X11DisplayPower(std::unique_ptr<X11Connection> connection);
    std::unique_ptr<X11Connection> connection_;
    bool dpms_ = false;
    int randrEventBase_ = -1;
};

}  // namespace quenby::platform
