#include "QuenbyApp/markers/WorkMarkerController.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <variant>

namespace quenby::app {

std::string WorkMarkerEntry::status() const {
    if (marker.cancelledAt) return "已取消";
    if (!review) return "已标记 · 等待总结";
    switch (review->result) {
        case WorkMarkerReviewResult::contextOnly: return "已保留关注";
        case WorkMarkerReviewResult::uncertain: return "待明确 · 等待更多相关信息";
        case WorkMarkerReviewResult::linked: break;
    }
    if (linkedItems.empty()) return "已关联工作";
    std::string text = "已关联：";
    for (size_t i = 0; i < linkedItems.size(); ++i) {
        if (i > 0) text += "、";
        text += linkedItems[i].title;
    }
    return text;
}

std::vector<WorkMarkerEntry> buildWorkMarkerEntries(const std::vector<markers::WorkMarker>& markersByTime,
                                                    const std::vector<MemoryResource>& catalog,
                                                    const std::optional<ActiveWorkSnapshot>& snapshot,
                                                    const AmbrelPresentationState& presentation, size_t limit) {
    // Items the user already completed still count as linked work.
    std::vector<const ActiveWorkItem*> pool;
    if (snapshot)
        for (const auto& item : snapshot->workItems) pool.push_back(&item);
    for (const auto& [key, item] : presentation.completedItemSnapshotsByStableKey) pool.push_back(&item);

    std::set<std::string> completedKeys;
    for (const auto& [key, disposition] : presentation.itemDispositionsByStableKey)
        if (disposition.kind == ActiveWorkItemDispositionKind::completed) completedKeys.insert(disposition.stableKey);

    const std::map<std::string, WorkMarkerReview>* reviews = nullptr;
    if (snapshot && snapshot->inferenceCoverage && snapshot->inferenceCoverage->markerReviews)
        reviews = &*snapshot->inferenceCoverage->markerReviews;

    std::vector<const MemoryResource*> tenMinute;
    for (const auto& memory : catalog)
        if (memory.granularity() == MemoryGranularity::tenMinutes) tenMinute.push_back(&memory);

    std::vector<WorkMarkerEntry> entries;
    entries.reserve(std::min(limit, markersByTime.size()));
    for (auto it = markersByTime.rbegin(); it != markersByTime.rend() && entries.size() < limit; ++it) {
        WorkMarkerEntry entry;
        entry.marker = *it;
        if (reviews) {
            if (auto found = reviews->find(it->id.string()); found != reviews->end())
                entry.review = found->second;
        }
        for (const MemoryResource* memory : tenMinute) {
            bool belongs = false;
            if (const auto& carried = memory->workMarkers())
                belongs = std::any_of(carried->begin(), carried->end(),
                                      [&](const MemoryWorkMarker& m) { return m.marker.id == it->id; });
            if (!belongs && entry.review) {
                const auto& cited = entry.review->evidenceMemoryIDs;
                belongs = std::find(cited.begin(), cited.end(), memory->id()) != cited.end();
            }
            if (belongs) entry.memories.push_back(*memory);
        }
        if (entry.review) {
            const auto& keys = entry.review->relatedWorkKeys;
            for (const ActiveWorkItem* item : pool)
                if (std::find(keys.begin(), keys.end(), item->stableKey) != keys.end())
                    entry.linkedItems.push_back(*item);
        }
        entry.completedKeys = completedKeys;
        entries.push_back(std::move(entry));
    }
    return entries;
}

WorkMarkerController::WorkMarkerController(WorkMarkerControllerDependencies deps)
    : deps_(std::move(deps)), jobs_(deps_.jobs, deps_.main, "markers") {
    shortcut_ = storedWorkMarkerShortcut(deps_.defaults);

    OwnerGuard::Token alive = jobs_.guard();
    deps_.hotKey.setOnPress([this, alive, main = &deps_.main] {
        // The press only schedules the capture.
        main->post([this, alive] {
            if (OwnerGuard::alive(alive)) capture();
        });
    });
    registerAtLaunch(0);

    for (const char* name : {notifications::workMarkersDidChange, notifications::memoryStoreDidChange,
                             notifications::activeWorkStoreDidChange}) {
        observers_.push_back(deps_.center.addObserver(name, [this, alive, main = &deps_.main](const Notification&) {
            main->post([this, alive] {
                if (OwnerGuard::alive(alive)) refresh();
            });
        }));
    }
    refresh();
}

WorkMarkerController::~WorkMarkerController() {
    jobs_.retire();
    observers_.clear();
    if (refreshStop_) refreshStop_->request_stop();
    deps_.hotKey.setOnPress({});
}

void WorkMarkerController::changed() {
    if (onChange_) onChange_();
}

void WorkMarkerController::receipt(const std::string& text, bool isError) {
    if (onReceipt_) onReceipt_(text, isError);
}

void WorkMarkerController::capture() {
    if (isSaving_) return;
    if (deps_.mayMark && !deps_.mayMark()) {
        receipt(kUnavailableReceipt, true);
        return;
    }
    isSaving_ = true;
    changed();
    OwnerGuard::Token alive = jobs_.guard();
    deps_.capture(deps_.main.clock().now(), *deps_.store,
                  [this, alive, main = &deps_.main](CaptureMarkerRecorder::Result result) {
                      // May arrive before capture() returns: handle it on a task of its own.
                      main->post([this, alive, result = std::move(result)] {
                          if (OwnerGuard::alive(alive)) handleCaptureResult(result);
                      });
                  });
}

void WorkMarkerController::handleCaptureResult(const CaptureMarkerRecorder::Result& result) {
    isSaving_ = false;
    changed();
    if (std::holds_alternative<markers::WorkMarker>(result)) {
        receipt(kMarkedReceipt, false);
        refresh();
        return;
    }
    receipt(BackgroundJobs::describe(std::get<std::exception_ptr>(result)), true);
}

void WorkMarkerController::refresh() {
    const int64_t revision = ++refreshRevision_;
    if (refreshStop_) refreshStop_->request_stop();
    refreshStop_.emplace();
    auto store = deps_.store;
    MemoryStore* memoryStore = &deps_.memoryStore;
    ActiveWorkStore* workStore = &deps_.workStore;
    jobs_.run<Loaded>(
        "refresh markers",
        [store, memoryStore, workStore](std::stop_token stop) {
            Loaded loaded;
            auto markers = store->loadAll();
            if (stop.stop_requested()) return loaded;
            auto catalog = memoryStore->loadInferenceCatalog();
            if (stop.stop_requested()) return loaded;
            auto snapshot = workStore->loadSnapshot();
            if (stop.stop_requested()) return loaded;
            auto presentation = workStore->loadPresentationState();
            loaded.entries = buildWorkMarkerEntries(markers, catalog, snapshot, presentation, kEntryLimit);
            return loaded;
        },
        [this, revision](JobOutcome<Loaded> outcome) {
            // Only the newest request publishes, whether it succeeded or failed.
            if (outcome.stopRequested || revision != refreshRevision_) return;
            refreshStop_.reset();
            if (!outcome.succeeded()) {
                loadError_ = outcome.errorDescription;
                changed();
                return;
            }
            entries_ = std::move(outcome.value->entries);
            loadError_.reset();
            changed();
        },
        refreshStop_->get_token());
}

void WorkMarkerController::registerAtLaunch(size_t fallback) {
    // The default chord is one desktops often hold (Alt+Space opens the window
    // menu): while it is still the choice, the first of the others the X
    // server grants takes its place. A chord the user chose is never replaced.
    const auto& all = allWorkMarkerShortcuts();
    const WorkMarkerShortcut trying = fallback == 0 ? shortcut_ : all[fallback];
    OwnerGuard::Token alive = jobs_.guard();
    deps_.hotKey.registerChord(hotKeyChord(trying), [this, alive, fallback, trying](HotKeyRegistration outcome) {
        if (!OwnerGuard::alive(alive)) return;
        if (outcome == HotKeyRegistration::registered) {
            if (fallback == 0) return;
            replacedDefault_ = shortcut_;
            shortcut_ = trying;
            storeWorkMarkerShortcut(deps_.defaults, trying);
            changed();
            return;
        }
        if (shortcut_ == kDefaultWorkMarkerShortcut) {
            size_t next = fallback + 1;
            while (next < allWorkMarkerShortcuts().size() && allWorkMarkerShortcuts()[next] == shortcut_) ++next;
            if (next < allWorkMarkerShortcuts().size()) {
                registerAtLaunch(next);
                return;
            }
        }
        // The stored choice stays shown; no hot key is active until another registers.
        shortcutError_ = workMarkerShortcutError(outcome, WorkMarkerShortcutAttempt::atLaunch);
        changed();
    });
}

void WorkMarkerController::setShortcut(WorkMarkerShortcut shortcut) {
    if (shortcut == shortcut_ && !shortcutError_) return;
    OwnerGuard::Token alive = jobs_.guard();
    deps_.hotKey.registerChord(hotKeyChord(shortcut), [this, alive, shortcut](HotKeyRegistration outcome) {
        if (!OwnerGuard::alive(alive)) return;
        if (auto error = workMarkerShortcutError(outcome, WorkMarkerShortcutAttempt::userChoice)) {
            // The previous chord stays registered and selected.
            shortcutError_ = std::move(error);
        } else {
            shortcut_ = shortcut;
            storeWorkMarkerShortcut(deps_.defaults, shortcut);
            shortcutError_.reset();
            replacedDefault_.reset();
        }
        changed();
    });
}

void WorkMarkerController::cancel(const Uuid& id) {
    auto store = deps_.store;
    const Timestamp at = deps_.main.clock().now();
    jobs_.run<bool>(
        "cancel marker",
        [store, id, at](std::stop_token) {
            store->cancel(id, at);
            return true;
        },
        [this](JobOutcome<bool> outcome) {
            if (!outcome.succeeded()) {
                loadError_ = outcome.errorDescription;
                changed();
                return;
            }
            refresh();
        });
}

}  // namespace quenby::app
