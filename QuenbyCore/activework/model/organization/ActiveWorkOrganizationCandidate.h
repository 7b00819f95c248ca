#pragma once

// One entry of the "organization_changes" list of the agent's active-work
// reply, as written (snake-case keys). Only decoded, never stored: the
// organisation policy turns it into an attached proposal after its checks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/organization/ActiveWorkGoalCandidate.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkOrganizationProposal.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

struct ActiveWorkOrganizationCandidate {
    std::string sourceKey;
    std::optional<std::string> targetKey;
    ActiveWorkOrganizationProposalAction action = ActiveWorkOrganizationProposalAction::duplicate;
    ActiveWorkOrganizationProposalBasis basis = ActiveWorkOrganizationProposalBasis::sameOutcome;
    std::string reason;
    std::optional<std::string> resumeWhen;
    double confidence = 0;
    std::string memoryID;
    std::string quote;
    std::optional<std::string> sourceGoalRevision;  // a stored revision or "new"
    std::optional<std::string> targetGoalRevision;
    std::optional<int64_t> targetCriterion;
    std::optional<std::vector<ActiveWorkGoalCandidate::Source>> additionalSources;

    friend bool operator==(const ActiveWorkOrganizationCandidate&, const ActiveWorkOrganizationCandidate&) = default;
};

// Strict: a missing required key, a wrong type or an unknown action or basis
// throws DecodingError; absent or null optionals are absent; nothing trimmed.
void from_json(const Json& j, ActiveWorkOrganizationCandidate& v);

}  // namespace quenby
