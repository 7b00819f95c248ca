#pragma once

// The list entry of a memory: what lists and the preview index need, without
// provider, sources, work activities, markers and body. Plain value, taken as
// stored (no defaults, no normalisation). Thread-safe as any value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/store/MemorySuggestion.h"

namespace quenby {

struct MemoryPreview {
    Uuid id;
    Timestamp createdAt;
    Timestamp windowStartedAt;
    Timestamp windowEndedAt;
    MemoryGranularity granularity = MemoryGranularity::tenMinutes;
    int64_t eventCount = 0;
    std::string title;
    std::string description;
    std::vector<std::string> applications;
    std::optional<MemorySuggestion> suggestion;
    std::string resourceFilename;

    MemoryPreview() = default;
    // Copies the eleven fields of the memory unchanged.
    explicit MemoryPreview(const MemoryResource& memory);

    friend bool operator==(const MemoryPreview&, const MemoryPreview&) = default;
};

// Keys are the field names; "suggestion" left out when absent. Reading requires
// every key but "suggestion"; a missing key, a null or a wrong type throws
// DecodingError. Extra keys are ignored, so a memory object reads as its preview.
void to_json(Json& j, const MemoryPreview& v);
void from_json(const Json& j, MemoryPreview& v);

}  // namespace quenby
