#pragma once

// Whether the user is at the desk: samples the desktop's availability and the
// input idle time every 5 seconds (give or take half of that, to share the
// main thread's wake-ups) and on every availability change, feeds
// each sample to the return gate and reports what it sees through five
// callbacks. It also answers the delivery side's direct questions: may a
// return briefing be shown, what does the activity look like for the
// single-reminder timing, and does the desktop still allow a proactive card.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QuenbyCore/activework/model/recommendations/ProactiveReminderPermit.h"
#include "QuenbyCore/delivery/SingleReminderDeliveryPolicy.h"
#include "QuenbyCore/delivery/WorkSessionReturnGate.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/DesktopActivityProbe.h"

namespace quenby {

// Main thread only: every function, every callback and every timer runs on
// `mainThread`, whose wall timers keep counting through a system suspend.
// `probe`, `mainThread` and `center` must outlive the monitor. Not copyable.
class WorkSessionMonitor {
public:
    static constexpr double samplingPeriod = 5;
    static constexpr double maximumIdleReading = 2'592'000;  // 30 days

    struct Callbacks {
        // The length of the absence that just ended, in seconds.
        std::function<void(double)> onResume;
        // The last input time, for every valid reading while ready.
        std::function<void(Timestamp)> onActivitySample;
        // (sample time, last input time or none, available and ready).
        std::function<void(Timestamp, std::optional<Timestamp>, bool)> onUsageSample;
        std::function<void(bool)> onAvailabilityChanged;
        std::function<void(bool)> onReturnReadyChanged;
    };

    // `isDesktopAvailable` answers whether the desktop is available for
    // unattended work now (no sleep, display sleep, inactive session or
    // lock) without waiting on the desktop, since it runs on the main thread;
    // `availabilityNotification` is what `center` posts when that changes.
    // Nothing is observed or sampled before start().
    WorkSessionMonitor(Scheduler& mainThread, const DesktopActivityProbe& probe,
                       std::function<bool()> isDesktopAvailable, Callbacks callbacks,
                       NotificationCenter& center = NotificationCenter::shared(),
                       std::string availabilityNotification = notifications::automaticWorkAvailabilityChanged);
    // Cancels both timers and stops observing; calls no callback.
    ~WorkSessionMonitor();
    WorkSessionMonitor(const WorkSessionMonitor&) = delete;
    WorkSessionMonitor& operator=(const WorkSessionMonitor&) = delete;

    // Observes availability changes, samples at once and then every 5
    // seconds. Does nothing while started.
    void start();
    // Stops observing and sampling and forgets every state; then reports a
    // usage sample with no input, availability false when `notifyUnavailable`,
    // and readiness false.
    void stop(bool notifyUnavailable);
    bool isStarted() const { return started_; }

    // Started, the desktop available now, and available for 3 seconds at `now`.
    bool isReadyForReturn(Timestamp now) const;
    // The activity at `now` with a fresh idle reading; none when not started.
    std::optional<SingleReminderDeliveryPolicy::Activity> deliveryActivity(Timestamp now) const;
    // Why the desktop context does not allow a proactive card carrying
    // `permit` (ProactiveReminderPolicy::contextDenial); none when it does.
    std::optional<std::string> proactiveDenial(const std::optional<ProactiveReminderPermit>& permit,
                                               Timestamp now) const;

    const WorkSessionReturnGate& gate() const { return gate_; }

private:
    void sample(Timestamp now);
    void schedulePoll();
    void cancelTimers();
    // A reading within the valid range, else none.
    std::optional<double> idleReading() const;

    Scheduler& mainThread_;
    const DesktopActivityProbe& probe_;
    std::function<bool()> isDesktopAvailable_;
    Callbacks callbacks_;
    NotificationCenter& center_;
    std::string availabilityNotification_;

    WorkSessionReturnGate gate_;
    std::optional<TaskId> pollingTask_;
    std::optional<TaskId> graceTask_;
    NotificationCenter::Subscription availabilityObserver_;
    std::optional<bool> lastAvailability_;
    std::optional<bool> lastReturnReady_;
    bool started_ = false;
    // Tasks and observers hold this weakly, so none acts on a destroyed monitor.
    std::shared_ptr<WorkSessionMonitor*> self_;
};

}  // namespace quenby
