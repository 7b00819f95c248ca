#include "QuenbyCore/delivery/WorkSessionMonitor.h"

#include <cmath>
#include <utility>

#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"

namespace quenby {

WorkSessionMonitor::WorkSessionMonitor(Scheduler& mainThread, const DesktopActivityProbe& probe,
                                       std::function<bool()> isDesktopAvailable, Callbacks callbacks,
                                       NotificationCenter& center, std::string availabilityNotification)
    : mainThread_(mainThread),
      probe_(probe),
      isDesktopAvailable_(std::move(isDesktopAvailable)),
      callbacks_(std::move(callbacks)),
      center_(center),
      availabilityNotification_(std::move(availabilityNotification)),
      self_(std::make_shared<WorkSessionMonitor*>(this)) {}

WorkSessionMonitor::~WorkSessionMonitor() {
    availabilityObserver_.reset();
    cancelTimers();
    self_.reset();
}

void WorkSessionMonitor::start() {
    if (started_) return;
    started_ = true;
    std::weak_ptr<WorkSessionMonitor*> weak = self_;
    Scheduler* mainThread = &mainThread_;
    availabilityObserver_ = center_.addObserver(availabilityNotification_, [weak, mainThread](const Notification&) {
        // Posted from wherever the change was announced; sampled on the main thread.
        mainThread->post([weak] {
            if (auto self = weak.lock()) (*self)->sample((*self)->mainThread_.clock().now());
        });
    });
    sample(mainThread_.clock().now());
    if (started_) schedulePoll();
}

void WorkSessionMonitor::schedulePoll() {
    std::weak_ptr<WorkSessionMonitor*> weak = self_;
    // Loose by half a period either way, so the poll shares a wake-up with
    // other periodic work of the thread (the capture's usage sample).
    pollingTask_ = mainThread_.postAfterWithLeeway(samplingPeriod, samplingPeriod / 2, [weak] {
        auto self = weak.lock();
        if (!self) return;
        WorkSessionMonitor& monitor = **self;
        monitor.pollingTask_.reset();
        if (!monitor.started_) return;
        monitor.sample(monitor.mainThread_.clock().now());
        if (monitor.started_ && !monitor.pollingTask_) monitor.schedulePoll();
    });
}

void WorkSessionMonitor::cancelTimers() {
    if (pollingTask_) mainThread_.cancel(*pollingTask_);
    if (graceTask_) mainThread_.cancel(*graceTask_);
    pollingTask_.reset();
    graceTask_.reset();
}

void WorkSessionMonitor::stop(bool notifyUnavailable) {
    cancelTimers();
    availabilityObserver_.reset();
    started_ = false;
    gate_ = WorkSessionReturnGate();
    lastAvailability_.reset();
    lastReturnReady_.reset();
    if (callbacks_.onUsageSample) callbacks_.onUsageSample(mainThread_.clock().now(), std::nullopt, false);
    if (notifyUnavailable && callbacks_.onAvailabilityChanged) callbacks_.onAvailabilityChanged(false);
    if (callbacks_.onReturnReadyChanged) callbacks_.onReturnReadyChanged(false);
}

std::optional<double> WorkSessionMonitor::idleReading() const {
    const auto idle = probe_.secondsSinceLastInput();
    if (!idle || !std::isfinite(*idle) || *idle < 0 || *idle > maximumIdleReading) return std::nullopt;
    return idle;
}

void WorkSessionMonitor::sample(Timestamp now) {
    if (!started_) return;
    const bool available = isDesktopAvailable_();
    const auto idle = idleReading();
    gate_.observe(available, idle, now);
    const std::optional<Timestamp> lastInputAt =
        idle ? std::optional<Timestamp>(now.addingSeconds(-*idle)) : std::nullopt;

    // A callback may stop the monitor; nothing more is reported after that.
    if (lastAvailability_ != available) {
        lastAvailability_ = available;
        if (callbacks_.onAvailabilityChanged) callbacks_.onAvailabilityChanged(available);
        if (!started_) return;
    }
    const bool ready = gate_.isReady(now);
    if (callbacks_.onUsageSample) callbacks_.onUsageSample(now, lastInputAt, available && ready);
    if (!started_) return;
    if (const auto absence = gate_.takeResume(now)) {
        if (callbacks_.onResume) callbacks_.onResume(*absence);
        if (!started_) return;
    }
    if (lastReturnReady_ != ready) {
        lastReturnReady_ = ready;
        if (callbacks_.onReturnReadyChanged) callbacks_.onReturnReadyChanged(ready);
        if (!started_) return;
    }
    if (lastInputAt && ready && callbacks_.onActivitySample) {
        callbacks_.onActivitySample(*lastInputAt);
        if (!started_) return;
    }

    if (graceTask_) mainThread_.cancel(*graceTask_);
    graceTask_.reset();
    const auto grace = gate_.remainingGrace(now);
    if (grace && *grace > 0) {
        std::weak_ptr<WorkSessionMonitor*> weak = self_;
        graceTask_ = mainThread_.postAfter(*grace, [weak] {
            auto self = weak.lock();
            if (!self) return;
            WorkSessionMonitor& monitor = **self;
            monitor.graceTask_.reset();
            monitor.sample(monitor.mainThread_.clock().now());
        });
    }
}

bool WorkSessionMonitor::isReadyForReturn(Timestamp now) const {
    return started_ && isDesktopAvailable_() && gate_.isReady(now);
}

std::optional<SingleReminderDeliveryPolicy::Activity> WorkSessionMonitor::deliveryActivity(Timestamp now) const {
    if (!started_) return std::nullopt;
    return SingleReminderDeliveryPolicy::Activity{now, idleReading(), isDesktopAvailable_(), gate_.availableSince()};
}

std::optional<std::string> WorkSessionMonitor::proactiveDenial(const std::optional<ProactiveReminderPermit>& permit,
                                                               Timestamp now) const {
    const auto activity = deliveryActivity(now);
    const auto mirroring = probe_.displayMirroring();
    std::optional<Timestamp> lastInputAt;
    if (activity && activity->idleDuration) lastInputAt = now.addingSeconds(-*activity->idleDuration);
    const auto foreground = probe_.frontmostBundleIdentifier();
    const bool desktopReady = activity && activity->sessionIsActive && gate_.isReady(now);
    return ProactiveReminderPolicy::contextDenial(permit, now, lastInputAt, foreground, desktopReady, mirroring);
}

}  // namespace quenby
