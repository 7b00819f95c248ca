#pragma once

// When the panel refreshes by itself and offers its periodic card: a
// reconciliation loop, a recommendation loop, and a smart refresh a quiet
// period after the last memory-folder change (or a resume), never on top of
// a running refresh. Private to the panel's model; main thread only.
// Its timers die with it, so nothing calls back once it is gone.

#include <filesystem>
#include <functional>
#include <memory>

#include "AmbrelKit/model/AmbrelPanelTimer.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/platform/FolderChangeWatcher.h"

namespace ambrel {

class AmbrelRefreshSchedule {
public:
    // In seconds.
    struct Intervals {
        double reconciliation;
        double recommendation;
        double smartRefreshQuietPeriod;
        double refreshInProgressPoll;
    };

    struct Hooks {
        // Whether automatic content work is allowed now.
        std::function<bool()> allowsWork;
        std::function<bool()> isRefreshing;
        // Starts an automatic refresh; `done` runs when it has ended (or did not start).
        std::function<void(std::function<void()> done)> refresh;
        // The periodic chance for the snapshot's card.
        std::function<void()> recommendationPass;
    };

    AmbrelRefreshSchedule(quenby::Scheduler& main, Intervals intervals, Hooks hooks);
    ~AmbrelRefreshSchedule();
    AmbrelRefreshSchedule(const AmbrelRefreshSchedule&) = delete;
    AmbrelRefreshSchedule& operator=(const AmbrelRefreshSchedule&) = delete;

    // Stops every loop, then starts them again when work is allowed, with a
    // smart refresh when `refreshAfterResume`.
    void update(bool refreshAfterResume);
    // A refresh now, unless work is not allowed or one was asked for or runs.
    void requestRefresh();
    // Refreshes a quiet period after the last call, once no refresh runs.
    void scheduleSmartRefresh();
    // Watches `folder` with a watcher from `factory`, each change asking for a
    // smart refresh; a folder that cannot be watched leaves the loops only.
    void watchMemoryFolder(const std::filesystem::path& folder, const quenby::FolderChangeWatcherFactory& factory);

    bool isScheduled() const { return reconciliationLoop_.isArmed() || recommendationLoop_.isArmed(); }
    bool isSmartRefreshPending() const { return debounce_.isArmed(); }
    const quenby::FolderChangeWatcher* memoryWatcher() const { return memoryWatcher_.get(); }

private:
    void runReconciliation();
    void runRecommendationPass();
    void finishQuietPeriod();

    Intervals intervals_;
    Hooks hooks_;
    AmbrelPanelTimer reconciliationLoop_;
    AmbrelPanelTimer recommendationLoop_;
    AmbrelPanelTimer debounce_;
    bool refreshRequested_ = false;  // an automatic refresh was asked for and has not ended
    std::unique_ptr<quenby::FolderChangeWatcher> memoryWatcher_;
    quenby::OwnerGuard alive_;
};

}  // namespace ambrel
