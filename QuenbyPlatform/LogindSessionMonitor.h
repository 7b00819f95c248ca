#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "QuenbyCore/platform/DesktopSession.h"

namespace quenby::platform {

// The login session as logind reports it over the system bus: sleep and wake
// (PrepareForSleep), the session's Active property and its LockedHint (plus
// the Lock/Unlock signals). Runs one bus connection on a thread of its own.
// Thread-safe.
class LogindSessionMonitor {
public:
    using Listener = std::function<void(DesktopSessionChange)>;

    // `sessionId` absent: $XDG_SESSION_ID, else the session of this process.
    // Never throws: without logind or without a session the monitor reports
    // nothing and `hasSession()` is false.
    explicit LogindSessionMonitor(Listener listener, std::optional<std::string> sessionId = std::nullopt);
    ~LogindSessionMonitor();
    LogindSessionMonitor(const LogindSessionMonitor&) = delete;
    LogindSessionMonitor& operator=(const LogindSessionMonitor&) = delete;

    // False when no logind session was found (a plain container); `reason()` says why.
    bool hasSession() const;
    std::string reason() const;
    // The session's current state, kept up to date from the bus.
    LoginSessionState state() const;
    bool isLocked() const;
    // Blocks until the monitor finished connecting (or gave up).
    void waitUntilReady() const;

private:
    struct Bus;
    void run(std::stop_token stop);

    Listener listener_;
    std::optional<std::string> requestedSession_;
    mutable std::mutex mutex_;
    mutable std::condition_variable readyChanged_;
    bool ready_ = false;
    bool hasSession_ = false;
    std::string reason_;
    bool active_ = false;
    bool locked_ = false;
    std::string sessionState_;
    std::jthread thread_;
};

}  // namespace quenby::platform
