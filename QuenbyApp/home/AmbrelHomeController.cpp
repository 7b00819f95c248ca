#include "QuenbyApp/home/AmbrelHomeController.h"

#include <utility>
#include <vector>

#include "QuenbyApp/common/AmbrelLog.h"
#include "QuenbyApp/period/WorkHomeCalendar.h"
#include "QuenbyApp/shell/AppModel.h"
#include "QuenbyApp/window/SidebarStatusCard.h"
#include "QuenbyCore/activework/review/WorkActivityReviewReader.h"
#include "QuenbyCore/capture/ActivityUsageStore.h"
#include "QuenbyCore/foundation/LocalTimeZone.h"
#include "QuenbyCore/foundation/Log.h"

namespace quenby::app {

namespace {

const Logger& homeHistoryLog() {
    static const Logger logger("home-history", AmbrelLog::subsystem());
    return logger;
}

// What one home load read off the main thread.
struct HomeLoad {
    std::optional<ActiveWorkHistory> history;
    std::vector<ActiveWorkHistory::Item> currentItems;
    std::optional<std::string> issue;
    std::optional<Timestamp> memoryStart;
};

}  // namespace

AmbrelHomeController::AmbrelHomeController(AppModel& model) : model_(model) {
    if (model.memoryStore() && model.segmentStore())
        reviewReader_ = std::make_unique<WorkActivityReviewReader>(*model.memoryStore(), *model.segmentStore());

    presentation_.setPeriod(std::make_unique<AmbrelPeriodPresentation>(
        WorkPeriodData(now(), std::nullopt, {}, std::nullopt, std::nullopt, LocalTimeZone::current())));
    presentation_.onRefresh = [alive = token(), this](AmbrelHomePresentation::RefreshDone done) {
        if (OwnerGuard::alive(alive)) refresh(std::move(done));
    };
    presentation_.onRefreshFrom = [alive = token(), this](AmbrelHomePresentation::RefreshCaller caller,
                                                          AmbrelHomePresentation::RefreshDone done) {
        if (OwnerGuard::alive(alive)) refresh(std::move(done), std::move(caller));
    };
    presentation_.onAction = [alive = token(), this](WorkHomeAction action) {
        if (OwnerGuard::alive(alive)) handle(action);
    };
    synchronizeRuntime();

    // The model tells its observers once a value has changed; the mirror
    // follows on the next pass of the main scheduler.
    modelObserver_ = model.addChangeObserver([alive = token(), this] {
        if (!OwnerGuard::alive(alive) || runtimeSyncPending_) return;
        runtimeSyncPending_ = true;
        model_.mainScheduler().post([alive, this] {
            if (!OwnerGuard::alive(alive)) return;
            runtimeSyncPending_ = false;
            synchronizeRuntime();
        });
    });
    if (ActiveWorkStore* store = model.activeWorkStore())
        activeWorkObserver_ = observeStore(notifications::activeWorkStoreDidChange, store->rootURL().string(),
                                           activeWorkTask_, &AmbrelHomeController::refreshFromNotification);
    if (ActivityUsageStore* store = model.usageStore())
        usageObserver_ = observeStore(notifications::activityUsageDidChange, store->rootURL().string(), usageTask_,
                                      &AmbrelHomeController::refreshUsage);
    if (MemoryStore* store = model.memoryStore())
        memoryObserver_ = observeStore(notifications::memoryStoreDidChange, store->rootURL().string(), memoryTask_,
                                       &AmbrelHomeController::refreshFromNotification);
    // Runs on the zone source's thread: the review moves on the main thread.
    timeZoneObserver_ = model.notificationCenter().addObserver(
        LocalTimeZone::didChange, [main = &model_.mainScheduler(), alive = token(), this](const Notification&) {
            main->post([alive, this] {
                if (OwnerGuard::alive(alive)) timeZoneDidChange();
            });
        });
    // The selected period counts as published once at subscription.
    lastPeriodInputs_ = periodInputs();
    periodObserver_ = period().addChangeObserver([this] { periodDidChange(); });
    restart(periodTask_, periodDebounce, &AmbrelHomeController::refreshUsage);
}

AmbrelHomeController::~AmbrelHomeController() {
    alive_.retire();
    activeWorkObserver_.reset();
    usageObserver_.reset();
    memoryObserver_.reset();
    timeZoneObserver_.reset();
    model_.removeChangeObserver(modelObserver_);
    period().removeChangeObserver(periodObserver_);
    Scheduler& main = model_.mainScheduler();
    for (const std::optional<TaskId>& task : {activeWorkTask_, usageTask_, memoryTask_, periodTask_})
        if (task) main.cancel(*task);
}

Timestamp AmbrelHomeController::now() const { return model_.mainScheduler().clock().now(); }

void AmbrelHomeController::restart(std::optional<TaskId>& task, double delay, void (AmbrelHomeController::*work)()) {
    Scheduler& main = model_.mainScheduler();
    if (task) main.cancel(*task);
    task = main.postAfter(delay, [alive = token(), this, &task, work] {
        if (!OwnerGuard::alive(alive)) return;
        task.reset();
        (this->*work)();
    });
}

NotificationCenter::Subscription AmbrelHomeController::observeStore(const char* name, const std::string& rootPath,
                                                                    std::optional<TaskId>& task,
                                                                    void (AmbrelHomeController::*work)()) {
    // Runs on the posting thread: only the path is compared there.
    Scheduler* main = &model_.mainScheduler();
    return model_.notificationCenter().addObserver(
        name, [main, rootPath, alive = token(), this, &task, work](const Notification& notification) {
            if (notification.object.empty() || notification.object != rootPath) return;
            main->post([alive, this, &task, work] {
                if (OwnerGuard::alive(alive)) restart(task, storeDebounce, work);
            });
        });
}

void AmbrelHomeController::timeZoneDidChange() {
    const std::string zone = LocalTimeZone::current();
    if (zone.empty() || zone == period().data().timeZoneID) return;
    period().advanceClock(now(), zone);
}

void AmbrelHomeController::periodDidChange() {
    const PeriodInputs inputs = periodInputs();
    const bool published = std::exchange(publishedData_, false);
    if (inputs == lastPeriodInputs_ && !published) return;
    lastPeriodInputs_ = inputs;
    restart(periodTask_, periodDebounce, &AmbrelHomeController::refreshUsage);
}

void AmbrelHomeController::updatePeriod(WorkPeriodData data) {
    publishedData_ = true;
    period().update(std::move(data));
    publishedData_ = false;
}

void AmbrelHomeController::refresh(AmbrelHomePresentation::RefreshDone done,
                                   std::optional<AmbrelHomePresentation::RefreshCaller> caller) {
    const uint64_t revision = ++loadRevision_;
    ActiveWorkStore* store = model_.activeWorkStore();
    if (!store) {
        if (done) done();
        return;
    }
    MemoryStore* memories = model_.memoryStore();
    const Timestamp at = now();
    model_.runJob<HomeLoad>(
        "home", "load the home state",
        [store, memories, at](std::stop_token) {
            ActiveWorkHomeState state = store->loadHomeState(at);
            HomeLoad load;
            load.currentItems = state.currentItems();
            load.history = std::move(state.history);
            load.issue = std::move(state.historyIssue);
            if (memories) {
                try {
                    load.memoryStart = memories->workReviewAvailableStart();
                } catch (...) {
                    // An unreadable memory index only leaves the start open.
                }
            }
            return load;
        },
        [alive = token(), this, revision, caller = std::move(caller), done = std::move(done)](
            JobOutcome<HomeLoad> outcome) {
            if (!OwnerGuard::alive(alive)) return;
            if (caller && caller->expired()) return;
            if (revision == loadRevision_) {
                const std::string zone = LocalTimeZone::current();
                if (outcome.value) {
                    updatePeriod(WorkPeriodData(now(), std::move(outcome.value->history),
                                                std::move(outcome.value->currentItems),
                                                std::move(outcome.value->issue), outcome.value->memoryStart, zone));
                } else {
                    homeHistoryLog().error("Home state unreadable, keeping the last one: " +
                                           privateValue(outcome.errorDescription));
                    const WorkPeriodData& current = period().data();
                    updatePeriod(WorkPeriodData(now(), current.history, current.currentItems, unreadableIssue,
                                                current.memoryStart, zone));
                }
                synchronizeRuntime();
            }
            if (done) done();
        });
}

void AmbrelHomeController::refreshUsage() {
    ActivityUsageStore* usageStore = model_.usageStore();
    if (!usageStore) return;
    const uint64_t revision = ++usageRevision_;
    AmbrelPeriodPresentation& shown = period();
    const std::string key = shown.usageKey();
    const Timestamp from = WorkHomeCalendar::date(shown.start(), 4, shown.data().timeZoneID);
    const Timestamp to = shown.usageEnd();
    std::vector<ActiveWorkHistory::Item> items;
    const auto states = shown.states(shown.through(shown.cutoff()));
    for (const auto& [id, state] : *states)
        if (state.item) items.push_back(*state.item);

    WorkActivityReviewReader* reader = reviewReader_.get();
    model_.runJob<ActivityUsageReport>(
        "home", "load the period's usage",
        [usageStore, from, to](std::stop_token) { return usageStore->report(from, to); },
        [alive = token(), this, revision, key, from, to, reader, items = std::move(items)](
            JobOutcome<ActivityUsageReport> outcome) mutable {
            if (!OwnerGuard::alive(alive) || revision != usageRevision_ || !outcome.value) return;
            if (period().usageKey() == key) {
                period().setStoredUsageKey(key);
                period().setStoredUsage(*outcome.value);
            }
            if (!reader) return;
            model_.runJob<WorkActivityReview>(
                "home", "build the period's time review",
                [reader, from, to, items = std::move(items), usage = std::move(*outcome.value)](std::stop_token) {
                    return reader->report(from, to, items, usage);
                },
                [alive, this, revision, key](JobOutcome<WorkActivityReview> review) {
                    if (!OwnerGuard::alive(alive) || revision != usageRevision_ || !review.value) return;
                    if (period().usageKey() != key) return;
                    // The key first: the review's write is the one the views
                    // are told of, and they must find it under the shown key.
                    period().setStoredWorkReviewKey(key);
                    period().setStoredWorkReview(std::move(*review.value));
                });
        });
}

void AmbrelHomeController::synchronizeRuntime() {
    const RuntimeStatusText text = model_.statusText();
    const bool enabled = model_.runtimeEnabled();
    const WorkHomeRuntime state =
        deriveHomeRuntime({model_.runtimeHasExplicitChoice(), enabled, model_.runtimeIsFinishing(), text.statusLabel});
    if (presentation_.runtime() != state) presentation_.setRuntime(state);
    if (presentation_.runtimeTitle() != text.statusLabel) presentation_.setRuntimeTitle(text.statusLabel);
    if (presentation_.runtimeDetail() != text.runtimeDetail) presentation_.setRuntimeDetail(text.runtimeDetail);
    if (presentation_.runtimeEnabled() != enabled) presentation_.setRuntimeEnabled(enabled);
}

void AmbrelHomeController::handle(const WorkHomeAction& action) {
    switch (action.kind) {
        case WorkHomeAction::Kind::toggleRuntime:
            model_.setRuntimeEnabled(!model_.runtimeEnabled());
            synchronizeRuntime();
            return;
        case WorkHomeAction::Kind::showCurrent:
            model_.showCurrentWork();
            return;
        default:
            // No page sends the others here.
            return;
    }
}

}  // namespace quenby::app
