#pragma once

// The panel model's own state and its owned parts, kept out of the header
// the views include. Only the model's source files include this.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelCardSources.h"
#include "AmbrelKit/model/AmbrelDeliverySlot.h"
#include "AmbrelKit/model/AmbrelItemUndoWindow.h"
#include "AmbrelKit/model/AmbrelOrganizationCommits.h"
#include "AmbrelKit/model/AmbrelPresentationWriteChain.h"
#include "AmbrelKit/model/AmbrelPrototypeModel.h"
#include "AmbrelKit/model/AmbrelRecommendationQueue.h"
#include "AmbrelKit/model/AmbrelRefreshSchedule.h"
#include "AmbrelKit/model/AmbrelSurfaceSwitch.h"
#include "AmbrelKit/model/AmbrelSurfaceTimers.h"
#include "QuenbyCore/delivery/WorkSessionMonitor.h"
#include "QuenbyCore/foundation/NotificationCenter.h"
#include "QuenbyCore/foundation/OwnerGuard.h"
#include "QuenbyCore/foundation/Scheduler.h"

namespace ambrel {

struct AmbrelPrototypeModel::Private {
    // `singleReminderTiming`: the experimental reminder timing of the queue.
    Private(quenby::Scheduler& main, bool singleReminderTiming)
        : queue_(singleReminderTiming), itemUndo_(main) {}

    std::optional<std::string> requestedSurface_;
    bool needsLaunchReturnCheck_ = true;
    bool hasAppliedInitialWorkItems_ = false;
    bool started_ = false;
    bool startupFinished_ = false;
    std::set<std::string> radarHeldKeys_;
    std::function<void()> recommendationHistoryChangeHandler_;
    std::function<void(double, double, bool)> windowDragHandler_;
    std::function<void(double, bool)> windowResizeHandler_;
    std::function<void()> openMainInterfaceHandler_;
    std::function<void(const quenby::Uuid&, double)> returnBriefingHeightHandler_;

    // Surfaces and presentation.
    AmbrelSurfaceSwitch surfaces_;
    std::vector<quenby::AmbrelSuggestion> navigationCards_;
    int navigationIndex_ = -1;
    std::map<quenby::Uuid, std::set<std::string>> reminderItemKeysBySuggestionID_;

    // Delivery.
    AmbrelRecommendationQueue queue_;
    std::map<quenby::Uuid, std::vector<quenby::AmbrelSuggestion>> returnBriefingCardsByLeadID_;
    bool isRecommendationsEnabled_ = true;
    std::unique_ptr<quenby::WorkSessionMonitor> sessionMonitor_;

    // Automatic work.
    std::function<void(bool)> windowSessionAvailabilityHandler_;
    std::optional<quenby::NotificationCenter::Subscription> automaticAvailabilityObserver_;
    std::optional<quenby::NotificationCenter::Subscription> productRuntimeObserver_;
    std::optional<quenby::NotificationCenter::Subscription> connectorObserver_;
    std::optional<uint64_t> observedRuntimeRevision_;

    // The user's actions.
    std::set<std::string> restoringCompletedKeys_;

    std::stop_source stop_;
    quenby::OwnerGuard alive_;
    // Destroyed with the model, so its timer never calls back after it.
    AmbrelItemUndoWindow itemUndo_;
    // The one path of every presentation-state change; made once the store's worker is known.
    std::unique_ptr<AmbrelPresentationWriteChain> writes_;
    std::unique_ptr<AmbrelOrganizationCommits> organization_;
    std::unique_ptr<AmbrelRefreshSchedule> refreshSchedule_;
    std::unique_ptr<AmbrelDeliverySlot> slot_;
    std::unique_ptr<AmbrelCardSources> sources_;
    std::unique_ptr<AmbrelSurfaceTimers> timers_;
    // Declared last: destroyed (and joined) first, before what their jobs use.
    std::unique_ptr<quenby::ThreadScheduler> ownStoreWorker_;
    std::unique_ptr<quenby::ThreadScheduler> ownRefreshWorker_;
};

}  // namespace ambrel
