#pragma once

// Another X client on the test's display: it presses keys through XTest, as a
// user's keyboard would, and grabs keys for itself, as another application
// holding a shortcut would.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <initializer_list>
#include <string>

namespace quenby::testing {

class XTestClient {
public:
    explicit XTestClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~XTestClient() {
        if (display_) XCloseDisplay(display_);
    }
    XTestClient(const XTestClient&) = delete;
    XTestClient& operator=(const XTestClient&) = delete;
    bool connected() const { return display_ != nullptr; }

    void down(KeySym sym) { key(sym, True); }
    void up(KeySym sym) { key(sym, False); }
    // Presses and releases `sym` with `modifiers` held.
    void chord(std::initializer_list<KeySym> modifiers, KeySym sym) {
        for (KeySym m : modifiers) down(m);
        down(sym);
        up(sym);
        for (KeySym m : modifiers) up(m);
    }
    void grab(KeySym sym, unsigned modifiers) {
        XGrabKey(display_, XKeysymToKeycode(display_, sym), modifiers, DefaultRootWindow(display_), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(display_, False);
    }
    void ungrab(KeySym sym, unsigned modifiers) {
        XUngrabKey(display_, XKeysymToKeycode(display_, sym), modifiers, DefaultRootWindow(display_));
        XSync(display_, False);
    }
    // Repeats after 10 ms, every 10 ms.
    void fastAutoRepeat() {
        XAutoRepeatOn(display_);
        XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, 10, 10);
        XSync(display_, False);
    }
    unsigned lockedModifiers() {
        XkbStateRec state{};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        return state.locked_mods;
    }
    // Key presses this client received through its own grabs.
    int receivedPresses() {
        XSync(display_, False);  // what the server sent before is queued now
        int count = 0;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == KeyPress) ++count;
        }
        return count;
    }

private:
    void key(KeySym sym, Bool press) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), press, CurrentTime);
        XSync(display_, False);  // the server has handled it before the test goes on
    }
    Display* display_;
};

}  // namespace quenby::testing
