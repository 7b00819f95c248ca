#pragma once

// The local cards of a return to the desktop: which followed items to put in
// front of the user, in which order, with which title, message and reason.
// Pure functions; thread-safe; never fail.

#include <optional>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/recommendations/AmbrelTriggerPolicy.h"

namespace quenby {

struct AmbrelSuggestionFactory {
    // One card per focus item, most important first; at most one for a
    // breakpoint return. `createdAt` is also the time items are judged at.
    static std::vector<AmbrelSuggestion> makeCandidates(WorkSessionSuggestionScope scope,
                                                        const std::vector<ActiveWorkItem>& workItems,
                                                        double inactiveDuration, Timestamp createdAt);
    static std::optional<AmbrelSuggestion> make(WorkSessionSuggestionScope scope,
                                                const std::vector<ActiveWorkItem>& workItems, double inactiveDuration,
                                                Timestamp createdAt);
};

}  // namespace quenby
