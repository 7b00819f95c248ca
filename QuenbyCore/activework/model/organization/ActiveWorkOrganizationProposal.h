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

enum class ActiveWorkOrganizationAction { duplicate, step, shelve, resume };
QUENBY_JSON_ENUM(ActiveWorkOrganizationAction, {{ActiveWorkOrganizationAction::duplicate, "duplicate"},
                                                {ActiveWorkOrganizationAction::step, "step"},
                                                {ActiveWorkOrganizationAction::shelve, "shelve"},
                                                {ActiveWorkOrganizationAction::resume, "resume"}})

enum class ActiveWorkOrganizationBasis {
    sameOutcome,
    partOfOutcome,
    explicitPause,
    deprioritized,
    renewedWork,
    explicitResume,
    conditionMet,
    importantChange,
};
QUENBY_JSON_ENUM(ActiveWorkOrganizationBasis, {{ActiveWorkOrganizationBasis::sameOutcome, "same_outcome"},
                                               {ActiveWorkOrganizationBasis::partOfOutcome, "part_of_outcome"},
                                               {ActiveWorkOrganizationBasis::explicitPause, "explicit_pause"},
                                               {ActiveWorkOrganizationBasis::deprioritized, "deprioritized"},
                                               {ActiveWorkOrganizationBasis::renewedWork, "renewed_work"},
                                               {ActiveWorkOrganizationBasis::explicitResume, "explicit_resume"},
                                               {ActiveWorkOrganizationBasis::conditionMet, "condition_met"},
                                               {ActiveWorkOrganizationBasis::importantChange, "important_change"}})

struct ActiveWorkOrganizationProposal {
    using Action = ActiveWorkOrganizationAction;
    using Basis = ActiveWorkOrganizationBasis;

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
