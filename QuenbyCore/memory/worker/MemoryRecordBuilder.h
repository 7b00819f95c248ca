#pragma once

// MemoryRecordBuilder: the one place where a memory pass turns its window, the
// model's reply and its own sources into the memory record, so the 10-minute
// and the 6-hour passes fill the shared fields alike. Stateless; thread-safe.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/events/MemoryWindow.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/MemoryResource.h"
#include "QuenbyCore/memory/prompts/ParsedMemoryResponse.h"

namespace quenby {

class MemoryRecordBuilder {
public:
    MemoryRecordBuilder() = delete;

    // What a pass brings of its own.
    struct Sources {
        std::optional<Uuid> id;  // absent: a new random id
        std::optional<std::string> resourceFilename;
        int64_t eventCount = 0;
        std::vector<Uuid> eventIDs;
        std::vector<std::string> segmentPaths;
        // Cited in this order, each with its document under the resources folder.
        std::vector<const MemoryResource*> citedMemories;
        std::string markdown;
        std::optional<MemorySuggestion> suggestion;
        std::optional<std::vector<MemoryWorkActivity>> workActivities;
        std::optional<std::vector<MemoryWorkMarker>> workMarkers;
    };

    // The record of `window`: provider of the reply's producer, the reply's
    // title and description, `fallbackApplications` unless empty (then the
    // reply's), created at `createdAt`. `resourcesURL` is the memory store's
    // folder of memory documents.
    static MemoryResource build(const MemoryWindow& window, const std::string& providerID,
                                const ParsedMemoryResponse& reply, const std::vector<std::string>& fallbackApplications,
                                Sources sources, Timestamp createdAt, const std::filesystem::path& resourcesURL);
};

}  // namespace quenby
