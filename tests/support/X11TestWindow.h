#pragma once

// A plain top-level X11 window owned by the test, with the properties a real
// application sets (WM_CLASS, _NET_WM_NAME, _NET_WM_PID of this process, and
// _GTK_APPLICATION_ID when given). Header-only: only the programs that link
// Xlib include it. Uses $DISPLAY as it is when constructed.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/Subprocess.h"

namespace quenby::testing {

class X11TestWindow {
public:
    X11TestWindow(const char* instance, const char* cls, const char* title, const char* gtkAppId = nullptr) {
        d_ = XOpenDisplay(nullptr);
        if (!d_) return;
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 10, 10, 200, 100, 0, 0, 0xffffff);
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(cls)};
        XSetClassHint(d_, w_, &hint);
        const Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
        XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
        if (gtkAppId)
            XChangeProperty(d_, w_, XInternAtom(d_, "_GTK_APPLICATION_ID", False), utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(gtkAppId), static_cast<int>(strlen(gtkAppId)));
        unsigned long pid = static_cast<unsigned long>(getpid());
        XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        XMapWindow(d_, w_);
        XFlush(d_);
    }
    ~X11TestWindow() {
        if (d_) XCloseDisplay(d_);
    }
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    unsigned long id() const { return w_; }
    // Activates the window through xdotool; returns once it is active.
    void activate() const { runProgram({"timeout", "20", "xdotool", "windowactivate", "--sync", std::to_string(w_)}); }

private:
    Display* d_ = nullptr;
    Window w_ = 0;
};

}  // namespace quenby::testing
