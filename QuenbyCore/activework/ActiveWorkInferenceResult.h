#pragma once

// What the reply parser hands the commit: the new snapshot and the bookkeeping
// the commit needs. Plain value, never stored.

#include <map>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/inference/WorkMarkerReviewCandidate.h"

namespace quenby {

struct ActiveWorkInferenceResult {
    ActiveWorkSnapshot snapshot;
    // Previously listed items the reply completed with verified evidence, as completed.
    std::vector<ActiveWorkItem> inferredCompletions;
    // A key merged into another item, to the key it now goes by.
    std::map<std::string, std::string> stableKeyAliases;
    std::vector<std::string> unreconciledStableKeys;
    std::map<std::string, std::vector<Uuid>> unresolvedEvidenceByKey;
    std::vector<std::string> reconciledStableKeys;
    std::vector<WorkMarkerReviewCandidate> markerReviews;

    friend bool operator==(const ActiveWorkInferenceResult&, const ActiveWorkInferenceResult&) = default;
};

}  // namespace quenby
