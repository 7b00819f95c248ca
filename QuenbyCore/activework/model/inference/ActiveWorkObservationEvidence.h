#pragma once

// The agent's citation of one field of a sampled raw observation, and such a
// citation once it resolved against what the prompt carried: the quote is the
// record's own value, never the agent's text. Plain values.

#include <string>
#include <vector>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"

namespace quenby {

struct ActiveWorkObservationReference {
    std::vector<std::string> sourceEventIDs;  // "source_event_ids", as the agent copied them
    std::string field;                        // a key of the record's fields

    friend bool operator==(const ActiveWorkObservationReference&, const ActiveWorkObservationReference&) = default;
};

struct ActiveWorkObservationEvidence {
    ActiveWorkObservationReference reference;
    std::string quote;
    std::string fieldSHA256;  // lower-case hex SHA-256 of the quote's bytes
    StoredDate observedAt;

    // The evidence for `quote`, with its digest.
    static ActiveWorkObservationEvidence make(ActiveWorkObservationReference reference, std::string quote,
                                              Timestamp observedAt);

    friend bool operator==(const ActiveWorkObservationEvidence&, const ActiveWorkObservationEvidence&) = default;
};

// Every key required with its type. The evidence's keys are its field names,
// the nested reference's are snake case. Throw DecodingError.
void to_json(Json& j, const ActiveWorkObservationReference& v);
void from_json(const Json& j, ActiveWorkObservationReference& v);
void to_json(Json& j, const ActiveWorkObservationEvidence& v);
void from_json(const Json& j, ActiveWorkObservationEvidence& v);

}  // namespace quenby
