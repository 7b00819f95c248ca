#pragma once

// When the system may re-test the selected agent on its own: only an agent
// that passed the live test before and now looks merely unverified or
// unreachable, and at most once per retry interval unless forced.

#include <optional>

#include "QuenbyCore/agents/AgentBindingSettings.h"
#include "QuenbyCore/agents/AgentConnectionStatus.h"
#include "QuenbyCore/foundation/Timestamp.h"

namespace quenby {

class AgentAutomaticRecoveryPolicy {
public:
    AgentAutomaticRecoveryPolicy() = delete;

    static constexpr double retryInterval = 300;

    // True when automatic work is on (`automaticWorkEnabled`, else the settings'
    // switch), content sharing is allowed, the selected agent exists, passed the
    // live test once and is available, its state is needsVerification,
    // unreachable or failed, and `force`, no earlier attempt, or at least
    // retryInterval seconds since `lastAttemptAt`. Pure; thread-safe.
    static bool shouldAttempt(const AgentBindingSettings& settings, const AgentConnectionStatus& status, Timestamp now,
                              std::optional<Timestamp> lastAttemptAt, bool force,
                              std::optional<bool> automaticWorkEnabled);
};

}  // namespace quenby
