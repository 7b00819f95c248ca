#pragma once

// A candidate card on its way to the panel: it owns the delivery slot or
// waits in the delivery queue. Created once when the candidate is accepted
// and never changed afterwards; its identity is the card's id.

#include <optional>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/ActiveWorkSnapshot.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace ambrel {

// The snapshot-trigger inputs kept for the last re-check before showing.
struct AmbrelSnapshotRecommendationContext {
    std::optional<quenby::ActiveWorkSnapshot> previous;
    bool reminderContextChanged = false;

    friend bool operator==(const AmbrelSnapshotRecommendationContext&,
                           const AmbrelSnapshotRecommendationContext&) = default;
};

struct AmbrelPendingRecommendation {
    quenby::AmbrelSuggestion card;
    std::string source;  // copied into every trace and record
    int priority = 0;    // higher delivers first
    std::optional<quenby::Uuid> sourceSnapshotSuggestionID;
    quenby::Timestamp enqueuedAt;
    std::vector<quenby::ActiveWorkItem> originalItems;  // the related items when it was created
    std::optional<AmbrelSnapshotRecommendationContext> snapshotTriggerContext;

    const quenby::Uuid& id() const { return card.id; }
    bool isReturnKind() const;

    friend bool operator==(const AmbrelPendingRecommendation&, const AmbrelPendingRecommendation&) = default;
};

}  // namespace ambrel
