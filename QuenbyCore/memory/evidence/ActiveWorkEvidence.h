#pragma once

// One memory cited by a work item, as the work-item model stores it. Only the
// record lives here, so that the memory side can merge and read it. Plain
// value; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ActiveWorkEvidence {
    Uuid memoryID;
    std::string memoryResourcePath;
    Timestamp windowStartedAt;
    Timestamp windowEndedAt;
    std::string title;
    std::string description;
    std::vector<std::string> sourceSegmentPaths;
    int64_t eventCount = 0;
    std::optional<std::vector<std::string>> activityIDs;  // cited work activities of the memory

    friend bool operator==(const ActiveWorkEvidence&, const ActiveWorkEvidence&) = default;
};

// Keys are the field names; "activityIDs" is left out when absent. Throws DecodingError.
void to_json(Json& j, const ActiveWorkEvidence& v);
void from_json(const Json& j, ActiveWorkEvidence& v);

}  // namespace quenby
