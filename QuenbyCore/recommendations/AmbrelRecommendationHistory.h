#pragma once

// The writers of the recommendation records and traces in the presentation
// state, and what the panel reads back from them. They keep the records'
// invariants: one record per card, keys of a presented record frozen at the
// moment it was shown, a delivery state that only rises, at most 200 records
// (newest card first) and at most 120 traces (oldest dropped first).
// Work on a state the caller owns; never fail.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenbyCore/activework/model/ActiveWorkItem.h"
#include "QuenbyCore/activework/model/AmbrelPresentationState.h"
#include "QuenbyCore/activework/model/AmbrelSuggestion.h"
#include "QuenbyCore/foundation/Timestamp.h"
#include "QuenbyCore/foundation/Uuid.h"

namespace quenby {

struct AmbrelRecommendationHistory {
    static constexpr size_t maximumRecords = 200;
    static constexpr size_t maximumTraces = 120;

    // Writes the record of `card` computed over `workItems` at `now`.
    static void upsertRecord(AmbrelPresentationState& state, const AmbrelSuggestion& card,
                             const std::vector<ActiveWorkItem>& workItems, const std::string& source,
                             AmbrelRecommendationDeliveryState deliveryState, std::optional<Timestamp> presentedAt,
                             Timestamp now);
    // A card withdrawn from the delivery queue: its record, unless presented,
    // goes back to "saved".
    static void withdrawRecord(AmbrelPresentationState& state, const Uuid& cardID, Timestamp now);
    // Fills the missing context target of every record from the first current
    // item with one of its related stable keys (read back from its semantic
    // key when it has none), or else with its related title ignoring case and
    // diacritics. Whether any record changed.
    static bool hydrateContextTargets(AmbrelPresentationState& state, const std::vector<ActiveWorkItem>& workItems,
                                      Timestamp now);
    // Appends one trace with identifier `id`; `card` absent when the decision
    // concerned no card.
    static void appendTrace(AmbrelPresentationState& state, const Uuid& id, const std::string& source,
                            const AmbrelSuggestion* card, AmbrelRecommendationTraceOutcome outcome,
                            const std::string& reason, Timestamp now);
    // Card ids already shown: the state's list and every "presented" trace.
    static std::set<Uuid> presentedSuggestionIDs(const AmbrelPresentationState& state);
    // When the latest presented "workday_start" card was shown (its creation
    // time when the record has no presentation time).
    static std::optional<Timestamp> latestWorkdayStartAt(const AmbrelPresentationState& state);
};

}  // namespace quenby
