#pragma once

// Whether a main-thread owner is still there, for the callbacks it hands to
// other threads, observers and later tasks, and the jobs it starts through
// BackgroundJobs. A callback keeps a token, never the owner; the owner calls
// retire() first thing in its destructor, so nothing guarded runs against an
// object half torn down.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby::app {

class OwnerGuard {
public:
    using Token = std::weak_ptr<bool>;

    OwnerGuard() = default;
    ~OwnerGuard() { retire(); }
    OwnerGuard(const OwnerGuard&) = delete;
    OwnerGuard& operator=(const OwnerGuard&) = delete;

    // From now on every token of this guard says the owner has gone.
    void retire() { *alive_ = false; }
    bool isAlive() const { return *alive_; }
    Token token() const { return alive_; }
    // BackgroundJobs::run and the callbacks take the token as it is.
    operator Token() const { return alive_; }

    static bool alive(const Token& token) {
        const auto flag = token.lock();
        return flag && *flag;
    }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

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
