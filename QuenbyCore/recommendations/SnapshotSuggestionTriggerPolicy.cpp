#include "QuenbyCore/recommendations/SnapshotSuggestionTriggerPolicy.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <variant>

#include "QuenbyCore/activework/organization/ActiveWorkOrganizationPolicy.h"
#include "QuenbyCore/foundation/UnicodeText.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"
#include "QuenbyCore/recommendations/RelatedWorkItems.h"

namespace quenby {
namespace {

using Reason = SnapshotSuggestionSuppressionReason;
using Kind = AmbrelSuggestionKind;
using Status = ActiveWorkItemStatus;
using Policy = SnapshotSuggestionTriggerPolicy;

constexpr double futureTolerance = 300;
constexpr double commitmentPastWindow = 43200;
constexpr double commitmentFutureWindow = 86400;

double maximumEvidenceAge(Kind kind, bool reminderContextChanged) {
    switch (kind) {
        case Kind::workdayStart:
        case Kind::longResume:
        case Kind::breakpointResume:
            return std::numeric_limits<double>::max();
        case Kind::progressRisk:
            return reminderContextChanged ? Policy::maximumCommitmentEvidenceAge : Policy::maximumRealtimeEvidenceAge;
        case Kind::commitmentDue:
            return Policy::maximumCommitmentEvidenceAge;
        case Kind::waitingResolved:
        case Kind::nextStep:
            break;
    }
    return Policy::maximumRealtimeEvidenceAge;
}

const ActiveWorkItem* previousItem(const ActiveWorkItem& item, const std::optional<ActiveWorkSnapshot>& previous) {
    if (!previous) return nullptr;
    const auto found = std::ranges::find(previous->workItems, item.stableKey, &ActiveWorkItem::stableKey);
    return found == previous->workItems.end() ? nullptr : &*found;
}

bool hasNewRisk(const ActiveWorkItem& item, const ActiveWorkItem* before) {
    if (item.status != Status::atRisk) return false;
    return !before || before->status != Status::atRisk || before->blocker != item.blocker;
}

bool hasResolvedWait(const ActiveWorkItem& item, const ActiveWorkItem* before) {
    return before && before->status == Status::waiting && item.status != Status::waiting &&
           item.lastMeaningfulActivityAt > before->lastMeaningfulActivityAt;
}

bool hasVerifiedCommitmentTime(const ActiveWorkItem& item, const AmbrelSuggestion& card, Timestamp now) {
    if (item.dueAt) {
        return now.addingSeconds(-commitmentPastWindow) <= *item.dueAt &&
               *item.dueAt <= now.addingSeconds(commitmentFutureWindow);
    }
    if (!item.commitmentParty) return false;
    static const std::vector<std::string_view> markers{"今天",     "今日",         "明天",           "次日",
                                                       "上午",     "下午",         "下班前",         "today",
                                                       "tomorrow", "this morning", "this afternoon", "by end of day"};
    const std::string examined = text::lowercased(card.message + " " + card.reason + " " + item.currentMilestone + " " +
                                                  item.evidenceSummary.value_or(""));
    return std::ranges::any_of(markers, [&](std::string_view m) { return text::containsCanonically(examined, m); });
}

// One walk of the checks: a decision, a reason, or (only for `decision`) a
// refusal without reason at the followed-work check.
struct Refused {};
using Outcome = std::variant<SnapshotSuggestionTriggerDecision, Reason, Refused>;

Outcome evaluate(const ActiveWorkSnapshot& current, const std::optional<ActiveWorkSnapshot>& previous,
                 const std::set<Uuid>& presented, bool reminderContextChanged, Timestamp now, bool checkFollowing) {
    if (!current.suggestion) return Reason::noSuggestion;
    const AmbrelSuggestion& s = *current.suggestion;
    if (presented.contains(s.id)) return Reason::alreadyPresented;
    if (s.evidenceMemoryIDs.empty()) return Reason::missingEvidence;
    const double age = now.secondsSince(current.sourceWindowEndedAt);
    if (age < -futureTolerance) return Reason::futureEvidence;
    if (!(age <= maximumEvidenceAge(s.kind, reminderContextChanged))) return Reason::staleEvidence;
    const auto related = relatedWorkItems(s, current.workItems);
    if (related.empty()) return Reason::relatedWorkNotVisible;
    if (checkFollowing) {
        const auto followed = ActiveWorkOrganizationPolicy::following(current.workItems, {});
        const bool allFollowed = std::ranges::all_of(s.relatedWorkItemIDs, [&](const Uuid& id) {
            return std::ranges::find(followed, id, &ActiveWorkItem::id) != followed.end();
        });
        if (!allFollowed) return Refused{};
    }
    if (s.proactivePermit && s.proactivePermit->approved()) {
        if (ProactiveReminderPolicy::denialReason(s, s, current.workItems, now)) return Reason::staleEvidence;
        return SnapshotSuggestionTriggerDecision{s, 3};
    }
    const auto any = [&](auto test) {
        return std::ranges::any_of(related, [&](const ActiveWorkItem* item) { return test(*item); });
    };
    switch (s.kind) {
        case Kind::progressRisk:
            if (any([&](const ActiveWorkItem& i) { return hasNewRisk(i, previousItem(i, previous)); })) {
                return SnapshotSuggestionTriggerDecision{s, 3};
            }
            return Reason::noNewRiskTransition;
        case Kind::waitingResolved:
            if (any([&](const ActiveWorkItem& i) { return hasResolvedWait(i, previousItem(i, previous)); })) {
                return SnapshotSuggestionTriggerDecision{s, 2};
            }
            return Reason::noWaitingResolutionTransition;
        case Kind::commitmentDue:
            if (any([&](const ActiveWorkItem& i) { return hasVerifiedCommitmentTime(i, s, now); })) {
                return SnapshotSuggestionTriggerDecision{s, 3};
            }
            return Reason::commitmentTimeNotVerified;
        case Kind::nextStep:
            if (std::ranges::all_of(related, [&](const ActiveWorkItem* i) {
                    return now.secondsSince(i->lastMeaningfulActivityAt) >= Policy::nextStepRecoveryQuietInterval;
                })) {
                return SnapshotSuggestionTriggerDecision{s, 3};
            }
            return Reason::activeWorkAlreadyInFlow;
        case Kind::workdayStart:
        case Kind::longResume:
        case Kind::breakpointResume:
            break;
    }
    return Reason::runtimeOwnedKind;
}

}  // namespace

std::optional<SnapshotSuggestionTriggerDecision> Policy::decision(const ActiveWorkSnapshot& current,
                                                                  const std::optional<ActiveWorkSnapshot>& previous,
                                                                  const std::set<Uuid>& presentedSuggestionIDs,
                                                                  bool reminderContextChanged, Timestamp now) {
    Outcome outcome = evaluate(current, previous, presentedSuggestionIDs, reminderContextChanged, now, true);
    if (auto* decided = std::get_if<SnapshotSuggestionTriggerDecision>(&outcome)) return std::move(*decided);
    return std::nullopt;
}

std::optional<SnapshotSuggestionSuppressionReason> Policy::suppressionReason(
    const ActiveWorkSnapshot& current, const std::optional<ActiveWorkSnapshot>& previous,
    const std::set<Uuid>& presentedSuggestionIDs, bool reminderContextChanged, Timestamp now) {
    const Outcome outcome = evaluate(current, previous, presentedSuggestionIDs, reminderContextChanged, now, false);
    if (const auto* reason = std::get_if<Reason>(&outcome)) return *reason;
    return std::nullopt;
}

}  // namespace quenby
