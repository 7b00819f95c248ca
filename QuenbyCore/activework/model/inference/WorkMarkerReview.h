#pragma once

// The agent's stored review of one work marker, kept in the inference coverage
// by the marker's identifier. Only the record lives here, below the marker
// policy that commits it and the snapshot that stores it. Plain value.

#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

enum class WorkMarkerReviewResult { linked, contextOnly, uncertain };
QUENBY_JSON_ENUM(WorkMarkerReviewResult, {{WorkMarkerReviewResult::linked, "linked"},
                                          {WorkMarkerReviewResult::contextOnly, "context_only"},
                                          {WorkMarkerReviewResult::uncertain, "uncertain"}})

struct WorkMarkerReview {
    using Result = WorkMarkerReviewResult;

    std::string inputVersion;
    StoredDate suppliedAt;
    Result result = Result::uncertain;
    std::vector<std::string> relatedWorkKeys;  // empty unless linked
    std::vector<Uuid> evidenceMemoryIDs;
    std::string reason;

    friend bool operator==(const WorkMarkerReview&, const WorkMarkerReview&) = default;
};

// All six keys required. Throws DecodingError.
void to_json(Json& j, const WorkMarkerReview& v);
void from_json(const Json& j, WorkMarkerReview& v);

}  // namespace quenby
