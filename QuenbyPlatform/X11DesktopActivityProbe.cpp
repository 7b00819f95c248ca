#include "QuenbyPlatform/X11DesktopActivityProbe.h"

#include <cstdlib>
#include <exception>
#include <string_view>

#include "QuenbyCore/foundation/Log.h"
#include "QuenbyPlatform/X11Displays.h"

namespace quenby::platform {

namespace {
bool isSet(const char* value) { return value && *value; }
}  // namespace

bool X11DesktopActivityProbe::sessionUsesX11(const char* display, const char* waylandDisplay,
                                             const char* sessionType) {
    if (!isSet(display)) return false;
    if (isSet(waylandDisplay)) return false;
    return !(isSet(sessionType) && std::string_view(sessionType) == "wayland");
}

bool X11DesktopActivityProbe::sessionUsesX11() {
    return sessionUsesX11(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
}

X11DesktopActivityProbe::X11DesktopActivityProbe(Workspace& workspace, Options options)
    : workspace_(workspace), options_(options) {
    if (!options_.x11Session) return;
    displays_ = X11Displays::open();
    if (!displays_) return;
    activationToken_ = workspace_.addActivationObserver([this](const RunningApplication& app) {
        std::lock_guard lock(mutex_);
        frontmost_ = app.bundleIdentifier;
    });
    // The first answers are there before anyone asks; the thread keeps them fresh.
    read(true);
    reader_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

X11DesktopActivityProbe::X11DesktopActivityProbe(Workspace& workspace)
    : X11DesktopActivityProbe(workspace, Options{}) {}

X11DesktopActivityProbe::~X11DesktopActivityProbe() {
    if (activationToken_) workspace_.removeActivationObserver(activationToken_);
    reader_.request_stop();
    if (reader_.joinable()) reader_.join();
}

void X11DesktopActivityProbe::run(std::stop_token stop) {
    const auto period = std::chrono::duration<double>(options_.refreshSeconds);
    std::mutex waitMutex;
    while (!stop.stop_requested()) {
        {
            // Sleeps a period, woken early only to stop.
            std::unique_lock lock(waitMutex);
            stopWait_.wait_for(lock, stop, period, [] { return false; });
        }
        if (stop.stop_requested()) break;
        try {
            read(false);
        } catch (const std::exception& e) {
            // The last answers stay; the next period tries again.
            static const Logger log("delivery");
            log.error(std::string("Desktop activity could not be read: ") + e.what());
        }
    }
}

void X11DesktopActivityProbe::read(bool displaysToo) {
    if (!displays_) return;
    std::lock_guard readLock(readMutex_);
    const auto idle = displays_->secondsSinceLastInput();
    const auto readAt = std::chrono::steady_clock::now();
    const bool readDisplays =
        displaysToo || !displaysReadAt_ ||
        std::chrono::duration<double>(readAt - *displaysReadAt_).count() >= options_.displaysRefreshSeconds;
    // A failed output query is unknown, not "no mirroring".
    std::optional<bool> mirroring;
    if (readDisplays) {
        if (displays_->onlineDisplays()) mirroring = displays_->hasMirroredDisplays();
        displaysReadAt_ = readAt;
    }
    const auto front = workspace_.frontmostApplication();
    std::lock_guard lock(mutex_);
    idle_ = idle;
    idleReadAt_ = readAt;
    if (readDisplays) mirroring_ = mirroring;
    frontmost_ = front ? front->bundleIdentifier : std::nullopt;
}

void X11DesktopActivityProbe::refresh() { read(true); }

std::optional<double> X11DesktopActivityProbe::secondsSinceLastInput() const {
    std::lock_guard lock(mutex_);
    if (!idle_) return std::nullopt;
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - idleReadAt_;
    return *idle_ + since.count();
}

std::optional<bool> X11DesktopActivityProbe::displayMirroring() const {
    std::lock_guard lock(mutex_);
    return mirroring_;
}

std::optional<std::string> X11DesktopActivityProbe::frontmostBundleIdentifier() const {
    std::lock_guard lock(mutex_);
    return frontmost_;
}

}  // namespace quenby::platform
