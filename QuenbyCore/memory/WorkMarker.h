#pragma once

// A marked moment of work, as a memory carries it. Only the record and its JSON
// form live here; the marker store belongs to the work-marker subsystem.
// Plain value; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct WorkMarker {
    int64_t schemaVersion = 1;
    Uuid id;
    Timestamp occurredAt;  // when the user pressed the hot key
    Timestamp observedAt;  // when the context was observed
    std::optional<ApplicationContext> application;
    std::optional<WindowContext> window;
    std::vector<Uuid> sourceEventIDs;
    int64_t revision = 0;
    std::optional<Timestamp> cancelledAt;

    friend bool operator==(const WorkMarker&, const WorkMarker&) = default;
};

// Keys are the field names; absent optionals are omitted. Throws DecodingError.
void to_json(Json& j, const WorkMarker& v);
void from_json(const Json& j, WorkMarker& v);

// A work marker as stored in a memory, with the agent's observation about it.
struct MemoryWorkMarker {
    WorkMarker marker;
    std::optional<std::string> observation;
    std::vector<Uuid> sourceEventIDs;

    // "标记附近的观察（<occurredAt ISO-8601>）：<observation>"; nullopt when the
    // observation is absent or empty.
    std::optional<std::string> factParagraph() const;

    friend bool operator==(const MemoryWorkMarker&, const MemoryWorkMarker&) = default;
};

// Keys "marker" and "sourceEventIDs" required, "observation" optional.
// Throws DecodingError.
void to_json(Json& j, const MemoryWorkMarker& v);
void from_json(const Json& j, MemoryWorkMarker& v);

}  // namespace quenby
