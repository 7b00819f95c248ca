#pragma once

// The permission a proactive suggestion card carries: when and on what content
// the agent's delivery assessment was made, which application was in front,
// and the denial, if any. Plain value, stored inside the suggestion.

#include <cstdint>
#include <optional>
#include <string>

#include "QuenbyCore/foundation/Json.h"
#include "QuenbyCore/foundation/StoredDate.h"

namespace quenby {

struct ProactiveReminderPermit {
    static constexpr int64_t currentPolicyVersion = 1;

    int64_t policyVersion = currentPolicyVersion;
    StoredDate assessedAt;
    std::string contentFingerprint;
    std::optional<std::string> foregroundBundleID;
    std::optional<std::string> denialReason;  // absent when approved
    std::string assessmentReason;             // at most 160 characters of the agent's reason

    bool approved() const { return policyVersion == currentPolicyVersion && !denialReason; }

    friend bool operator==(const ProactiveReminderPermit&, const ProactiveReminderPermit&) = default;
};

// The two optional texts are written only when present. Throws DecodingError.
void to_json(Json& j, const ProactiveReminderPermit& v);
void from_json(const Json& j, ProactiveReminderPermit& v);

}  // namespace quenby
