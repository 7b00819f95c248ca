#pragma once

// An agent's memory reply after parsing, with its work-activity and marker
// candidates. Plain values; thread-safe.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/store/MemorySuggestion.h"

namespace quenby {

// A work activity as the agent returned it, before validation.
struct MemoryWorkActivityCandidate {
    std::string title;
    std::string summary;
    std::vector<Uuid> sourceEventIDs;  // order and repeats as sent

    friend bool operator==(const MemoryWorkActivityCandidate&, const MemoryWorkActivityCandidate&) = default;
};

// An observation about one of the user's work markers, before validation.
struct MemoryMarkerContextCandidate {
    std::string reference;    // the "marker_id" as sent, such as "K1"
    std::string observation;  // trimmed; may be empty
    std::vector<Uuid> sourceEventIDs;

    friend bool operator==(const MemoryMarkerContextCandidate&, const MemoryMarkerContextCandidate&) = default;
};

struct ParsedMemoryResponse {
    std::optional<std::string> title;        // absent when unstructured
    std::optional<std::string> description;  // absent when unstructured
    std::vector<std::string> applications;
    std::optional<MemorySuggestion> suggestion;
    std::string body;
    bool isStructured = false;
    std::vector<MemoryWorkActivityCandidate> workActivities;
    std::vector<MemoryMarkerContextCandidate> markerContexts = {};

    friend bool operator==(const ParsedMemoryResponse&, const ParsedMemoryResponse&) = default;
};

}  // namespace quenby
