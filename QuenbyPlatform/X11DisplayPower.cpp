#include "QuenbyPlatform/X11DisplayPower.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>

#include "QuenbyPlatform/X11Connection.h"

namespace quenby::platform {

std::unique_ptr<X11DisplayPower> X11DisplayPower::open() {
    auto c = X11Connection::open();
    if (!c) return nullptr;
    return std::unique_ptr<X11DisplayPower>(new X11DisplayPower(std::move(c)));
}

X11DisplayPower::X11DisplayPower(std::unique_ptr<X11Connection> connection) : connection_(std::move(connection)) {
    Display* d = connection_->display();
    int eventBase = 0, errorBase = 0;
    dpms_ = DPMSQueryExtension(d, &eventBase, &errorBase) && DPMSCapable(d);
    if (XRRQueryExtension(d, &randrEventBase_, &errorBase)) {
        XRRSelectInput(d, connection_->root(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        XFlush(d);
    } else {
        randrEventBase_ = -1;
    }
}

X11DisplayPower::~X11DisplayPower() = default;

bool X11DisplayPower::displaysAsleep() const {
    if (!dpms_) return false;
    CARD16 level = 0;
    BOOL enabled = False;
    if (!DPMSInfo(connection_->display(), &level, &enabled) || !enabled) return false;
    return level != DPMSModeOn;
}

int X11DisplayPower::fd() const { return connection_->fd(); }

bool X11DisplayPower::takeOutputChanges() {
    Display* d = connection_->display();
    bool changed = false;
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (randrEventBase_ < 0) continue;
        if (e.type == randrEventBase_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&e);
            changed = true;
        } else if (e.type == randrEventBase_ + RRNotify) {
            changed = true;
        }
    }
    return changed;
}

bool X11DisplayPower::lost() const { return connection_->lost(); }

}  // namespace quenby::platform
