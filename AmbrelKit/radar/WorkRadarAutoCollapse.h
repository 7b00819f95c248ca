#pragma once

// Folding an idle work radar back to the capsule: the user's delay (a number
// of seconds from a fixed list, 0 for never), the pure countdown rule, and the
// monitor that watches the pointer, menus, popups, child windows and the
// setting for the radar's window and calls back once the delay has elapsed.
// Main thread only.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"

class QWidget;

namespace ambrel {

struct WorkRadarAutoCollapseDelay {
    static constexpr const char* defaultsKey = "ambrel.workRadarAutoCollapseDelay";
    static constexpr int minimumSeconds = 15;
    static constexpr int maximumSeconds = 1800;

    int rawValue = 30;  // seconds; 0 means never

    static constexpr WorkRadarAutoCollapseDelay never() { return {0}; }
    static constexpr WorkRadarAutoCollapseDelay fifteenSeconds() { return {15}; }
    static constexpr WorkRadarAutoCollapseDelay thirtySeconds() { return {30}; }
    static constexpr WorkRadarAutoCollapseDelay oneMinute() { return {60}; }
    static constexpr WorkRadarAutoCollapseDelay defaultValue() { return {30}; }
    // The 17 choices: never, 15 s, 30 s, 1 to 10 minutes, 15, 20, 25 and 30 minutes.
    static const std::vector<WorkRadarAutoCollapseDelay>& options();

    bool isNever() const { return rawValue == 0; }
    std::string title() const;
    // Absent or negative: 30 s; 0: never; else clamped into 15...1800 and
    // moved to the nearest option (a tie takes the larger).
    static WorkRadarAutoCollapseDelay resolved(std::optional<int64_t> seconds);
    // The index among the options; 2 (30 s) for a value that is none.
    double sliderPosition() const;
    static WorkRadarAutoCollapseDelay fromSliderPosition(double position);
    // Only a stored number counts; anything else reads as the default.
    static WorkRadarAutoCollapseDelay read(const quenby::Preferences& defaults);

    friend bool operator==(const WorkRadarAutoCollapseDelay&, const WorkRadarAutoCollapseDelay&) = default;
};

// The countdown: a deadline once counting may start, kept while it may go on
// (later updates do not restart it), dropped when it may not or the delay changed.
struct WorkRadarAutoCollapseClock {
    std::optional<WorkRadarAutoCollapseDelay> delay;
    std::optional<double> deadline;  // seconds on the main scheduler's clock

    void update(WorkRadarAutoCollapseDelay newDelay, bool canCountDown, double now);
};

class WorkRadarAutoCollapseMonitor final : public QObject {
    Q_OBJECT

public:
    // `view` is the panel's content; its window is the radar window. Reads the
    // delay from `defaults` and follows its changes.
    WorkRadarAutoCollapseMonitor(QWidget* view, quenby::Preferences& defaults, quenby::Scheduler& main,
                                 std::function<bool()> isEligible, std::function<void()> collapse);
    ~WorkRadarAutoCollapseMonitor() override;

    // Re-evaluates everything and arms, keeps or cancels the deadline.
    void update();
    bool sessionAvailable = true;

    // What tests look at.
    bool isTracking() const { return tracking_; }
    bool isPointerInside() const { return pointerInside_; }
    const WorkRadarAutoCollapseClock& clock() const { return clock_; }
    bool hasScheduledDeadline() const { return scheduledDeadline_.has_value(); }
    size_t interactionCount() const { return interactions_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double now() const;
    void cancelDeadline();
    void deadlineReached(uint64_t generation);
    bool hasVisibleChildWindow() const;

    QPointer<QWidget> view_;
    quenby::Preferences& defaults_;
    quenby::Scheduler& main_;
    std::function<bool()> isEligible_;
    std::function<void()> collapse_;
    WorkRadarAutoCollapseClock clock_;
    bool tracking_ = false;
    bool pointerInside_ = false;
    std::set<const QObject*> interactions_;
    uint64_t observerToken_ = 0;
    std::optional<quenby::TaskId> deadlineTask_;
    std::optional<double> scheduledDeadline_;
    uint64_t generation_ = 0;
    quenby::OwnerGuard alive_;
};

}  // namespace ambrel
