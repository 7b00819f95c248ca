#pragma once

// The user's hand-picked status for a work item, kept by stable key in the
// presentation state; it covers activity up to its evidence horizon. Plain value.

#include <string>

#include "QuenbyCore/activework/model/ActiveWorkItemStatus.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct ActiveWorkItemStatusCorrection {
    std::string stableKey;
    Uuid itemID;
    std::string title;
    ActiveWorkItemStatus status = ActiveWorkItemStatus::progressing;
    StoredDate createdAt;
    StoredDate evidenceCutoffAt;

    friend bool operator==(const ActiveWorkItemStatusCorrection&, const ActiveWorkItemStatusCorrection&) = default;
};

// All six keys required. Throws DecodingError.
void to_json(Json& j, const ActiveWorkItemStatusCorrection& v);
void from_json(const Json& j, ActiveWorkItemStatusCorrection& v);

}  // namespace quenby
