#pragma once

// The application side of work markers: the hot key and the chosen shortcut,
// a capture per press with a short receipt, the history of the newest markers
// with the memories, work items and review status that belong to each, and
// cancelling a marker. Plain C++ on the main executor; the views observe it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenbyApp/common/BackgroundJobs.h"
#include "QuenbyApp/common/OwnedJobs.h"
#include "QuenbyApp/markers/WorkMarkerShortcut.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/inference/WorkMarkerReview.h"
#include "QuenbyCore/activework/store/ActiveWorkStore.h"
#include "QuenbyCore/capture/CaptureMarkerRecorder.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/Preferences.h"
#include "QuenbyCore/foundation/Scheduler.h"
#include "QuenbyCore/markers/WorkMarkerStore.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemoryStore.h"
#include "QuenbyCore/platform/GlobalHotKey.h"

namespace quenby::app {

// One marker of the history and what belongs to it.
struct WorkMarkerEntry {
    markers::WorkMarker marker;
    // The ten-minute memories that carry the marker or that its review cites,
    // in the catalog's order.
    std::vector<MemoryResource> memories;
    std::optional<WorkMarkerReview> review;
    // The current or completed items the review relates the marker to.
    std::vector<ActiveWorkItem> linkedItems;
    // Stable keys of the items the user marked completed.
    std::set<std::string> completedKeys;

    const Uuid& id() const { return marker.id; }
    // The marker's state for the history view.
    std::string status() const;
};

// Builds the history from what one refresh read: the newest `limit` markers,
// newest first. `markersByTime` is in the store's order (oldest first).
std::vector<WorkMarkerEntry> buildWorkMarkerEntries(const std::vector<markers::WorkMarker>& markersByTime,
                                                    const std::vector<MemoryResource>& catalog,
                                                    const std::optional<ActiveWorkSnapshot>& snapshot,
                                                    const AmbrelPresentationState& presentation, size_t limit);

struct WorkMarkerControllerDependencies {
    // Captures the current desktop context as a marker at the given time into
    // the store; the completion runs once on the main thread.
    using Capture = std::function<void(Timestamp, markers::WorkMarkerStore&, CaptureMarkerRecorder::Completion)>;

    GlobalHotKey& hotKey;
    Capture capture;
    // Whether marking is allowed now (the runtime switch).
    std::function<bool()> mayMark;
    std::shared_ptr<markers::WorkMarkerStore> store;
    MemoryStore& memoryStore;
    ActiveWorkStore& workStore;
    Preferences& defaults;
    Scheduler& main;
    BackgroundJobs& jobs;
    NotificationCenter& center = NotificationCenter::shared();
};

// Main-thread object. File reads, cancellations and the history's matching run
// as jobs of `jobs`; their results are dropped once the controller is gone.
// Every reference must outlive the controller.
class WorkMarkerController {
public:
    static constexpr size_t kEntryLimit = 100;
    static constexpr const char* kMarkedReceipt = "已标记此刻";
    static constexpr const char* kUnavailableReceipt = "当前无法标记";

    using Receipt = std::function<void(const std::string& text, bool isError)>;

    // Reads the stored shortcut, registers it (the default falls to the first
    // other shortcut that can be had, which is then stored), observes the
    // three stores' change notifications and starts the first refresh.
    explicit WorkMarkerController(WorkMarkerControllerDependencies deps);
    ~WorkMarkerController();
    WorkMarkerController(const WorkMarkerController&) = delete;
    WorkMarkerController& operator=(const WorkMarkerController&) = delete;

    // ---- Published state ----
    const std::vector<WorkMarkerEntry>& entries() const { return entries_; }
    WorkMarkerShortcut shortcut() const { return shortcut_; }
    const std::optional<std::string>& shortcutError() const { return shortcutError_; }
    // The default this launch found taken and replaced by shortcut(); none
    // once the user picks a shortcut.
    std::optional<WorkMarkerShortcut> replacedDefault() const { return replacedDefault_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    bool isSaving() const { return isSaving_; }
    int64_t refreshRevision() const { return refreshRevision_; }

    // Runs after any published value changed.
    void setOnChange(std::function<void()> observer) { onChange_ = std::move(observer); }
    // Where a capture's short receipt goes.
    void setOnReceipt(Receipt receipt) { onReceipt_ = std::move(receipt); }
    // Asked to show the work items (the history view's link).
    void setOnShowWork(std::function<void()> show) { onShowWork_ = std::move(show); }
    void showWork() {
        if (onShowWork_) onShowWork_();
    }
    // Whether something can show the work items (the floating panel's list).
    bool canShowWork() const { return static_cast<bool>(onShowWork_); }

    // ---- Operations ----
    // Marks the current moment (the hot key's press). Ignored while saving.
    void capture();
    // Rebuilds the history off the main thread; only the newest request publishes.
    void refresh();
    // The user's choice; a taken shortcut keeps the one in effect.
    void setShortcut(WorkMarkerShortcut shortcut);
    // Cancels a marker; a failure goes to loadError.
    void cancel(const Uuid& id);

private:
    struct Loaded {
        std::vector<WorkMarkerEntry> entries;
    };
    void changed();
    // Registers the launch choice (0), or the fallback of that index.
    void registerAtLaunch(size_t fallback);
    void receipt(const std::string& text, bool isError);
    void handleCaptureResult(const CaptureMarkerRecorder::Result& result);

    WorkMarkerControllerDependencies deps_;
    OwnedJobs jobs_;

    std::vector<WorkMarkerEntry> entries_;
    WorkMarkerShortcut shortcut_ = kDefaultWorkMarkerShortcut;
    std::optional<std::string> shortcutError_;
    std::optional<WorkMarkerShortcut> replacedDefault_;
    std::optional<std::string> loadError_;
    bool isSaving_ = false;

    int64_t refreshRevision_ = 0;
    std::optional<std::stop_source> refreshStop_;
    std::function<void()> onChange_;
    Receipt onReceipt_;
    std::function<void()> onShowWork_;
    std::vector<NotificationCenter::Subscription> observers_;
};

}  // namespace quenby::app
