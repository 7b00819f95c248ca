#pragma once

// The jobs one main-thread owner starts through BackgroundJobs, with the
// guard that its callbacks and those jobs' completions check.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

// The jobs one main-thread owner starts in its diagnostic area: each runs on
// the shared BackgroundJobs and its outcome comes back on the main scheduler
// only while the owner lives. Declared after what it borrows; the owner
// calls retire() first in its destructor.
class OwnedJobs {
public:
    OwnedJobs(BackgroundJobs& jobs, Scheduler& main, std::string area)
        : jobs_(jobs), main_(main), area_(std::move(area)) {}
    OwnedJobs(const OwnedJobs&) = delete;
    OwnedJobs& operator=(const OwnedJobs&) = delete;

    template <class R>
    void run(std::string name, std::function<R(std::stop_token)> work, std::function<void(JobOutcome<R>)> then,
             std::stop_token alsoStopOn = {}) {
        jobs_.run<R>(area_, std::move(name), std::move(work), main_, guard_.token(), std::move(then),
                     std::move(alsoStopOn));
    }

    void retire() { guard_.retire(); }
    const OwnerGuard& guard() const { return guard_; }

private:
    BackgroundJobs& jobs_;
    Scheduler& main_;
    std::string area_;
    OwnerGuard guard_;
};

}  // namespace quenby::app
