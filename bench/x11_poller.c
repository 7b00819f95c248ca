/* The baseline of bench/idle_cost.sh: the least a program that follows the
   frontmost window can do, reading _NET_ACTIVE_WINDOW and its title once a
   second. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

static unsigned long readWindow(Display* d, Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0, value = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1)
        value = *(unsigned long*)data;
    if (data) XFree(data);
    return value;
}

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) return 1;
    Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (;;) {
        Window w = readWindow(d, DefaultRootWindow(d), active);
        if (w) {
            Atom type;
            int format;
            unsigned long count = 0, after = 0;
            unsigned char* data = NULL;
            XGetWindowProperty(d, w, name, 0, 256, False, utf8, &type, &format, &count, &after, &data);
            if (data) XFree(data);
        }
        sleep(1);
    }
}
