#pragma once

// Keeps the home page current. Owns the one home presentation and, inside
// it, the period review; loads the home state of the active-work store with
// the earliest memory, and the usage report and time review of the selected
// period; mirrors the model's run state; answers the page's requests.
//
// Main thread only. Loads run as the model's jobs and come back on the main
// scheduler; of several runs of one kind only the newest writes. Store
// notifications (filtered by the stores' root paths, taken at construction)
// are debounced 150 ms; changes of the selected period or the data's clock
// 50 ms. A change of the followed time zone reaches the review at once.
// Every hook, observer and task holds a liveness token: once the controller
// is gone they do nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "QuenbyApp/home/AmbrelHomePresentation.h"
#include "QuenbyApp/period/AmbrelPeriodPresentation.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace quenby {
class WorkActivityReviewReader;
}  // namespace quenby

namespace quenby::app {

class AppModel;

class AmbrelHomeController {
public:
    static constexpr const char* unreadableIssue =
        "事项记录暂时无法读取，以下保留上次内容；当前状态与本期统计可能尚未更新。";
    static constexpr double storeDebounce = 0.15;
    static constexpr double periodDebounce = 0.05;

    // `model` owns the controller (AppModel::homeController) and outlives it.
    explicit AmbrelHomeController(AppModel& model);
    ~AmbrelHomeController();
    AmbrelHomeController(const AmbrelHomeController&) = delete;
    AmbrelHomeController& operator=(const AmbrelHomeController&) = delete;

    AmbrelHomePresentation& presentation() { return presentation_; }

    // Reloads the home state and the earliest memory into the period. `done`
    // runs on the main thread once the run has finished or was dropped as
    // stale; a run whose `caller` has gone by then writes nothing and does
    // not call `done`.
    void refresh(AmbrelHomePresentation::RefreshDone done = {},
                 std::optional<AmbrelHomePresentation::RefreshCaller> caller = std::nullopt);
    // Loads the usage report, then the time review, of the selected period;
    // each is kept only while the period still shows the key it was loaded for.
    void refreshUsage();
    // Copies the model's run state into the presentation, writing only changes.
    void synchronizeRuntime();
    void handle(const WorkHomeAction& action);

private:
    // What reloads the usage and the review when it changes. Not the clock:
    // the live window's end follows it from the stored report, and new usage
    // comes with the usage store's notification, so a minute's tick of an
    // idle desktop reads nothing.
    struct PeriodInputs {
        AmbrelPeriodPresentation::Mode mode = AmbrelPeriodPresentation::Mode::day;
        std::string selectedDate;
        // Another zone puts the same day key on other hours.
        std::string timeZoneID;
        friend bool operator==(const PeriodInputs&, const PeriodInputs&) = default;
    };

    AmbrelPeriodPresentation& period() { return *presentation_.period(); }
    Timestamp now() const;
    OwnerGuard::Token token() const { return alive_; }
    // Cancels `task` when pending and runs `work` `delay` seconds from now.
    void restart(std::optional<TaskId>& task, double delay, void (AmbrelHomeController::*work)());
    void refreshFromNotification() { refresh(); }
    NotificationCenter::Subscription observeStore(const char* name, const std::string& rootPath,
                                                  std::optional<TaskId>& task,
                                                  void (AmbrelHomeController::*work)());
    void periodDidChange();
    // The program follows another zone: the review reads its days in it at
    // once, not at the next minute's tick.
    void timeZoneDidChange();
    PeriodInputs periodInputs() { return {period().mode(), period().selectedDate(), period().data().timeZoneID}; }
    void updatePeriod(WorkPeriodData data);

    AppModel& model_;
    OwnerGuard alive_;
    AmbrelHomePresentation presentation_;
    // Absent without both the memory store and the segment store.
    std::unique_ptr<WorkActivityReviewReader> reviewReader_;
    uint64_t loadRevision_ = 0;
    uint64_t usageRevision_ = 0;

    uint64_t modelObserver_ = 0;
    uint64_t periodObserver_ = 0;
    bool runtimeSyncPending_ = false;
    NotificationCenter::Subscription activeWorkObserver_;
    NotificationCenter::Subscription usageObserver_;
    NotificationCenter::Subscription memoryObserver_;
    NotificationCenter::Subscription timeZoneObserver_;
    std::optional<TaskId> activeWorkTask_;
    std::optional<TaskId> usageTask_;
    std::optional<TaskId> memoryTask_;
    std::optional<TaskId> periodTask_;
    PeriodInputs lastPeriodInputs_;
    // The controller has just given the period new data: that publication
    // counts as a change even when the clock has not moved.
    bool publishedData_ = false;
};

}  // namespace quenby::app
