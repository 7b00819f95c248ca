#pragma once

// One paragraph exactly as a memory stores it, with that memory's window: the
// only stored form of the evidence behind an organisation decision or a goal
// source. Made only by the verification of an agent's quotation. Plain value.

#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ActiveWorkDecisionProof {
    Uuid memoryID;
    std::string quote;
    StoredDate startedAt;
    StoredDate endedAt;  // the time of the evidence

    friend bool operator==(const ActiveWorkDecisionProof&, const ActiveWorkDecisionProof&) = default;
};

// All four keys required. Throws DecodingError.
void to_json(Json& j, const ActiveWorkDecisionProof& v);
void from_json(const Json& j, ActiveWorkDecisionProof& v);

}  // namespace quenby
