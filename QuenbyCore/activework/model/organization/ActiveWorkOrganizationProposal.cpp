#include "QuenbyCore/activework/model/organization/ActiveWorkOrganizationProposal.h"

namespace quenby {

bool ActiveWorkOrganizationProposal::allows(Action action, Basis basis) {
    switch (action) {
        case Action::duplicate: return basis == Basis::sameOutcome;
        case Action::step: return basis == Basis::partOfOutcome;
        case Action::shelve: return basis == Basis::explicitPause || basis == Basis::deprioritized;
        case Action::resume:
            return basis == Basis::explicitResume || basis == Basis::renewedWork || basis == Basis::conditionMet ||
                   basis == Basis::importantChange;
    }
    return false;
}

void to_json(Json& j, const ActiveWorkOrganizationProposal& v) {
    j = Json::object();
    json::put(j, "action", v.action);
    json::putOptional(j, "targetKey", v.targetKey);
    json::put(j, "basis", v.basis);
    json::put(j, "reason", v.reason);
    json::putOptional(j, "resumeWhen", v.resumeWhen);
    json::put(j, "confidence", v.confidence);
    json::put(j, "proof", v.proof);
    json::putOptional(j, "goalBinding", v.goalBinding);
}

void from_json(const Json& j, ActiveWorkOrganizationProposal& v) {
    v.action = json::require<ActiveWorkOrganizationProposalAction>(j, "action");
    v.targetKey = json::optional<std::string>(j, "targetKey");
    v.basis = json::require<ActiveWorkOrganizationProposalBasis>(j, "basis");
    v.reason = json::require<std::string>(j, "reason");
    v.resumeWhen = json::optional<std::string>(j, "resumeWhen");
    v.confidence = json::require<double>(j, "confidence");
    v.proof = json::require<ActiveWorkDecisionProof>(j, "proof");
    v.goalBinding = json::optional<ActiveWorkGoalBinding>(j, "goalBinding");
}

}  // namespace quenby
