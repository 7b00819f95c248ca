#pragma once

// One purpose's delayed action on the main thread's scheduler: arming it
// cancels whatever was armed before, so each purpose has at most one pending
// action. Delays run on the clock that keeps counting through a suspend.
// Main thread only. The pending action dies with the timer, so an owner that
// is destroyed is never called back.

#include <functional>
#include <memory>
#include <optional>

#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

class AmbrelPanelTimer {
public:
    explicit AmbrelPanelTimer(quenby::Scheduler& scheduler) : scheduler_(scheduler) {}
    ~AmbrelPanelTimer() { cancel(); }
    AmbrelPanelTimer(const AmbrelPanelTimer&) = delete;
    AmbrelPanelTimer& operator=(const AmbrelPanelTimer&) = delete;

    // Cancels the pending action and runs `action` after `seconds` (a
    // negative delay counts as none).
    void arm(double seconds, std::function<void()> action);
    void cancel();
    bool isArmed() const { return task_.has_value(); }

private:
    quenby::Scheduler& scheduler_;
    std::optional<quenby::TaskId> task_;
    // Bumped by every arm and cancel; a task that finds another value is stale.
    std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
};

}  // namespace ambrel
