#pragma once

// The shelving decision of a work item: shelved, or explicitly followed, with
// who took it and why. Kept on the item and, for the user's own decisions, in
// the presentation state by stable key. Plain value.

#include <optional>
#include <string>

#include "QuenbyCore/activework/model/organization/ActiveWorkDecisionProof.h"
#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"

namespace quenby {

// Who took an attention decision. "observedIntent" is stored in camel case
// and no snake-case form is read.
enum class ActiveWorkAttentionOrigin { automatic, observedIntent, user };
QUENBY_JSON_ENUM(ActiveWorkAttentionOrigin, {{ActiveWorkAttentionOrigin::automatic, "automatic"},
                                             {ActiveWorkAttentionOrigin::observedIntent, "observedIntent"},
                                             {ActiveWorkAttentionOrigin::user, "user"}})

struct ActiveWorkAttention {
    using Origin = ActiveWorkAttentionOrigin;

    bool isShelved = false;  // false: the item is followed
    Origin origin = Origin::automatic;
    std::string reason;
    StoredDate decidedAt;
    std::optional<std::string> resumeWhen;  // the user's explicit resume condition
    std::optional<ActiveWorkDecisionProof> proof;

    friend bool operator==(const ActiveWorkAttention&, const ActiveWorkAttention&) = default;
};

// "resumeWhen" and "proof" are optional (missing or null), the rest required.
// Throws DecodingError.
void to_json(Json& j, const ActiveWorkAttention& v);
void from_json(const Json& j, ActiveWorkAttention& v);

}  // namespace quenby
