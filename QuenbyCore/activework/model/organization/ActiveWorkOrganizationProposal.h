#pragma once

// A validated organisation change (group, shelve, resume) that the agent
// proposed for the item holding it, with its proof; not yet applied. Decoding
// accepts any pairing of action and basis: creation and application enforce it.

#include <optional>
#include <string>

#include "QuenbyCore/activework/model/organization/ActiveWorkDecisionProof.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkGrouping.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby {

enum class ActiveWorkOrganizationProposalAction { duplicate, step, shelve, resume };
QUENBY_JSON_ENUM(ActiveWorkOrganizationProposalAction, {{ActiveWorkOrganizationProposalAction::duplicate, "duplicate"},
                                                        {ActiveWorkOrganizationProposalAction::step, "step"},
                                                        {ActiveWorkOrganizationProposalAction::shelve, "shelve"},
                                                        {ActiveWorkOrganizationProposalAction::resume, "resume"}})

enum class ActiveWorkOrganizationProposalBasis {
    sameOutcome,
    partOfOutcome,
    explicitPause,
    deprioritized,
    renewedWork,
    explicitResume,
    conditionMet,
    importantChange,
};
QUENBY_JSON_ENUM(ActiveWorkOrganizationProposalBasis,
                 {{ActiveWorkOrganizationProposalBasis::sameOutcome, "same_outcome"},
                  {ActiveWorkOrganizationProposalBasis::partOfOutcome, "part_of_outcome"},
                  {ActiveWorkOrganizationProposalBasis::explicitPause, "explicit_pause"},
                  {ActiveWorkOrganizationProposalBasis::deprioritized, "deprioritized"},
                  {ActiveWorkOrganizationProposalBasis::renewedWork, "renewed_work"},
                  {ActiveWorkOrganizationProposalBasis::explicitResume, "explicit_resume"},
                  {ActiveWorkOrganizationProposalBasis::conditionMet, "condition_met"},
                  {ActiveWorkOrganizationProposalBasis::importantChange, "important_change"}})

struct ActiveWorkOrganizationProposal {
    using Action = ActiveWorkOrganizationProposalAction;
    using Basis = ActiveWorkOrganizationProposalBasis;

    Action action = Action::duplicate;
    std::optional<std::string> targetKey;  // the proposed parent of a duplicate or step
    Basis basis = Basis::sameOutcome;
    std::string reason;
    std::optional<std::string> resumeWhen;
    double confidence = 0;
    ActiveWorkDecisionProof proof;
    std::optional<ActiveWorkGoalBinding> goalBinding;

    // Whether `basis` may support `action` (duplicate: same outcome; step: part
    // of outcome; shelve: explicit pause or deprioritized; resume: the four others).
    static bool allows(Action action, Basis basis);

    friend bool operator==(const ActiveWorkOrganizationProposal&, const ActiveWorkOrganizationProposal&) = default;
};

// "proof" is required. Throws DecodingError.
void to_json(Json& j, const ActiveWorkOrganizationProposal& v);
void from_json(const Json& j, ActiveWorkOrganizationProposal& v);

}  // namespace quenby
