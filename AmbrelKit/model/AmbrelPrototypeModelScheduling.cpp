// When the panel refreshes by itself: after memory-folder changes (20 s
// after the last), every 300 s, and when the desktop or the runtime comes
// back; and what it withdraws when automatic work stops.

#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelPrototypeModelPrivate.h"
#include "AmbrelKit/model/AmbrelRefreshSchedule.h"

namespace ambrel {

using namespace quenby;

void AmbrelPrototypeModel::startAutomaticWorkMonitoring() {
    NotificationCenter& center = services_.center ? *services_.center : NotificationCenter::shared();
    quenby::OwnerGuard::Token alive = d_->alive_;
    // Handlers run on the main thread whatever thread posted.
    auto onMain = [this, alive](void (AmbrelPrototypeModel::*handler)()) {
        return [this, alive, handler](const Notification&) {
            services_.main.post([this, alive, handler] {
                if (quenby::OwnerGuard::alive(alive)) (this->*handler)();
            });
        };
    };
    if (!d_->automaticAvailabilityObserver_) {
        d_->automaticAvailabilityObserver_ = center.addObserver(notifications::automaticWorkAvailabilityChanged,
                                                                onMain(&AmbrelPrototypeModel::availabilityDidChange));
    }
    if (!d_->productRuntimeObserver_) {
        d_->productRuntimeObserver_ = center.addObserver(notifications::runtimeChanged, [this, alive](const auto&) {
            services_.main.post([this, alive] {
                if (quenby::OwnerGuard::alive(alive)) productRuntimeDidChange(true);
            });
        });
    }
    if (!d_->connectorObserver_) {
        d_->connectorObserver_ =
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
    if (d_->windowSessionAvailabilityHandler_) d_->windowSessionAvailabilityHandler_(isDesktopAvailable());
    applyReceiptGate();
    updateAutomaticWorkScheduling(true);
}

void AmbrelPrototypeModel::productRuntimeDidChange(bool refreshAfterResume) {
    const AmbrelRuntime& runtime = services_.runtime;
    // Operations beginning and ending post too, without a new revision.
    if (d_->observedRuntimeRevision_ == runtime.revision()) return;
    d_->observedRuntimeRevision_ = runtime.revision();
    if (d_->windowSessionAvailabilityHandler_) d_->windowSessionAvailabilityHandler_(isDesktopAvailable());
    applyReceiptGate();
    if (!runtime.isEnabled() || runtime.isPreparingForTermination()) {
        stopSessionMonitoring(false);
        d_->needsLaunchReturnCheck_ = false;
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
    d_->refreshSchedule_->update(refreshAfterResume);
}

void AmbrelPrototypeModel::requestAutomaticRefresh() { d_->refreshSchedule_->requestRefresh(); }

void AmbrelPrototypeModel::scheduleSmartRefresh() { d_->refreshSchedule_->scheduleSmartRefresh(); }

bool AmbrelPrototypeModel::isAutomaticWorkScheduled() const { return d_->refreshSchedule_->isScheduled(); }

bool AmbrelPrototypeModel::isSmartRefreshPending() const { return d_->refreshSchedule_->isSmartRefreshPending(); }

const FolderChangeWatcher* AmbrelPrototypeModel::memoryWatcher() const { return d_->refreshSchedule_->memoryWatcher(); }

void AmbrelPrototypeModel::connectorDidChange() {
    std::vector<AmbrelSuggestion> cards;
    for (const PendingRecommendation& entry : d_->queue_.entries()) cards.push_back(entry.card);
    if (scheduledRecommendation()) cards.push_back(scheduledRecommendation()->card);
    if (state_.suggestion) cards.push_back(*state_.suggestion);
    const Timestamp at = now();
    for (const AmbrelSuggestion& card : cards) {
        if (!card.connectorAuthorization) continue;
        const bool current = services_.connectorContextIsCurrent &&
                             services_.connectorContextIsCurrent(*card.connectorAuthorization, at);
        if (!current) {
            clearAutomaticRecommendations("connector_context_changed", false);
            return;
        }
    }
}

void AmbrelPrototypeModel::startMemoryMonitoring() {
    if (!services_.memoryFolder || !services_.memoryWatcherFactory) return;
    d_->refreshSchedule_->watchMemoryFolder(*services_.memoryFolder, services_.memoryWatcherFactory);
}

}  // namespace ambrel
