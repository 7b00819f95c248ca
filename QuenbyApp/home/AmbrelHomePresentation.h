#pragma once

// The state between the home controller and the home page: the day and week
// review, a mirror of the model's run state, and the two hooks through which
// the page asks the controller to reload or to act. Only the controller
// writes it. Main thread only; every write of a published member (period,
// runtime and the three mirrored values) notifies the change observers once,
// also when the value is unchanged, so the controller writes only changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenby::app {

class AmbrelPeriodPresentation;

enum class WorkHomeRuntime { running, pausing, paused, connectionIssue, needsSetup };
// "running", "pausing", ...
const char* rawValue(WorkHomeRuntime runtime);

// What a page asks of the controller; only `showCurrent` has a sender here.
struct WorkHomeAction {
    enum class Kind { complete, dismiss, reopen, openContext, toggleRuntime, repairConnection, undo, refreshBrief,
                      showCurrent };
    Kind kind = Kind::showCurrent;
    std::string itemID;  // complete, dismiss, reopen, openContext

    friend bool operator==(const WorkHomeAction&, const WorkHomeAction&) = default;
};

class AmbrelHomePresentation {
public:
    // Called when the controller's home refresh has finished (or was dropped).
    using RefreshDone = std::function<void()>;

    AmbrelHomePresentation();
    ~AmbrelHomePresentation();
    AmbrelHomePresentation(const AmbrelHomePresentation&) = delete;
    AmbrelHomePresentation& operator=(const AmbrelHomePresentation&) = delete;

    uint64_t addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(uint64_t token);

    AmbrelPeriodPresentation* period() const { return period_.get(); }
    WorkHomeRuntime runtime() const { return runtime_; }
    const std::optional<std::string>& runtimeTitle() const { return runtimeTitle_; }
    const std::optional<std::string>& runtimeDetail() const { return runtimeDetail_; }
    std::optional<bool> runtimeEnabled() const { return runtimeEnabled_; }

    // The model's status label, its runtime detail (or the state's own text
    // when none was mirrored yet) and its run switch, as last mirrored.
    std::string statusTitle() const;
    std::string statusDetail() const;
    bool isEnabled() const;

    void setPeriod(std::unique_ptr<AmbrelPeriodPresentation> period);
    void setRuntime(WorkHomeRuntime runtime);
    void setRuntimeTitle(std::optional<std::string> title);
    void setRuntimeDetail(std::optional<std::string> detail);
    void setRuntimeEnabled(std::optional<bool> enabled);

    // Who awaits a refresh: once it has gone, the refresh drops its results
    // and `done` is not called.
    using RefreshCaller = std::weak_ptr<const void>;

    // Hooks the controller installs. `onRefresh` is asynchronous: it calls
    // its argument once the refresh has finished; `onRefreshFrom` does the
    // same for a caller that may go away meanwhile. Absent hooks do nothing.
    std::function<void(WorkHomeAction)> onAction;
    std::function<void(RefreshDone)> onRefresh;
    std::function<void(RefreshCaller, RefreshDone)> onRefreshFrom;
    void act(WorkHomeAction action) const;
    void refresh(RefreshDone done = {}) const;
    void refresh(RefreshCaller caller, RefreshDone done) const;

private:
    void notifyChanged();

    std::unique_ptr<AmbrelPeriodPresentation> period_;
    WorkHomeRuntime runtime_ = WorkHomeRuntime::running;
    std::optional<std::string> runtimeTitle_;
    std::optional<std::string> runtimeDetail_;
    std::optional<bool> runtimeEnabled_;
    std::vector<std::pair<uint64_t, std::function<void()>>> observers_;
    uint64_t nextObserverToken_ = 1;
};

}  // namespace quenby::app
