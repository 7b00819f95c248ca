#pragma once

// One marked moment of work as the marker store keeps it: one JSON file per
// marker. Plain value; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/events/HistoryEvent.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby::markers {

struct WorkMarker {
    int64_t schemaVersion = 1;
    Uuid id;
    Timestamp occurredAt;  // when the user marked
    Timestamp observedAt;  // when the context was observed
    std::optional<ApplicationContext> application;
    std::optional<WindowContext> window;
    std::vector<Uuid> sourceEventIDs;  // the history events that show the context
    int64_t revision = 1;
    std::optional<Timestamp> cancelledAt;

    // A new marker: schema version 1, revision 1, not cancelled; dates kept to
    // whole seconds; the window keeps its title and identifier and its address
    // without query, fragment, user and password (absent when it has none or
    // it cannot be parsed). Never fails.
    static WorkMarker make(Uuid id, Timestamp occurredAt, Timestamp observedAt,
                           std::optional<ApplicationContext> application, std::optional<WindowContext> window,
                           std::vector<Uuid> sourceEventIDs);

    // `url` without query, fragment, user and password; nullopt when it does not
    // parse as an absolute address (scheme ":" ...).
    static std::optional<std::string> strippedURL(const std::string& url);

    bool isActive() const { return !cancelledAt; }

    // The window's title when it has one (even empty), else the application's
    // name, else "当时的工作现场".
    std::string displayContext() const;

    friend bool operator==(const WorkMarker&, const WorkMarker&) = default;
};

// Keys are the field names; absent optionals are omitted. Throws DecodingError.
void to_json(Json& j, const WorkMarker& v);
void from_json(const Json& j, WorkMarker& v);

}  // namespace quenby::markers
