#include "QuenbyCore/delivery/ProactiveDeliveryGate.h"

#include "QuenbyCore/delivery/SingleReminderDeliveryPolicy.h"
#include "QuenbyCore/delivery/WorkSessionMonitor.h"
#include "QuenbyCore/recommendations/ProactiveReminderPolicy.h"

namespace quenby {

bool ProactiveDeliveryGate::isReturnKind(AmbrelSuggestionKind kind) {
    return kind == AmbrelSuggestionKind::workdayStart || kind == AmbrelSuggestionKind::longResume;
}

std::optional<std::string> ProactiveDeliveryGate::denial(const AmbrelSuggestion& card, Timestamp now,
                                                         const ProactiveDeliveryContext& context) {
    const DeliveryRuntimeState& runtime = context.runtime;
    if (const auto& authorization = card.connectorAuthorization) {
        // A card built for one agent's connector content is stale once another (or none) is authorised.
        if (!runtime.authorizedAgentID || *runtime.authorizedAgentID != authorization->agentID ||
            !context.connectorContextIsCurrent || !context.connectorContextIsCurrent(*authorization, now))
            return "connector_context_no_longer_valid";
    }
    if (!runtime.isEnabled) return "product_paused";
    if (!runtime.allowsAutomaticWork) return "automatic_work_unavailable";
    if (!runtime.authorizedAgentID) return "observed_content_not_authorized";
    if (isReturnKind(card.kind)) return std::nullopt;

    if (auto reason = ProactiveReminderPolicy::denialReason(card, context.currentSuggestion, context.workItems, now))
        return reason;
    const WorkSessionMonitor* monitor = context.sessionMonitor;
    if (!monitor) return rawValue(SingleReminderWaitReason::activityUnavailable);
    if (auto reason = monitor->proactiveDenial(card.proactivePermit, now)) return reason;
    if (context.lastPresentedAt && now.secondsSince(*context.lastPresentedAt) < attentionBudget)
        return "delivery_attention_budget_cooldown";
    if (const auto wait = SingleReminderDeliveryPolicy::waitReason(monitor->deliveryActivity(now),
                                                                   context.lastPresentedAt,
                                                                   context.lastSurfaceExitAt, now))
        return rawValue(*wait);
    return std::nullopt;
}

}  // namespace quenby
