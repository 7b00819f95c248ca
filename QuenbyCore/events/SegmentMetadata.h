#pragma once

// The cached counts of one history segment, kept in its "metadata.json". The
// events file is the record; this cache can always be rebuilt from it.

#include <cstdint>
#include <optional>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

struct SegmentMetadata {
    static constexpr int64_t currentSchemaVersion = 4;

    int64_t schemaVersion = currentSchemaVersion;
    Timestamp startedAt;
    Timestamp endedAt;  // timestamp of the event appended last, not necessarily the latest
    int64_t eventCount = 0;
    std::optional<int64_t> memoryEligibleEventCount;

    SegmentMetadata() = default;
    // Sets schemaVersion to currentSchemaVersion.
    SegmentMetadata(Timestamp startedAt, Timestamp endedAt, int64_t eventCount,
                    std::optional<int64_t> memoryEligibleEventCount)
        : startedAt(startedAt),
          endedAt(endedAt),
          eventCount(eventCount),
          memoryEligibleEventCount(memoryEligibleEventCount) {}

    friend bool operator==(const SegmentMetadata&, const SegmentMetadata&) = default;
};

// Keys "schemaVersion", "startedAt", "endedAt", "eventCount" required;
// "memoryEligibleEventCount" optional (omitted when absent). Unknown keys are
// ignored. from_json throws DecodingError.
void to_json(Json& j, const SegmentMetadata& v);
void from_json(const Json& j, SegmentMetadata& v);

}  // namespace quenby
