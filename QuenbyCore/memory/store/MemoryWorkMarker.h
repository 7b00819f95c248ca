#pragma once

// A marked moment of work as a memory carries it: the marker store's record
// with the agent's observation. Plain value; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/markers/WorkMarker.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

// The marker record is the marker store's own.
using WorkMarker = markers::WorkMarker;

class MemoryResource;

// A work marker as stored in a memory, with the agent's observation about it.
struct MemoryWorkMarker {
    WorkMarker marker;
    std::optional<std::string> observation;
    std::vector<Uuid> sourceEventIDs;

    // "标记附近的观察（<occurredAt ISO-8601>）：<observation>"; nullopt when the
    // observation is absent or empty.
    std::optional<std::string> factParagraph() const;

    // The fact paragraphs of the memory's markers, in stored order, that its
    // body still holds (canonically equivalent text counts as equal), joined by
    // a blank line; "" when none. Never throws.
    static std::string evidence(const MemoryResource& memory);

    friend bool operator==(const MemoryWorkMarker&, const MemoryWorkMarker&) = default;
};

// Keys "marker" and "sourceEventIDs" required, "observation" optional.
// Throws DecodingError.
void to_json(Json& j, const MemoryWorkMarker& v);
void from_json(const Json& j, MemoryWorkMarker& v);

}  // namespace quenby
