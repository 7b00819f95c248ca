#pragma once

// One sampled raw observation as the active-work prompt carried it: the
// events it was built from, its form and its evidence fields. Kept in memory
// for one request and encoded into the prompt; never stored.

#include <map>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"

namespace quenby {

struct LatestObservationRecord {
    std::vector<std::string> sourceEventIDs;  // lower-case UUIDs, sorted ascending
    std::string evidenceForm;                 // "legacy_keyboard_aggregate" or "legacy_event_excerpt"
    std::map<std::string, std::string> fields;

    friend bool operator==(const LatestObservationRecord&, const LatestObservationRecord&) = default;
};

// Keys are the field names, every one required with its type. Throws
// DecodingError.
void to_json(Json& j, const LatestObservationRecord& v);
void from_json(const Json& j, LatestObservationRecord& v);

}  // namespace quenby
