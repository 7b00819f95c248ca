#include "AmbrelKit/model/AmbrelRefreshSchedule.h"

#include <utility>

namespace ambrel {

AmbrelRefreshSchedule::AmbrelRefreshSchedule(quenby::Scheduler& main, Intervals intervals, Hooks hooks)
    : intervals_(intervals),
      hooks_(std::move(hooks)),
      reconciliationLoop_(main),
      recommendationLoop_(main),
      debounce_(main) {}

AmbrelRefreshSchedule::~AmbrelRefreshSchedule() {
    alive_.retire();
}

void AmbrelRefreshSchedule::update(bool refreshAfterResume) {
    reconciliationLoop_.cancel();
    recommendationLoop_.cancel();
    debounce_.cancel();
    if (!hooks_.allowsWork()) return;
    reconciliationLoop_.arm(intervals_.reconciliation, [this] { runReconciliation(); });
    recommendationLoop_.arm(intervals_.recommendation, [this] { runRecommendationPass(); });
    if (refreshAfterResume) scheduleSmartRefresh();
}

void AmbrelRefreshSchedule::runReconciliation() {
    requestRefresh();
    reconciliationLoop_.arm(intervals_.reconciliation, [this] { runReconciliation(); });
}

void AmbrelRefreshSchedule::runRecommendationPass() {
    hooks_.recommendationPass();
    recommendationLoop_.arm(intervals_.recommendation, [this] { runRecommendationPass(); });
}

void AmbrelRefreshSchedule::requestRefresh() {
    if (!hooks_.allowsWork() || refreshRequested_ || hooks_.isRefreshing()) return;
    refreshRequested_ = true;
    quenby::OwnerGuard::Token alive = alive_;
    hooks_.refresh([this, alive] {
        if (quenby::OwnerGuard::alive(alive)) refreshRequested_ = false;
    });
}

void AmbrelRefreshSchedule::scheduleSmartRefresh() {
    debounce_.cancel();
    if (!hooks_.allowsWork()) return;
    debounce_.arm(intervals_.smartRefreshQuietPeriod, [this] { finishQuietPeriod(); });
}

void AmbrelRefreshSchedule::finishQuietPeriod() {
    // Never a second refresh on top of a running one: wait for it to end.
    if (hooks_.isRefreshing()) {
        debounce_.arm(intervals_.refreshInProgressPoll, [this] { finishQuietPeriod(); });
        return;
    }
    requestRefresh();
}

void AmbrelRefreshSchedule::watchMemoryFolder(const std::filesystem::path& folder,
                                              const quenby::FolderChangeWatcherFactory& factory) {
    quenby::OwnerGuard::Token alive = alive_;
    memoryWatcher_.reset();
    memoryWatcher_ = factory(folder, [this, alive] {
        if (quenby::OwnerGuard::alive(alive)) scheduleSmartRefresh();
    });
    if (memoryWatcher_) memoryWatcher_->start();
}

}  // namespace ambrel
