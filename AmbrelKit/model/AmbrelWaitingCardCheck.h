#pragma once

// Whether a card waiting for delivery (queued, or in the slot) may still be
// shown, and why not: the delivery gate, the items it is about, a briefing's
// remaining cards, repeats, the user's decisions and a newer snapshot. Plain
// logic over what the model hands it; main thread only.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AmbrelKit/model/AmbrelPendingRecommendation.h"
#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

struct AmbrelWaitingCardCheck {
    // What the check reads; the references stay valid while it runs.
    struct View {
        const std::vector<quenby::ActiveWorkItem>& workItems;
        const std::optional<quenby::ActiveWorkSnapshot>& snapshot;
        const quenby::AmbrelPresentationState& presentation;
        // Waiting briefings by their lead card's id.
        const std::map<quenby::Uuid, std::vector<quenby::AmbrelSuggestion>>& briefings;
        // Why the delivery gate refuses the card now; none when it lets it through.
        std::function<std::optional<std::string>(const quenby::AmbrelSuggestion&)> proactiveDenial;
        // A briefing's cards still worth showing.
        std::function<std::vector<quenby::AmbrelSuggestion>(const std::vector<quenby::AmbrelSuggestion>&)>
            currentBriefingCards;
        std::function<std::set<quenby::Uuid>()> presentedSuggestionIDs;
        quenby::Timestamp now;
    };

    // Why `entry` may no longer be shown; none when it may. `recheckEligibility`:
    // also the checks kept for the moment before it is shown.
    static std::optional<std::string> invalidationReason(const View& view, const AmbrelPendingRecommendation& entry,
                                                         bool recheckEligibility);
};

}  // namespace ambrel
