#pragma once

// The conservative rule under which an agent-proposed card may interrupt the
// user: the prompt section asking for a structured delivery assessment, the
// permit made from that assessment, and the re-checks of the permit's age,
// the card's content and the desktop state at delivery. Pure functions;
// thread-safe; never throw.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/activework/model/inference/ActiveWorkInferenceContext.h"
#include "QuenbyCore/activework/model/recommendations/ProactiveReminderPermit.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/memory/store/MemoryResource.h"

namespace quenby {

struct ProactiveReminderPolicy {
    static constexpr double maximumAge = 180;
    static constexpr double minimumPresentationInterval = 1800;
    static constexpr double activityTolerance = 1;
    static constexpr size_t assessmentReasonCharacters = 160;

    // The section appended to every active-work prompt.
    static const std::string& prompt();

    // The permit for `card` from the reply's "delivery_assessment"; nothing
    // without a context.
    static std::optional<ProactiveReminderPermit> permit(std::string_view responseJSON, const AmbrelSuggestion& card,
                                                         const std::vector<ActiveWorkItem>& items,
                                                         const std::vector<MemoryResource>& memories,
                                                         const ActiveWorkInferenceContext* context);
    // Why the card may not be shown now as far as its permit, age and content
    // go; nothing when it may.
    static std::optional<std::string> denialReason(const AmbrelSuggestion& card,
                                                   const std::optional<AmbrelSuggestion>& current,
                                                   const std::vector<ActiveWorkItem>& items, Timestamp now);
    // Why the desktop does not allow the card now; nothing when it does.
    // `displayMirroring` absent means unknown.
    static std::optional<std::string> contextDenial(const std::optional<ProactiveReminderPermit>& permit, Timestamp now,
                                                    std::optional<Timestamp> lastInputAt,
                                                    const std::optional<std::string>& foregroundBundleID,
                                                    bool desktopReady, std::optional<bool> displayMirroring);
    // Lower-case hex SHA-256 of the card's texts and its related items; empty
    // when they cannot be encoded.
    static std::string fingerprint(const AmbrelSuggestion& card, const std::vector<ActiveWorkItem>& items);
};

}  // namespace quenby
