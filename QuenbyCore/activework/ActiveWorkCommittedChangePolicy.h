#pragma once

// The items a commit made appear for the first time and the items it
// completed, for the panel to report. Pure.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/ActiveWorkCommittedChange.h"
#include "QuenbyCore/activework/ActiveWorkInferenceResult.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"

namespace quenby {

struct ActiveWorkCommittedChangePolicy {
    // Nothing without a previous snapshot of the same schema version.
    static std::vector<ActiveWorkCommittedChange> changes(const ActiveWorkInferenceResult& result,
                                                          const std::optional<ActiveWorkSnapshot>& previous,
                                                          const AmbrelPresentationState& before,
                                                          const ActiveWorkSnapshot& snapshot,
                                                          const AmbrelPresentationState& after);

    // Follows the aliases from key to key; stops at a key without an alias or
    // where the walk closes a cycle.
    static std::string canonicalKey(const std::string& key, const std::map<std::string, std::string>& aliases);
};

}  // namespace quenby
