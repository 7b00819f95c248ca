#pragma once

// The organisation already in force, as the tagged JSON block the active-work
// prompt carries for the agent: the previous snapshot's own shelving and
// grouping, the stored decisions for its items and the steps the user has
// completed under its items. Pure; thread-safe.

#include <cstddef>
#include <cstdint>
#include <set>
#include <optional>
#include <string>

#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace quenby {

struct ActiveWorkOrganizationPrompt {
    static constexpr size_t maximumTextCharacters = 200;  // reasons and resume conditions
    static constexpr size_t maximumCompletedSteps = 32;

    // "\n<work_organization>\n", the compact JSON ("<" and ">" escaped; "{}"
    // when it cannot be encoded), "\n</work_organization>". Never fails.
    static std::string context(const std::optional<ActiveWorkSnapshot>& previous,
                               const std::optional<AmbrelPresentationState>& presentation);
    // The same within `budget` characters: when the whole block is longer,
    // only the items (each with the stored decisions for its key and the
    // completed steps under it) that ActiveWorkDecisionBudget lists for
    // `shownKeys`, by the latest decision on each. Items no longer listed
    // keep their decisions: the reply is reconciled against all of them.
    static std::string context(const std::optional<ActiveWorkSnapshot>& previous,
                               const AmbrelPresentationState& presentation, const std::set<std::string>& shownKeys,
                               int64_t budget);
};

}  // namespace quenby
