#include "QuenbyPlatform/X11Displays.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <algorithm>
#include <set>
#include <utility>

#include "QuenbyPlatform/X11Connection.h"

namespace quenby::platform {

std::unique_ptr<X11Displays> X11Displays::open() {
    auto c = X11Connection::open();
    if (!c) return nullptr;
    return std::unique_ptr<X11Displays>(new X11Displays(std::move(c)));
}

X11Displays::X11Displays(std::unique_ptr<X11Connection> c) : connection_(std::move(c)) {}
X11Displays::~X11Displays() = default;

namespace {
struct Output {
    uint32_t id;
    RRCrtc crtc;
    int x, y;
};

std::optional<std::vector<Output>> activeOutputs(const X11Connection& c) {
    Display* d = c.display();
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(d, &eventBase, &errorBase)) return std::nullopt;
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, c.root());
    if (!res) return std::nullopt;
    std::vector<Output> out;
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(d, res, res->outputs[i]);
        if (!info) continue;
        if (info->connection == RR_Connected && info->crtc != 0) {
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, info->crtc);
            if (crtc) {
                if (crtc->mode != 0) out.push_back({static_cast<uint32_t>(res->outputs[i]), info->crtc, crtc->x, crtc->y});
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return out;
}

bool dpmsAsleep(Display* d) {
    int eventBase = 0, errorBase = 0;
    if (!DPMSQueryExtension(d, &eventBase, &errorBase) || !DPMSCapable(d)) return false;
    CARD16 level = 0;
    BOOL enabled = False;
    if (!DPMSInfo(d, &level, &enabled) || !enabled) return false;
    return level != DPMSModeOn;
}
}  // namespace

std::optional<std::vector<DisplayState>> X11Displays::onlineDisplays() const {
    std::lock_guard lock(mutex_);
    auto outputs = activeOutputs(*connection_);
    if (!outputs) return std::nullopt;
    const bool asleep = dpmsAsleep(connection_->display());
    std::vector<DisplayState> out;
    for (const auto& o : *outputs) out.push_back({o.id, asleep});
    return out;
}

bool X11Displays::displaysAsleep() const {
    std::lock_guard lock(mutex_);
    return dpmsAsleep(connection_->display());
}

bool X11Displays::anyMirrored(const std::vector<OutputPlacement>& outputs) {
    std::set<unsigned long> crtcs;
    std::set<std::pair<int, int>> origins;
    const std::size_t inspected = std::min(outputs.size(), kMaxInspectedDisplays);
    for (std::size_t i = 0; i < inspected; ++i) {
        if (!crtcs.insert(outputs[i].crtc).second) return true;
        if (!origins.insert({outputs[i].x, outputs[i].y}).second) return true;
    }
    return false;
}

bool X11Displays::hasMirroredDisplays() const {
    std::lock_guard lock(mutex_);
    auto outputs = activeOutputs(*connection_);
    if (!outputs) return false;
    std::vector<OutputPlacement> placements;
    placements.reserve(outputs->size());
    for (const auto& o : *outputs) placements.push_back({static_cast<unsigned long>(o.crtc), o.x, o.y});
    return anyMirrored(placements);
}

std::optional<double> X11Displays::secondsSinceLastInput() const {
    std::lock_guard lock(mutex_);
    Display* d = connection_->display();
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(d, &eventBase, &errorBase)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return std::nullopt;
    std::optional<double> out;
    if (XScreenSaverQueryInfo(d, connection_->root(), info)) out = static_cast<double>(info->idle) / 1000.0;
    XFree(info);
    return out;
}

}  // namespace quenby::platform
