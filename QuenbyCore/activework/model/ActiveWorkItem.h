#pragma once

// One entry of the user's active-work list: a piece of work with its requested
// outcome, latest milestone, evidence and the organisation decisions on it.
// Plain value. `normalized` is how inferred items are made; decoding keeps a
// stored item exactly as written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkEvidence.h"
#include "QuenbyCore/activework/model/ActiveWorkItemStatus.h"
#include "QuenbyCore/activework/model/ActiveWorkStateEvidence.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkObservationEvidence.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkAttention.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkGoal.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkGrouping.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkListContent.h"
#include "QuenbyCore/activework/model/organization/ActiveWorkOrganizationProposal.h"
#include "QuenbyCore/activework/model/recommendations/WorkContextTarget.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ActiveWorkItem {
    static constexpr size_t maximumStableKeyCharacters = 80;

    Uuid id;
    std::string stableKey;
    std::string title;
    ActiveWorkItemStatus status = ActiveWorkItemStatus::progressing;
    std::string currentMilestone;
    std::optional<ActiveWorkListContent> listContent;
    StoredDate lastMeaningfulActivityAt;
    std::optional<StoredDate> dueAt;
    std::optional<std::string> commitmentParty;
    std::optional<std::string> blocker;
    std::optional<std::string> evidenceSummary;
    double confidence = 0;
    std::vector<ActiveWorkEvidence> evidence;
    std::optional<std::vector<WorkContextTarget>> contextTargets;  // first is the primary target
    std::optional<ActiveWorkStateEvidence> stateEvidence;
    std::optional<std::vector<ActiveWorkObservationEvidence>> latestEvidence;
    std::optional<ActiveWorkAttention> attention;
    std::optional<ActiveWorkGrouping> grouping;
    std::optional<ActiveWorkOrganizationProposal> organizationProposal;
    std::optional<ActiveWorkGoal> goal;

    // The item as the initializer stores `fields`: the stable key normalised
    // (an empty key falls back to the title), the list content bound to the
    // milestone and blocker (dropped when it does not fit), the confidence
    // clamped to [0, 1], the evidence merged per memory and the context targets
    // without repeated target ids (first kept). Cannot fail.
    static ActiveWorkItem normalized(ActiveWorkItem fields);

    // Lower case; runs of characters that are neither letters nor numbers
    // become "-"; "-" trimmed; "work-item" when nothing is left; at most 80
    // characters, cut last. The fallback is taken only for a blank key.
    static std::string normalizedStableKey(std::string_view key, std::string_view fallback);

    // Every path the evidence cites, in evidence order, each once.
    std::vector<std::string> citationPaths() const;
    const WorkContextTarget* primaryContextTarget() const;
    bool isShelved() const { return attention && attention->isShelved; }
    // shelved when shelved, otherwise the canonical status.
    ActiveWorkItemStatus displayStatus() const;

    friend bool operator==(const ActiveWorkItem&, const ActiveWorkItem&) = default;
};

// Keys are the field names; absent optionals are omitted and missing or null
// ones read as absent. "listContent" is read leniently. Throws DecodingError.
void to_json(Json& j, const ActiveWorkItem& v);
void from_json(const Json& j, ActiveWorkItem& v);

}  // namespace quenby
