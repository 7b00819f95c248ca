#pragma once

// One memory cited by a work item: which memory, where its file and source
// segments lie, its window and the work activities of it that concern the
// item. Plain value; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ActiveWorkEvidence {
    Uuid memoryID;
    std::string memoryResourcePath;
    StoredDate windowStartedAt;
    StoredDate windowEndedAt;
    std::string title;
    std::string description;
    std::vector<std::string> sourceSegmentPaths;
    int64_t eventCount = 0;
    std::optional<std::vector<std::string>> activityIDs;  // cited work activities of the memory

    // The evidence with repeated source segment paths removed (first kept).
    static ActiveWorkEvidence make(Uuid memoryID, std::string memoryResourcePath, Timestamp windowStartedAt,
                                   Timestamp windowEndedAt, std::string title, std::string description,
                                   std::vector<std::string> sourceSegmentPaths, int64_t eventCount,
                                   std::optional<std::vector<std::string>> activityIDs = std::nullopt);

    const Uuid& id() const { return memoryID; }
    // The memory's file, then its segments, each path once.
    std::vector<std::string> citationPaths() const;

    // One entry per memory, in order of first citation; a repeated citation is
    // folded into the first, uniting the cited activities (sorted).
    static std::vector<ActiveWorkEvidence> merged(const std::vector<ActiveWorkEvidence>& evidence);

    friend bool operator==(const ActiveWorkEvidence&, const ActiveWorkEvidence&) = default;
};

// Keys are the field names; "activityIDs" is left out when absent. Decoding
// keeps the values as written. Throws DecodingError.
void to_json(Json& j, const ActiveWorkEvidence& v);
void from_json(const Json& j, ActiveWorkEvidence& v);

// `paths` without repeats, first occurrence kept, order kept.
std::vector<std::string> uniquePaths(const std::vector<std::string>& paths);

}  // namespace quenby
