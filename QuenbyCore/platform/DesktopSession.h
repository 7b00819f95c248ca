#pragma once

// The desktop session as the engine needs it: sleep and wake, display sleep,
// whether the login session is active or locked, and a live probe of the
// console session and the displays. Interfaces and plain records only; the
// Linux implementation sits on logind and X11 (DPMS, XRandR).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quenby {

// A change reported by the session. The blocker pairs (sleep/wake, display
// sleep/wake, resign/become active, lock/unlock) are reported as they happen;
// `displayConfigurationChanged` only asks listeners to look again.
enum class DesktopSessionChange {
    willSleep,
    didWake,
    displaysDidSleep,
    displaysDidWake,
    sessionDidResignActive,
    sessionDidBecomeActive,
    screenLocked,
    screenUnlocked,
    displayConfigurationChanged,
};

// What the current login session says of itself. An absent entry means the
// session did not report it (which counts as "no").
struct LoginSessionState {
    std::optional<bool> onConsole;  // the session owns the seat's console
    std::optional<bool> loginDone;  // the user finished logging in

    friend bool operator==(const LoginSessionState&, const LoginSessionState&) = default;
};

// One online display.
struct DisplayState {
    uint32_t identifier = 0;
    bool asleep = false;

    friend bool operator==(const DisplayState&, const DisplayState&) = default;
};

// Implementations are thread-safe. Observers may be called on any thread, one
// change at a time and in the order the changes happened; a listener that
// needs the main thread moves there itself.
class DesktopSession {
public:
    using ObserverToken = uint64_t;
    using Observer = std::function<void(DesktopSessionChange)>;

    virtual ~DesktopSession() = default;

    // The current login session, probed now; nullopt when it cannot be obtained.
    virtual std::optional<LoginSessionState> loginSession() const = 0;
    // The online displays, probed now; nullopt when the query fails.
    virtual std::optional<std::vector<DisplayState>> onlineDisplays() const = 0;

    // Registers `observer` until removeObserver(token).
    virtual ObserverToken addObserver(Observer observer) = 0;
    // Unknown tokens are ignored. After it returns the observer is not called again.
    virtual void removeObserver(ObserverToken token) = 0;
};

}  // namespace quenby
