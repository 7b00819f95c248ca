#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "QuenbyCore/platform/DesktopSession.h"
#include "QuenbyPlatform/LogindSessionMonitor.h"
#include "QuenbyPlatform/X11Displays.h"

namespace quenby::platform {

class X11DisplayPower;

// The desktop session on Linux: logind for sleep, session activity and the
// lock, X11 for the displays and their power state. A thread of its own keeps
// the online displays: it reads the outputs again when XRandR announces a
// change, and the DPMS level every few seconds, since a display going to sleep
// sends no X event (a server without DPMS is never read: its displays never
// sleep). onlineDisplays() answers from that reading without a round trip, so
// the main thread may ask. Thread-safe.
class LinuxDesktopSession final : public DesktopSession {
public:
    // `displays` may be null (no X server): then no display is reported online.
    LinuxDesktopSession(std::unique_ptr<X11Displays> displays, std::optional<std::string> sessionId = std::nullopt,
                        double displayPollSeconds = 5.0);
    ~LinuxDesktopSession() override;

    // Without a logind session (a plain container) the session is reported as
    // on the console and logged in, so it never blocks work by itself.
    std::optional<LoginSessionState> loginSession() const override;
    std::optional<std::vector<DisplayState>> onlineDisplays() const override;
    ObserverToken addObserver(Observer observer) override;
    void removeObserver(ObserverToken token) override;

    const LogindSessionMonitor& logind() const { return *logind_; }
    // The displays thread's name.
    static constexpr const char* threadName = "desktop session";
    X11Displays* displays() const { return displays_.get(); }

private:
    void deliver(DesktopSessionChange change);
    void watchDisplays(std::stop_token stop);
    // Reads the outputs (and the power level) again; returns the change to deliver, if any.
    std::optional<DesktopSessionChange> readDisplays(std::optional<bool> asleep, bool& wasAsleep);

    std::unique_ptr<X11Displays> displays_;
    // Opened before the first reading, so no output change falls between the two.
    std::unique_ptr<X11DisplayPower> power_;
    double pollSeconds_;
    mutable std::mutex displaysMutex_;
    std::optional<std::vector<DisplayState>> online_;  // the last reading
    std::mutex observerMutex_;
    std::mutex deliverMutex_;  // one change at a time, in order
    ObserverToken nextToken_ = 1;
    std::map<ObserverToken, std::shared_ptr<Observer>> observers_;
    std::unique_ptr<LogindSessionMonitor> logind_;
    std::jthread poller_;
};

}  // namespace quenby::platform
