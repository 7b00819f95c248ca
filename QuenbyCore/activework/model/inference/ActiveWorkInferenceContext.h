#pragma once

// What one active-work request showed the agent beyond the memories: the
// sampled raw observations, the request's cutoff and the connector context's
// authorisation. Its presence puts the reply parser under the stricter
// incremental rules. Lives for one request; never stored.

#include <optional>
#include <vector>

#include "QuenbyCore/activework/model/ConnectorContextAuthorization.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkObservationEvidence.h"
#include "QuenbyCore/activework/model/inference/LatestObservationRecord.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct ActiveWorkInferenceContext {
    static constexpr double observationWindow = 180;

    std::vector<LatestObservationRecord> observations;  // in the sample's order
    Timestamp cutoff;                                   // observations lie in [cutoff - 180 s, cutoff)
    std::optional<ConnectorContextAuthorization> connectorAuthorization;
    bool includesWorkActivities = false;

    // The evidence a citation stands for when it names exactly one carried
    // record by its complete set of event identifiers, an existing field of
    // it, and the record lies inside the window; nothing otherwise. The quote
    // is the record's own value.
    std::optional<ActiveWorkObservationEvidence> resolve(const ActiveWorkObservationReference& reference) const;
};

}  // namespace quenby
