#include "AmbrelKit/model/AmbrelDeliveryPass.h"

namespace ambrel {

AmbrelDeliveryPass::Decision AmbrelDeliveryPass::decide(const Input& input, std::set<std::string>& tracedWaitReasons) {
    if (!input.ownsSlot || !input.allowsContentWork) return {};
    if (!input.recommendationsEnabled) return {.action = Action::suppress, .reason = "recommendations_disabled"};
    // A return card waits in the queue, not in the slot, until the desktop is ready.
    if (input.isReturnKind && !input.isReturnReady()) {
        return {.action = Action::queueForDesktop, .reason = "return_waiting_for_desktop"};
    }
    if (auto reason = input.invalidation(false)) return {.action = Action::invalidate, .reason = *reason};
    switch (input.surface) {
        case Surface::suggestion:
        case Surface::returnBriefing:
            // The card behind the visible one is queued again, never lost in the slot.
            return {.action = Action::requeue, .reason = "queued_behind_visible_recommendation"};
        case Surface::workRadar: return {.action = Action::recheck, .after = radarRecheckInterval};
        case Surface::capsule: break;
    }
    if (!input.isReturnKind) {
        if (auto wait = input.waitReason()) {
            const bool isNew = tracedWaitReasons.insert(*wait).second;
            return {.action = Action::wait, .reason = *wait, .after = waitReasonRecheckInterval, .tracesWait = isNew};
        }
    }
    if (auto reason = input.invalidation(true)) return {.action = Action::invalidate, .reason = *reason};
    return {.action = Action::deliver,
            .reason = input.isReturnKind ? "safe_moment_reached" : "input_pause_opportunity_reached"};
}

bool AmbrelDeliveryPass::promotesAfterRelease(Surface surface) {
    return surface != Surface::suggestion && surface != Surface::returnBriefing;
}

bool AmbrelDeliveryPass::mayPromote(Surface surface, bool slotOccupied, std::optional<bool> frontIsReturnKind,
                                    const std::function<bool()>& isReturnReady) {
    if (surface != Surface::capsule || slotOccupied) return false;
    return !(frontIsReturnKind.value_or(false) && !isReturnReady());
}

}  // namespace ambrel
