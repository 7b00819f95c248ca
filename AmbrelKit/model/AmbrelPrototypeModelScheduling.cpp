// When the panel refreshes by itself: after memory-folder changes (20 s
// after the last), every 300 s, and when the desktop or the runtime comes
// back; and what it withdraws when automatic work stops.

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelRefreshSchedule.h"

namespace ambrel {

using namespace quenby;

void AmbrelPrototypeModel::startAutomaticWorkMonitoring() {
    NotificationCenter& center = services_.center ? *services_.center : NotificationCenter::shared();
    std::weak_ptr<bool> alive = alive_;
    // Handlers run on the main thread whatever thread posted.
    auto onMain = [this, alive](void (AmbrelPrototypeModel::*handler)()) {
        return [this, alive, handler](const Notification&) {
            services_.main.post([this, alive, handler] {
                if (auto a = alive.lock(); a && *a) (this->*handler)();
            });
        };
    };
    if (!automaticAvailabilityObserver_) {
        automaticAvailabilityObserver_ = center.addObserver(notifications::automaticWorkAvailabilityChanged,
                                                            onMain(&AmbrelPrototypeModel::availabilityDidChange));
    }
    if (!productRuntimeObserver_) {
        productRuntimeObserver_ = center.addObserver(notifications::runtimeChanged, [this, alive](const auto&) {
            services_.main.post([this, alive] {
                if (auto a = alive.lock(); a && *a) productRuntimeDidChange(true);
            });
        });
    }
    if (!connectorObserver_) {
        connectorObserver_ =
            center.addObserver(notifications::connectorChanged, onMain(&AmbrelPrototypeModel::connectorDidChange));
    }
    productRuntimeDidChange(false);
}

void AmbrelPrototypeModel::applyReceiptGate() {
    AmbrelCapsuleReceipts* receipts = services_.receipts;
    if (!receipts) return;
    const bool allowed = services_.runtime.allowsAutomaticContentWork();
    if (allowed == receipts->sessionAvailable()) return;
    receipts->setSessionAvailable(allowed);
    if (!(allowed && receipts->presentationAvailable())) receipts->cancel();
}

void AmbrelPrototypeModel::availabilityDidChange() {
    if (windowSessionAvailabilityHandler_) windowSessionAvailabilityHandler_(isDesktopAvailable());
    applyReceiptGate();
    updateAutomaticWorkScheduling(true);
}

void AmbrelPrototypeModel::productRuntimeDidChange(bool refreshAfterResume) {
    const AmbrelRuntime& runtime = services_.runtime;
    // Operations beginning and ending post too, without a new revision.
    if (observedRuntimeRevision_ == runtime.revision()) return;
    observedRuntimeRevision_ = runtime.revision();
    if (windowSessionAvailabilityHandler_) windowSessionAvailabilityHandler_(isDesktopAvailable());
    applyReceiptGate();
    if (!runtime.isEnabled() || runtime.isPreparingForTermination()) {
        stopSessionMonitoring(false);
        needsLaunchReturnCheck_ = false;
        if (services_.receipts) services_.receipts->cancel();
    } else {
        startSessionMonitoring();
    }
    if (runtime.isEnabled() && !runtime.authorizedAgentID()) {
        clearAutomaticRecommendations("observed_content_not_authorized", false);
    } else if (!runtime.isEnabled()) {
        clearAutomaticRecommendations("product_paused", false);
    }
    updateAutomaticWorkScheduling(refreshAfterResume);
}

void AmbrelPrototypeModel::updateAutomaticWorkScheduling(bool refreshAfterResume) {
    refreshSchedule_->update(refreshAfterResume);
}

void AmbrelPrototypeModel::requestAutomaticRefresh() { refreshSchedule_->requestRefresh(); }

void AmbrelPrototypeModel::scheduleSmartRefresh() { refreshSchedule_->scheduleSmartRefresh(); }

bool AmbrelPrototypeModel::isAutomaticWorkScheduled() const { return refreshSchedule_->isScheduled(); }

bool AmbrelPrototypeModel::isSmartRefreshPending() const { return refreshSchedule_->isSmartRefreshPending(); }

const FolderChangeWatcher* AmbrelPrototypeModel::memoryWatcher() const { return refreshSchedule_->memoryWatcher(); }

void AmbrelPrototypeModel::connectorDidChange() {
    std::vector<AmbrelSuggestion> cards;
    for (const PendingRecommendation& entry : queue_.entries()) cards.push_back(entry.card);
    if (scheduledRecommendation()) cards.push_back(scheduledRecommendation()->card);
    if (state_.suggestion) cards.push_back(*state_.suggestion);
    const Timestamp at = now();
    for (const AmbrelSuggestion& card : cards) {
        if (!card.connectorAuthorization) continue;
        const bool current =
            services_.connectorContextIsCurrent && services_.connectorContextIsCurrent(*card.connectorAuthorization, at);
        if (!current) {
            clearAutomaticRecommendations("connector_context_changed", false);
            return;
        }
    }
}

void AmbrelPrototypeModel::startMemoryMonitoring() {
    if (!services_.memoryFolder || !services_.memoryWatcherFactory) return;
    refreshSchedule_->watchMemoryFolder(*services_.memoryFolder, services_.memoryWatcherFactory);
}

}  // namespace ambrel
