#pragma once

// The agent's review of one offered work marker as its reply gives it; carried
// unchanged from the reply to the commit. Never stored.

#include <string>
#include <vector>

#include "QuenbyCore/activework/model/inference/WorkMarkerReview.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct WorkMarkerReviewCandidate {
    Uuid markerID;
    WorkMarkerReview::Result result = WorkMarkerReview::Result::uncertain;
    std::vector<std::string> relatedWorkKeys;
    std::vector<Uuid> evidenceMemoryIDs;
    std::string reason;

    friend bool operator==(const WorkMarkerReviewCandidate&, const WorkMarkerReviewCandidate&) = default;
};

}  // namespace quenby
