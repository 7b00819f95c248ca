#include "QuenbyCore/delivery/SingleReminderDeliveryPolicy.h"

#include <cmath>
#include <map>
#include <set>

namespace quenby {

std::optional<SingleReminderWaitReason> SingleReminderDeliveryPolicy::waitReason(
    const std::optional<Activity>& activity, std::optional<Timestamp> lastPresentedAt,
    std::optional<Timestamp> lastSurfaceExitAt, Timestamp now) {
    if (!activity) return WaitReason::activityUnavailable;
    const double age = now.secondsSince(activity->sampledAt);
    if (age < 0 || age > maximumActivityAge) return WaitReason::activityUnavailable;
    const auto idle = activity->idleDuration;
    if (!idle || !std::isfinite(*idle) || *idle < 0) return WaitReason::activityUnavailable;
    if (!activity->sessionIsActive) return WaitReason::inactiveSession;
    if (activity->resumedAt && now.secondsSince(*activity->resumedAt) < resumeGrace)
        return WaitReason::resumedRecently;
    if (*idle < minimumInputPause) return WaitReason::recentInput;
    if (*idle >= possibleAbsenceIdle) return WaitReason::possibleAbsence;
    if (lastPresentedAt && now.secondsSince(*lastPresentedAt) < presentationSpacing)
        return WaitReason::recentPresentation;
    if (lastSurfaceExitAt && now.secondsSince(*lastSurfaceExitAt) < surfaceExitSpacing)
        return WaitReason::recentSurfaceExit;
    return std::nullopt;
}

namespace {

bool relatedItemChanged(const ActiveWorkItem& queued, const ActiveWorkItem& current) {
    return canonical(queued.status) != canonical(current.status) ||
           current.lastMeaningfulActivityAt > queued.lastMeaningfulActivityAt ||
           queued.currentMilestone != current.currentMilestone || queued.blocker != current.blocker ||
           queued.dueAt != current.dueAt || queued.commitmentParty != current.commitmentParty;
}

}  // namespace

std::optional<std::string> SingleReminderDeliveryPolicy::invalidationReason(
    const AmbrelSuggestion& card, Timestamp enqueuedAt, const std::vector<ActiveWorkItem>& originalItems,
    const std::vector<ActiveWorkItem>& currentItems, Timestamp now) {
    if (card.createdAt.secondsSince(now) > futureCreationTolerance || enqueuedAt > now)
        return "delivery_candidate_from_future";
    if (now.secondsSince(enqueuedAt) >= queuedLifetime) return "delivery_candidate_expired";

    const std::set<Uuid> related(card.relatedWorkItemIDs.begin(), card.relatedWorkItemIDs.end());
    if (related.empty()) return "delivery_related_work_no_longer_current";
    std::vector<const ActiveWorkItem*> queued;
    std::set<Uuid> queuedIDs;
    for (const auto& item : originalItems) {
        if (!related.contains(item.id)) continue;
        queued.push_back(&item);
        queuedIDs.insert(item.id);
    }
    if (queuedIDs != related) return "delivery_related_work_no_longer_current";

    std::map<Uuid, const ActiveWorkItem*> current;
    for (const auto& item : currentItems) current.emplace(item.id, &item);
    for (const auto& id : related)
        if (!current.contains(id)) return "delivery_related_work_no_longer_current";
    for (const ActiveWorkItem* item : queued)
        if (relatedItemChanged(*item, *current.at(item->id))) return "delivery_related_work_changed";
    return std::nullopt;
}

}  // namespace quenby
