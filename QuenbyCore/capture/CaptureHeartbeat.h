#pragma once

// The capture loop's pacing: when the last captures ran, how far apart
// scheduled captures must be, when an adaptive heartbeat capture is due (its
// interval backs off while heartbeats find nothing new), and the tick that
// samples usage and may start that capture. The tick runs on whole seconds
// after its previous one (the first one second after restart()), armed only
// for a second at which something may be due.
//
// Threading: confined to the main thread (the Scheduler given); the tick and
// the outlook it reads run there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby {

class CaptureHeartbeat {
public:
    // What, besides the pacing, decides the next tick; read whenever it is rearmed.
    struct Outlook {
        // Usage is sampled now (running, no panel of the program's own open).
        bool sampling = false;
        std::optional<Timestamp> lastPulse;
        // A heartbeat capture may start: capture enabled, none waiting, the
        // frontmost application allowed.
        bool mayCapture = false;
        std::optional<std::string> activeBundleIdentifier;
        Timestamp lastInteractionAt;
    };

    CaptureHeartbeat(Scheduler& mainThread, std::function<Outlook()> outlook, std::function<void()> tick);
    // Cancels the armed tick.
    ~CaptureHeartbeat();
    CaptureHeartbeat(const CaptureHeartbeat&) = delete;
    CaptureHeartbeat& operator=(const CaptureHeartbeat&) = delete;

    // Cancels the armed tick; the next is counted from now.
    void restart();
    // Cancels the armed tick, leaving when the last one ran.
    void cancel();
    // Arms the tick for the next second at which a usage pulse or a heartbeat
    // capture may be due, unless one is armed for that second or earlier.
    // Called whenever what decides it changes; a tick that finds nothing due
    // does nothing, so arming too early is harmless and too late is not.
    void reschedule();
    // reschedule() after the last interaction moved from `previous` to a later
    // time, skipped when that cannot bring the armed tick earlier.
    void rescheduleAfterInteraction(Timestamp previous);

    // Whether a heartbeat capture is due at `at` for the active application,
    // counted from the later of the last capture and the last heartbeat.
    bool captureIsDueAt(Timestamp at, const std::optional<std::string>& activeBundleIdentifier,
                        Timestamp lastInteractionAt) const;
    // Seconds a scheduled capture at `at` must still wait to keep the minimum
    // interval after the last capture; none when it may run.
    std::optional<double> waitBeforeCapture(Timestamp at) const;

    void noteCapture(Timestamp at) { lastCaptureAt_ = at; }
    void noteHeartbeat(Timestamp at) { lastHeartbeatAt_ = at; }
    // A heartbeat found nothing new: the next comes later, never beyond the idle interval.
    void backOff();
    // Something changed: heartbeats come at their plain interval again.
    void resetBackoff() { backoff_ = 1; }

private:
    std::optional<int64_t> secondsToNextTick() const;
    // The first whole second after the last tick that is not past.
    int64_t firstTickSecond() const;
    void arm(Timestamp due);

    Scheduler& mainThread_;
    std::function<Outlook()> outlook_;
    std::function<void()> tick_;
    std::optional<TaskId> timer_;
    // The last tick (or restart), and when the timer is armed for.
    Timestamp tickAt_;
    std::optional<Timestamp> armedFor_;
    std::optional<Timestamp> lastCaptureAt_;
    std::optional<Timestamp> lastHeartbeatAt_;
    // Multiplies the heartbeat interval: doubled by each heartbeat that found
    // nothing new, back to 1 by an event or an activation.
    double backoff_ = 1;
    // Timer callbacks hold its token: it is retired first in the destructor.
    OwnerGuard alive_;
};

}  // namespace quenby
